/*
 * Runs HTTP transfers on one worker thread that drives a libcurl multi handle. Send checks the
 * URL, queues the request under the mutex and wakes the worker, which turns each queued item into
 * an easy handle and keeps it in a map until libcurl reports it done. The outcome is then posted
 * to the main-thread queue, so callbacks do not run on the worker. Destruction sets the stop flag,
 * wakes and joins the worker, and then frees the multi handle.
 */
#include "net/HttpClient.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "engine/MainThreadQueue.h"
#include "net/HttpProxy.h"
#include "net/Url.h"

namespace sprout {
namespace {

// Lives on the heap for the length of the transfer, because libcurl holds raw pointers to the
// object, its body and its error buffer; moving the unique_ptr leaves those addresses unchanged.
struct Transfer {
  CURL* easy = nullptr;
  std::string body;  // the upload; libcurl reads it in place
  std::string received;
  HttpClient::Done done;
  char error[CURL_ERROR_SIZE] = {};
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->received.append(data, size * count);
  // libcurl aborts the transfer when the returned count differs from the bytes it offered.
  return size * count;
}

}  // namespace

HttpClient& HttpClient::Instance() {
  engine::MainThreadQueue::Instance();  // outlives the worker, which posts to it
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  worker_ = std::thread([this] { Run(); });
}

HttpClient::~HttpClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Ends a poll that may otherwise sleep for up to a second; curl_multi_wakeup may be called from
  // a thread other than the one using the handle.
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
  // The worker must have ended before the multi handle is freed, since it removes its remaining
  // easy handles from it on the way out.
  worker_.join();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void HttpClient::Send(const std::string& method, const std::string& url, std::string body, Done done) {
  auto parsed = ParseAbsoluteUrl(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    throw std::invalid_argument("not an absolute http or https URL: " + url);
  {
    std::lock_guard lock(mutex_);
    // The proxy is read here, on the main thread where it is configured.
    incoming_.push_back({method, url, std::move(body), HttpProxy::Global(), std::move(done)});
  }
  curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void HttpClient::Run() {
  auto* multi = static_cast<CURLM*>(multi_);
  std::map<CURL*, std::unique_ptr<Transfer>> active;
  while (true) {
    std::deque<Pending> batch;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      // The swap keeps the lock short: handles are set up from the local batch while Send can go
      // on queueing.
      batch.swap(incoming_);
    }
    for (auto& p : batch) {
      auto t = std::make_unique<Transfer>();
      t->easy = curl_easy_init();
      t->body = std::move(p.body);
      t->done = std::move(p.done);
      CURL* e = t->easy;
      curl_easy_setopt(e, CURLOPT_URL, p.url.c_str());
      curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
      // Keeps libcurl from using signals for time-outs, which is unsuitable in a program with
      // several threads.
      curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
      curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Collect);
      curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
      if (p.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // CURLOPT_POSTFIELDS does not copy the data, so the body was moved into the Transfer
        // before its address is taken here. The explicit size lets it contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t->body.size()));
      }
      if (p.proxy) {
        // libcurl copies option strings.
        curl_easy_setopt(e, CURLOPT_PROXY, p.proxy->host.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, long(p.proxy->port));
        if (!p.proxy->user.empty()) {
          curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, p.proxy->user.c_str());
          curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, p.proxy->password.c_str());
        }
      }
      curl_multi_add_handle(multi, e);
      active.emplace(e, std::move(t));
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      auto it = active.find(msg->easy_handle);
      if (it == active.end()) continue;
      std::unique_ptr<Transfer> t = std::move(it->second);
      active.erase(it);
      std::optional<HttpClientResponse> response;
      std::string error;
      if (msg->data.result == CURLE_OK) {
        response.emplace();
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &response->status);
        response->body = std::move(t->received);
      } else {
        // The error buffer has the more detailed text but can be empty, in which case the general
        // text for the result code is used.
        error = t->error[0] ? t->error : curl_easy_strerror(msg->data.result);
      }
      // Removing the handle invalidates msg, so its result has to be read before this point.
      curl_multi_remove_handle(multi, t->easy);
      curl_easy_cleanup(t->easy);
      engine::MainThreadQueue::Instance().Post(
          [done = std::move(t->done), response = std::move(response), error = std::move(error)]() mutable {
            if (done) done(std::move(response), std::move(error));
          });
    }
    // Sleeps until there is socket activity, a wakeup or 1000 ms have passed. A wakeup sent after
    // the swap above is not lost: it makes this poll return at once.
    curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // Transfers still running at shutdown are dropped without calling their done function, as are
  // requests still queued.
  for (auto& [easy, t] : active) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
}

}  // namespace sprout
