/*
 * Ties wx and GTK events to the Listener's callbacks and to two remembered values, the last normal
 * frame and the full-screen flag. Size and move events refresh normal_, which frame() returns,
 * while fullScreen_ follows GTK's window-state event and not the call that asked for the change. A
 * close request is only reported; the handler does not destroy the window. Title, edited mark,
 * theme and each mapping are also noted in the log when there is one.
 */
#include "platform/wx/dnd_window.h"

#include <gtk/gtk.h>
#include <wx/display.h>

#include "platform/wx/state_log.h"

namespace kivo {

DnDWindow::DnDWindow(StateLog* log)
    : wxFrame(nullptr, wxID_ANY, "Kivo", wxDefaultPosition, wxDefaultSize), log_(log) {
  // Gives frame() a value before the first size or move event.
  wxRect r = GetRect();
  normal_ = {r.x, r.y, r.width, r.height};
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Lets wx go on to its own size handling, which makes the frame's only child fill it.
    e.Skip();
    keepNormalFrame();
    if (listener_.resized) listener_.resized();
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    e.Skip();
    keepNormalFrame();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // The core decides; the window goes away only when the app ends.
    if (e.CanVeto()) e.Veto();
    if (listener_.closeRequested) listener_.closeRequested();
  });
  // wx knows full screen only when it entered it itself; the window manager may do it too.
  g_signal_connect(GetHandle(), "window-state-event", G_CALLBACK(&onWindowState), this);
  g_signal_connect(GetHandle(), "map-event", G_CALLBACK(&onMapped), this);
}

// The handlers hold a bare pointer to this object, so they go before the base class takes the GTK
// widget down.
DnDWindow::~DnDWindow() { g_signal_handlers_disconnect_by_data(GetHandle(), this); }

void DnDWindow::keepNormalFrame() {
  // With 900 by 600 kept, a size event of 1920 by 1080 while maximised changes nothing, and
  // frame() still gives 900 by 600.
  if (IsMaximized() || IsIconized() || fullScreen_) return;
  wxRect r = GetRect();
  normal_ = {r.x, r.y, r.width, r.height};
}

int DnDWindow::onWindowState(void*, void* data, void* window) {
  auto* self = static_cast<DnDWindow*>(window);
  auto* event = static_cast<GdkEventWindowState*>(data);
  // The same event tells of other state changes, such as maximising; only a change of the
  // full-screen bit is reported. FALSE lets other handlers see the event.
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)) return FALSE;
  self->fullScreen_ = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  if (self->listener_.fullScreenChanged) self->listener_.fullScreenChanged(self->fullScreen_);
  return FALSE;
}

int DnDWindow::onMapped(void*, void*, void* window) {
  auto* self = static_cast<DnDWindow*>(window);
  if (self->log_) self->log_->note("shown");
  return FALSE;
}

void DnDWindow::setTitle(const std::string& title) {
  SetTitle(wxString::FromUTF8(title));
  if (log_) log_->note("title", GetTitle().utf8_string());
}

void DnDWindow::setEdited(bool edited) {
  edited_ = edited;
  if (log_) log_->note("edited", edited ? "true" : "false");
}

bool DnDWindow::isVisible() { return IsShown() && !IsIconized(); }

void DnDWindow::setContentSize(Size size) { SetClientSize(size.width, size.height); }

void DnDWindow::setMinSize(Size size) { SetMinClientSize(wxSize(size.width, size.height)); }

void DnDWindow::setFrame(const Rect& frame) {
  SetSize(frame.x, frame.y, frame.width, frame.height);
  // A frame saved on a display that is gone would leave the window out of sight.
  if (wxDisplay::GetFromWindow(this) == wxNOT_FOUND) Centre();
}

void DnDWindow::centre() { Centre(); }

void DnDWindow::setTheme(bool dark, Rgb background) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  wxColour colour(background.red, background.green, background.blue);
  SetBackgroundColour(colour);
  Refresh();
  if (log_)
    log_->note("theme",
               (dark ? "dark " : "light ") + colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string());
}

void DnDWindow::show() {
  Show();
  Raise();
}

void DnDWindow::toggleFullScreen() { ShowFullScreen(!fullScreen_); }

void DnDWindow::minimise() { Iconize(); }

void DnDWindow::zoom() { Maximize(!IsMaximized()); }

// Raises the same close event as the user's own closing, so it too ends in closeRequested.
void DnDWindow::close() { Close(); }

}  // namespace kivo
