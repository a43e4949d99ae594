// The HTTP client of the updater, over libcurl with OpenSSL: https only, also after redirects,
// the system's trust store plus the request's extra roots, sizes and time-outs bounded as the
// request says, no content decoding (the bytes exactly as sent). One background thread runs the
// transfers in order and their completions; destroying the client stops the running transfer,
// drops the waiting ones and joins the thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "update/http_client.h"

namespace kivo {

class CurlHttpClient : public HttpClient {
 public:
  CurlHttpClient();
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void fetch(HttpGet request, std::function<void(HttpAnswer)> done) override;
  void download(HttpGet request, std::filesystem::path file,
                std::function<void(HttpAnswer)> done) override;

 private:
  void enqueue(std::function<void()> task);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::atomic<bool> stop_{false};  // aborts the running transfer
  std::thread worker_;
};

}  // namespace kivo
