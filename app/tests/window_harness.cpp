/*
 * Runs the real app on a private X server and drives and observes it from outside. The first use
 * of the display starts one Xvfb for the whole test program; each AppRun then forks the app into a
 * temporary home of its own and keeps its pid until stop() or waitExit() has reaped it. What the
 * app does is read from the tab-separated log it writes there, and from window properties queried
 * over short-lived X connections. Input travels the other way as XTEST events, which go to
 * whatever has the pointer or the focus, so a window must be showing, and focused for typing,
 * before they are sent.
 */
#include "window_harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace kivo::testing {

namespace fs = std::filesystem;

namespace {

// The running Xvfb, or -1 when there is none. startServer() sets it and stopServer() clears it.
pid_t serverPid = -1;

void stopServer() {
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
  }
  // Clearing the pid makes a second call harmless: stopServer() runs after a failed start and
  // again at program exit.
  serverPid = -1;
}

// A file that cannot be opened gives an empty string. state() depends on this before the app has
// written its log, and children() when a process ends during the scan.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A backslash and the character after it are consumed together, so an escaped backslash followed
// by "n" yields a backslash and the letter, not a line break. A single backslash at the end of the
// value is kept.
std::string unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// Windows come and go while they are looked at (the page's tooltips, menus): an error about one
// that has just gone is no failure, and Xlib's default handler would end the test program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// An X connection for one query.
class XConnection {
 public:
  XConnection() : display_(XOpenDisplay(XServer::display().c_str())) {
    // The handler is set for the whole process, not for this connection, and stays in place after
    // the connection closes.
    XSetErrorHandler(&ignoreXError);
  }
  ~XConnection() {
    if (display_) XCloseDisplay(display_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
};

std::vector<unsigned char> property(Display* d, Window w, const char* name, Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands out items of format 32 as C longs, whatever their size on the wire. Two such
    // items take 16 bytes where a long has 8, while five items of format 8 take 5. Counting 4
    // bytes each would cut the data short.
    bytes.assign(data, data + count * (format == 32 ? sizeof(long) : format / 8));
    XFree(data);
  }
  return bytes;
}

// The app's mapped top-level window: each test's app has an X server of its own, so it is the
// one viewable window of class "Kivo" (GTK's leader window of that class stays unmapped).
Window appWindow(Display* d) {
  // Only direct children of the root are examined. That is enough because no window manager is
  // started on this server, so nothing places the app's window inside a frame.
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    XClassHint hint{};
    XWindowAttributes attrs;
    if (XGetClassHint(d, children[i], &hint)) {
      bool kivo = hint.res_class && std::strcmp(hint.res_class, "Kivo") == 0;
      if (kivo && XGetWindowAttributes(d, children[i], &attrs) && attrs.map_state == IsViewable) {
        found = children[i];
      }
      // XGetClassHint allocates both strings separately, and the caller must free each one,
      // whether or not the window matched.
      XFree(hint.res_name);
      XFree(hint.res_class);
    }
  }
  if (children) XFree(children);
  return found;
}

// The live processes below `parent` (its children, or with `deep` all its descendants) whose
// command name is `name`, or of any name when it is empty.
std::vector<pid_t> children(pid_t parent, const std::string& name, bool deep) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    // atoi gives 0 for names such as "self" or "meminfo", so entries that are not processes are
    // passed over.
    pid_t p = std::atoi(e->d_name);
    if (p <= 0) continue;
    std::string stat = readFile(fs::path("/proc") / e->d_name / "stat");
    // The command name stands in parentheses and may itself contain spaces or ")". Taking the
    // first "(" and the last ")" reads "12 (a) b) S 7" as the name "a) b", state S and parent 7.
    auto close = stat.rfind(')');
    auto open = stat.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    char state;
    pid_t up;
    rest >> state >> up;
    if (up == parent && state != 'Z') {
      if (name.empty() || comm == name) found.push_back(p);
      // The search goes deeper even where the name did not match, so a wanted process below a
      // helper of another name is still found.
      if (deep) {
        auto below = children(p, name, true);
        found.insert(found.end(), below.begin(), below.end());
      }
    }
  }
  closedir(proc);
  return found;
}

