/*
 * Runs HTTPS requests one at a time, in the order they were queued, on a single worker thread. A
 * fetch or download becomes a task that sets up a libcurl transfer; a write callback moves the
 * bytes into a string or a file, and a shared record carries the byte count and failure flags back
 * to build the answer. The completion callbacks run on the worker too, so a slow one delays the
 * requests behind it. Destruction drops the queued tasks without calling their callbacks, aborts
 * the running transfer and waits for its task to end.
 */
#include "update/curl_http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace kivo {
namespace {

constexpr long kMaxRedirects = 10;
constexpr long kConnectTimeoutSeconds = 30;

struct Transfer {
  const HttpGet* request = nullptr;
  std::string* body = nullptr;  // fetch
  int fd = -1;                  // download
  std::uint64_t received = 0;
  bool tooLarge = false;
  bool writeFailed = false;
  const std::atomic<bool>* stop = nullptr;
};

size_t onData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  t->received += n;
  // Checked before storing, so the chunk that crosses the limit is not kept. Returning less than n
  // makes curl abort the transfer.
  if (t->received > t->request->maxBytes) {
    t->tooLarge = true;
    return 0;
  }
  if (t->body) {
    t->body->append(data, n);
    return n;
  }
  // A write may take only part of the chunk or be interrupted by a signal, so it goes on from
  // where it stopped.
  for (std::size_t done = 0; done < n;) {
    ssize_t w = ::write(t->fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      t->writeFailed = true;
      return 0;
    }
    done += static_cast<std::size_t>(w);
  }
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero result makes curl abort, which is how the destructor cuts a running transfer short.
  return static_cast<Transfer*>(user)->stop->load() ? 1 : 0;
}

// Adds the request's extra roots to the trust store curl has already filled with the system's.
CURLcode addExtraRoots(CURL*, void* sslContext, void* user) {
  const auto* caFile = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  return X509_STORE_load_file(store, caFile->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

HttpAnswer perform(const HttpGet& request, Transfer& transfer) {
  HttpAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) {
    answer.error = "curl_easy_init failed";
    return answer;
  }
  CURL* c = curl.get();
  curl_slist* headers = nullptr;
  for (const auto& header : request.headers) headers = curl_slist_append(headers, header.c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Redirects are followed, but one that leads to plain http fails the transfer.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps curl from using signals for its timeouts, which do not suit a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.timeout.count()));
  if (request.stall.count() > 0) {
    // Gives up once the speed stays below 1 byte per second for the stall time; the timeout above
    // bounds the whole transfer instead.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall.count()));
  }
  // Refuses early when the server announces a larger size; onData covers a body whose length is
  // not known beforehand.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // The progress callback is called only with this option off.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (!request.caFile.empty()) {
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &addExtraRoots);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &request.caFile);
  }
  char errorText[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

  CURLcode code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  // The flags come first because an abort from onData reaches here as a general write error, which
  // would hide the cause.
  if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    answer.error = "body larger than allowed";
  } else if (transfer.writeFailed) {
    answer.error = "cannot write the download";
  } else if (code != CURLE_OK) {
    answer.error = *errorText ? errorText : curl_easy_strerror(code);
  } else {
    // This means the exchange completed, whatever the status: a 404 with its body also counts, so
    // callers must look at status.
    answer.transferred = true;
  }
  return answer;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  worker_ = std::thread([this] { work(); });
}

CurlHttpClient::~CurlHttpClient() {
  {
    // Setting the flag under the lock means the worker cannot miss it between testing its
    // condition and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  stop_ = true;
  wake_.notify_all();
  // Joining also waits for the running task's callback, so the client must not be destroyed from
  // inside one.
  worker_.join();
}

void CurlHttpClient::fetch(HttpGet request, std::function<void(HttpAnswer)> done) {
  enqueue([this, request = std::move(request), done = std::move(done)] {
    std::string body;
    // The task owns its copy of the request, so the pointers curl receives stay valid for the
    // whole transfer.
    Transfer transfer{&request, &body};
    transfer.stop = &stop_;
    HttpAnswer answer = perform(request, transfer);
    answer.body = std::move(body);
    done(std::move(answer));
  });
}

void CurlHttpClient::download(HttpGet request, std::filesystem::path file,
                              std::function<void(HttpAnswer)> done) {
  enqueue([this, request = std::move(request), file = std::move(file), done = std::move(done)] {
    HttpAnswer answer;
    // An existing file is emptied, and a symbolic link at this name makes the open fail.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      answer.error = "cannot create the download file";
    } else {
      Transfer transfer{&request, nullptr, fd};
      transfer.stop = &stop_;
      answer = perform(request, transfer);
      // Closing can report a late write error. It replaces only a success, so an earlier error
      // text is kept.
      if (::close(fd) != 0 && answer.transferred) {
        answer.transferred = false;
        answer.error = "cannot write the download";
      }
    }
    done(std::move(answer));
  });
}

void CurlHttpClient::enqueue(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CurlHttpClient::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so a callback may queue another request.
    task();
  }
}

}  // namespace kivo