// Starts Xvfb on a display it finds free; answers the display once a client can connect to
// it, or empty when none could. -noreset keeps the server from resetting whenever its last
// client leaves (the check below is one), when an app connecting at that moment is turned away.
std::string startServer() {
  int fds[2];
  if (pipe(fds) != 0) return {};
  serverPid = fork();
  if (serverPid == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // Xvfb chooses a free display itself and writes its number, followed by a line break, to this
    // descriptor, which stays open across the exec.
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1400x1000x24", "-nolisten",
           "tcp", "-noreset", nullptr);
    _exit(127);
  }
  // The parent must close its copy of the writing end; otherwise a server that dies without
  // writing would never show as end of file on the pipe.
  close(fds[1]);
  std::string number;
  char c;
  // Each byte may take up to ten seconds. A timeout or end of file ends the loop, and an empty
  // `number` then counts as a failed start.
  pollfd ready{fds[0], POLLIN, 0};
  while (poll(&ready, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  std::string name = ":";
  name += number;
  if (!number.empty() && waitFor(
                             [&] {
                               Display* d = XOpenDisplay(name.c_str());
                               if (d) XCloseDisplay(d);
                               return d != nullptr;
                             },
                             std::chrono::seconds(10))) {
    return name;
  }
  // Ends and reaps a server that started but could not be used, so that the next attempt does not
  // overwrite its pid and leave it running.
  stopServer();
  return {};
}

}  // namespace

const std::string& XServer::display() {
  static const std::string name = [] {
    // Registered before the first attempt, so that the server ends with the test program however
    // many attempts it takes.
    std::atexit(&stopServer);
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (std::string started = startServer(); !started.empty()) return started;
    }
    // No test in this program can run without a display, so after three failed starts it ends at
    // once.
    std::abort();
  }();
  return name;
}

// The condition is tried before the clock is looked at, so even a limit of zero tests it once.
// Between tries it sleeps 20 ms. The limit is not enforced inside `done`, so a slow condition can
// exceed it.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

AppRun::AppRun() {
  std::string pattern = (fs::temp_directory_path() / "kivo-window-XXXXXX").string();
  // mkdtemp replaces the six X characters in `pattern` itself, so it needs a writable string.
  dir_ = mkdtemp(pattern.data());
  for (const char* sub :
       {"home", "home/.config", "home/.local/share", "home/.cache", "tmp", "runtime"}) {
    fs::create_directories(dir_ / sub);
  }
  // XDG_RUNTIME_DIR is expected to be accessible to its owner only, and programs may reject a
  // folder with wider permissions.
  fs::permissions(dir_ / "runtime", fs::perms::owner_all);
}

AppRun::~AppRun() {
  // A test that failed half-way leaves its app running: it quits as at logout, or is killed.
  if (pid_ > 0) stop(SIGTERM);
  // The app's helpers (WebKit's processes, an engine) may outlive it for a moment and still
  // write into the folder.
  waitFor([&] {
    // Signal 0 delivers nothing and only tests whether the process exists. The list was filled by
    // stop() or waitExit(), and the wait's result is ignored because the folder is removed in
    // either case.
    return std::all_of(helpers_.begin(), helpers_.end(), [](pid_t p) { return kill(p, 0) != 0; });
  });
  std::error_code ec;
  // The error_code form keeps a file that cannot be removed from throwing out of the destructor.
  fs::remove_all(dir_, ec);
}

std::string AppRun::tmpDir() const { return (dir_ / "tmp").string() + "/"; }

void AppRun::start(const std::vector<std::string>& arguments) {
  pid_ = launch(arguments, "stderr.txt");
}

int AppRun::launchAnother(const std::vector<std::string>& arguments,
                          std::chrono::milliseconds limit) const {
  // Runs a second copy in the same folders and on the same display, with its own error file so
  // that the first app's output is not truncated. `pid_` stays with the first app. The answer is
  // the exit code, -1 after a signal or -2 when the limit passed.
  const pid_t other = launch(arguments, "stderr-another.txt");
  int status = 0;
  if (!waitFor([&] { return waitpid(other, &status, WNOHANG) == other; }, limit)) {
    kill(other, SIGKILL);
    waitpid(other, &status, 0);
    return -2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t AppRun::launch(const std::vector<std::string>& arguments,
                     const std::string& errorFile) const {
  // This must come before the fork. The first call starts the server, and in the child it would
  // start one that the test program knows nothing about.
  const std::string display = XServer::display();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The environment is built from nothing rather than inherited, so the developer's own session
  // cannot influence a run. The bus address names a socket that is not created here, which keeps
  // the app off the real session bus.
  std::vector<std::string> env = {
      "DISPLAY=" + display,
      "HOME=" + (dir_ / "home").string(),
      "TMPDIR=" + (dir_ / "tmp").string(),
      "XDG_CONFIG_HOME=" + (dir_ / "home/.config").string(),
      "XDG_DATA_HOME=" + (dir_ / "home/.local/share").string(),
      "XDG_CACHE_HOME=" + (dir_ / "home/.cache").string(),
      "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string(),
      "NO_AT_BRIDGE=1",
      "GDK_BACKEND=x11",
      "WEBKIT_DISABLE_DMABUF_RENDERER=1",
      "LANG=C.UTF-8",
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
      "KIVO_STATE_LOG=" + (dir_ / "state.log").string(),
  };
  // A sanitizer build's settings (./test --asan) reach the app as they reach every program.
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  // execve needs arrays of pointers ending in null. They point into the strings of `env` and
  // `args`, so neither vector may change once its pointers are taken.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = std::string(KIVO_BUNDLE_DIR) + "/MacOS/Kivo";
  std::vector<std::string> args{exe};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int err = open((dir_ / errorFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(err, STDERR_FILENO);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  execve(exe.c_str(), argv.data(), envp.data());
  // Reached only when execve failed. A normal exit would run the handlers inherited from the
  // parent, among them stopServer(), and end the display the tests are using.
  _exit(127);
}

int AppRun::stop(int signal) {
  // The descendants must be listed before the signal: once the app is gone, its helpers get
  // another parent and can no longer be found from `pid_`.
  helpers_ = children(pid_, "", true);
  kill(pid_, signal);
  int status = 0;
  // An app that does not end within the bound is a failure of its own (-2), not a hung test.
  bool ended = waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // The process has been reaped and its number may be reused, so it is forgotten here and the
  // destructor does not signal it again.
  pid_ = -1;
  if (!ended) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the app to quit by itself and sends no signal. On a timeout it answers -2 and keeps
// `pid_`, so the app goes on running until stop() or the destructor ends it.
int AppRun::waitExit(std::chrono::milliseconds limit) {
  helpers_ = children(pid_, "", true);
  int status = 0;
  if (!waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -2;
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<StateLine> AppRun::state() const {
  std::vector<StateLine> lines;
  std::istringstream in(readFile(dir_ / "state.log"));
  std::string line;
  while (std::getline(in, line)) {
    // A line holds three fields separated by tabs: one that is ignored, the event and the value.
    // Only the first two tabs divide it, so further tabs would remain in the value. Lines with
    // fewer than two tabs, such as one still being written, are skipped.
    auto a = line.find('\t');
    auto b = line.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    lines.push_back({line.substr(a + 1, b - a - 1), unescape(line.substr(b + 1))});
  }
  return lines;
}

std::string AppRun::pageUrl() const {
  std::string url;
  for (const auto& l : state()) {
    if (l.event == "loaded" && l.value.starts_with("http://")) {
      url = l.value.substr(0, l.value.find('/', std::string("http://").size()) + 1);
    }
  }
  return url;
}

// Looks through the whole log since the start, so an event that occurred earlier in the test also
// counts. The value must match in full, after unescaping.
bool AppRun::has(const std::string& event, const std::string& value) const {
  for (const auto& l : state()) {
    if (l.event == event && l.value == value) return true;
  }
  return false;
}

std::string AppRun::errorOutput() const { return readFile(dir_ / "stderr.txt"); }

std::vector<pid_t> AppRun::engines() const { return children(pid_, "tavlen-engine", false); }

// The kernel keeps only the first 15 characters of a command name, and "WebKitWebProcess" has 16.
// The search covers all descendants, since the web process need not be a direct child of the app.
std::vector<pid_t> AppRun::webProcesses() const { return children(pid_, "WebKitWebProces", true); }

namespace {

// The viewable top-level windows with a name, and their names.
std::vector<std::pair<Window, std::string>> namedWindows(Display* d) {
  std::vector<std::pair<Window, std::string>> found;
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attrs;
    // A window that closed after the tree was read fails here and is skipped.
    if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    auto bytes = property(d, children[i], "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    if (!bytes.empty()) found.emplace_back(children[i], std::string(bytes.begin(), bytes.end()));
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

std::vector<std::string> AppRun::windowTitles() const {
  XConnection x;
  std::vector<std::string> titles;
  if (!x.get()) return titles;
  for (auto& [w, name] : namedWindows(x.get())) titles.push_back(name);
  return titles;
}

void AppRun::focus(const std::string& title) const {
  XConnection x;
  if (!x.get()) return;
  for (auto& [w, name] : namedWindows(x.get())) {
    // The title must match exactly. If several windows share it, each gets the focus in turn and
    // the last one keeps it.
    if (name == title) XSetInputFocus(x.get(), w, RevertToPointerRoot, CurrentTime);
  }
  XSync(x.get(), False);
}

std::string AppRun::windowTitle() const {
  XConnection x;
  if (!x.get()) return {};
  Window w = appWindow(x.get());
  if (!w) return {};
  auto bytes = property(x.get(), w, "_NET_WM_NAME", XInternAtom(x.get(), "UTF8_STRING", False));
  return std::string(bytes.begin(), bytes.end());
}

AppRun::Geometry AppRun::windowGeometry() const {
  XConnection x;
  Window w = x.get() ? appWindow(x.get()) : 0;
  XWindowAttributes attrs;
  if (!w || !XGetWindowAttributes(x.get(), w, &attrs)) return {};
  int rx, ry;
  Window child;
  // Translating the window's own origin gives its position on the screen, whatever its parent is;
  // the x and y in `attrs` are relative to the parent.
  XTranslateCoordinates(x.get(), w, DefaultRootWindow(x.get()), 0, 0, &rx, &ry, &child);
  return {rx, ry, attrs.width, attrs.height};
}

std::pair<int, int> AppRun::windowMinSize() const {
  XConnection x;
  Window w = x.get() ? appWindow(x.get()) : 0;
  XSizeHints hints{};
  long supplied = 0;
  // The hints may exist without a minimum size, so the flag decides whether the two fields mean
  // anything.
  if (!w || !XGetWMNormalHints(x.get(), w, &hints, &supplied) || !(hints.flags & PMinSize)) {
    return {0, 0};
  }
  return {hints.min_width, hints.min_height};
}

AppRun::Geometry AppRun::pageArea() const {
  Geometry area;
  for (const auto& l : state()) {
    // Each "view" line replaces the one before, so the result is the latest layout the app
    // reported.
    if (l.event == "view") {
      std::istringstream(l.value) >> area.x >> area.y >> area.width >> area.height;
    }
  }
  return area;
}

void AppRun::click(int x, int y) const {
  Geometry page = pageArea();
  XConnection c;
  Display* d = c.get();
  Window w = d ? appWindow(d) : 0;
  if (!w) return;
  int rx, ry;
  Window child;
  // Coordinates are relative to the page, and a negative x counts from its right edge: with a
  // width of 800, -10 means 790. The page's offset in the window is added before translating to
  // the screen.
  XTranslateCoordinates(d, w, DefaultRootWindow(d), page.x + (x < 0 ? page.width + x : x),
                        page.y + y, &rx, &ry, &child);
  // Button events carry no position, so the pointer has to be moved first.
  XTestFakeMotionEvent(d, -1, rx, ry, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

void AppRun::type(const std::string& text) const {
  XConnection c;
  Display* d = c.get();
  if (!d) return;
  KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char ch : text) {
    // Printable ASCII keysyms are the characters' own codes; a line break is Return.
    KeySym sym = ch == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(ch));
    KeyCode code = XKeysymToKeycode(d, sym);
    // Code 0 means that no key of the layout produces the character, which is then left out.
    if (!code) continue;
    // Shift is needed when the key's plain symbol differs from the wanted one: "A" is on the key
    // whose plain symbol is "a", so Shift is held around it.
    bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    // Paced as typing is: a key may open the field that takes the next (GTK's chooser opens
    // its location field on the first "/").
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Shift is never pressed here, so `key` should be what the key gives by itself, such as a
// lower-case letter.
void AppRun::control(char key) const {
  XConnection c;
  Display* d = c.get();
  if (!d) return;
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
  KeyCode code = XKeysymToKeycode(d, static_cast<KeySym>(key));
  XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, CurrentTime);
  XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Unlike click(), x and y count from the app window's corner and not from the page. The drag comes
// from a separate program, which prints "ready" once it can be dragged from.
bool AppRun::drag(const std::vector<std::string>& uris, int x, int y) const {
  int out[2];
  if (pipe(out) != 0) return false;
  pid_t source = fork();
  if (source == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    setenv("DISPLAY", XServer::display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    std::vector<std::string> args{KIVO_DRAG_SOURCE};
    args.insert(args.end(), uris.begin(), uris.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(KIVO_DRAG_SOURCE, argv.data());
    _exit(127);
  }
  // With this copy closed, a source that dies before printing anything ends the reading loop by
  // end of file.
  close(out[1]);
  std::string ready;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') ready += c;
  close(out[0]);
  auto ended = [&] { return waitpid(source, nullptr, WNOHANG) == source; };
  if (ready == "ready") {
    XConnection conn;
    Display* d = conn.get();
    Window w = appWindow(d);
    int tx, ty;
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &tx, &ty, &child);
    // The pointer moves in steps, as a hand would: GTK starts a drag once the pointer has
    // travelled past a threshold with the button down, and the target learns of the drag from
    // the motion over it.
    XTestFakeMotionEvent(d, -1, 50, 40, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XSync(d, False);
    constexpr int kSteps = 30;
    for (int i = 1; i <= kSteps; ++i) {
      // The steps lie on a straight line from (50, 40). For a target x of 350, step 15 is at 200
      // and step 30 at exactly 350, because multiplying before dividing leaves no rounding error
      // at the end.
      XTestFakeMotionEvent(d, -1, 50 + (tx - 50) * i / kSteps, 40 + (ty - 40) * i / kSteps,
                           CurrentTime);
      XSync(d, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
  }
  // True means that the source became ready and ended within 20 seconds. Its exit code is not
  // looked at, so whether the app accepted the drop must be checked separately.
  if (waitFor(ended, std::chrono::seconds(20))) return ready == "ready";
  kill(source, SIGKILL);
  waitpid(source, nullptr, 0);
  return false;
}

std::vector<std::string> commandLine(pid_t pid) {
  std::string raw = readFile(fs::path("/proc") / std::to_string(pid) / "cmdline");
  std::vector<std::string> args;
  std::string::size_type start = 0;
  // Arguments are separated by null bytes, and empty ones are kept: "a", two nulls and "b" give
  // "a", "" and "b". A process that is gone gives an empty list.
  while (start < raw.size()) {
    auto end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

}  // namespace kivo::testing
