/*
 * Carries one pooled request from its settings to its callback. Send chooses the options and
 * either fetches on the calling thread or posts the transfer to the manager's workers; both ways
 * meet in Finish, which reports the outcome and returns the entry to the pool. A set OnReply marks
 * a full request and is tested before the method. A blocking request's entry is already back in
 * the pool when Send returns.
 */
#include "net/HttpRequestEntry.h"

#include "core/BuildSettings.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "net/HttpProxy.h"
#include "net/HttpRequestManager.h"

namespace sprout {

namespace {

engine::HttpRequestOptions CommonOptions() {
  engine::HttpRequestOptions o;
  o.timeoutMs = HttpRequestEntry::TIME_OUT;
  o.connectTimeoutMs = HttpRequestEntry::TIME_OUT;
  o.freshConnection = true;
  o.failOnErrorStatus = true;
  o.maxBodyBytes = BuildSettings::Current().max_http_body_bytes;
  // HTTPS keeps libcurl's standard validation: the system's certificates, peer and host checked.
  if (const auto& proxy = HttpProxy::Global()) {
    // Host "proxy" with port 8080 becomes "proxy:8080"; credentials are added only when a user is
    // set.
    o.proxy = proxy->host + ":" + std::to_string(proxy->port);
    if (!proxy->user.empty()) o.proxyCredentials = proxy->user + ":" + proxy->password;
  }
  return o;
}

}  // namespace

std::string HttpRequestEntry::EncodeUrl(const std::string& urlOrUrlParams) const {
  return UrlEncodeFun ? UrlEncodeFun(urlOrUrlParams) : urlOrUrlParams;
}

// Resetting OnReply matters most: Send tests it first, so a leftover would turn the next plain
// request into a full one. IsAsync is left alone because the manager sets it for each request.
void HttpRequestEntry::Clear() {
  Url.clear();
  ParamStr.reset();
  ResultFun = nullptr;
  FaultFun = nullptr;
  Method.clear();
  UrlEncodeFun = nullptr;
  OnReply = nullptr;
  Headers.clear();
  Id = 0;
  Cancelled = false;
}

// ParamStr is not sent with a GET, so parameters must already be part of Url.
engine::HttpRequestOptions HttpRequestEntry::GetOptions() const {
  engine::HttpRequestOptions o = CommonOptions();
  o.method = "GET";
  o.followRedirects = false;
  o.contentType = "text/html;charset=UTF-8";
  o.acceptEncoding = "gzip, deflate";
  return o;
}

engine::HttpRequestOptions HttpRequestEntry::PostOptions() const {
  engine::HttpRequestOptions o = CommonOptions();
  o.method = "POST";
  o.followRedirects = true;
  o.contentType = "application/x-www-form-urlencoded";
  if (ParamStr && !ParamStr->empty()) o.body = EncodeUrl(*ParamStr);
  return o;
}

engine::HttpRequestOptions HttpRequestEntry::FullOptions() const {
  engine::HttpRequestOptions o = CommonOptions();
  o.method = Method;
  // Overrides the common setting so that the page of an error status still reaches OnReply; Finish
  // judges the status itself.
  o.failOnErrorStatus = false;
  o.body = ParamStr.value_or(std::string());
  o.headers = Headers;
  // Points into this entry, so the entry must stay taken until the transfer ends; only Finish
  // gives it back.
  o.cancel = &Cancelled;
  return o;
}

void HttpRequestEntry::Send() {
  if (OnReply) {
    if (IsAsync) SendAsync(FullOptions());
    else Finish(engine::HttpFetch(EncodeUrl(Url), FullOptions()));
  } else if (Method == "GET") {
    if (IsAsync) SendAsync(GetOptions());
    else SendGetRequestSync();
  } else if (Method == "POST") {
    if (IsAsync) SendAsync(PostOptions());
    else SendPostRequestSync();
  } else {
    // Any other method ends without a transfer or a callback, but the entry must still go back or
    // the manager's count would stay one too high.
    Clear();
    HttpRequestManager::Instance().Free(this);
  }
}

void HttpRequestEntry::SendGetRequestSync() { Finish(engine::HttpFetch(EncodeUrl(Url), GetOptions())); }

void HttpRequestEntry::SendPostRequestSync() { Finish(engine::HttpFetch(EncodeUrl(Url), PostOptions())); }

void HttpRequestEntry::SendAsync(engine::HttpRequestOptions options) {
  // Encoding may call a script function, so it happens here on the main thread.
  std::string url = EncodeUrl(Url);
  HttpRequestManager::Instance().Workers().Post([this, url = std::move(url), options = std::move(options)] {
    auto result = std::make_shared<engine::HttpFetchResult>(engine::HttpFetch(url, options));
    // Finish is queued to the main thread, so callbacks and the clearing of the entry happen there
    // and not on the worker.
    engine::MainThreadQueue::Instance().Post([this, result] { Finish(*result); });
  });
}

void HttpRequestEntry::Finish(const engine::HttpFetchResult& result) {
  if (OnReply) {
    const bool ok = result.ok && result.status >= 200 && result.status < 300;
    std::string error = result.error;
    // Cancellation outranks the outcome: a 200 that arrives after Cancel is reported as not ok
    // with "Request aborted". A 404 without error text becomes "HTTP status 404".
    if (Cancelled) error = "Request aborted";
    else if (error.empty() && !ok) error = "HTTP status " + std::to_string(result.status);
    OnReply(ok && !Cancelled, int32_t(result.status), result.body, MergedReplyHeaders(result.headers), error);
  } else if (result.ok) {
    if (ResultFun) ResultFun(result.body);
  } else {
    engine::LogInfo("[http]请求失败：" + result.error);
    if (FaultFun) FaultFun();
  }
  // Clear comes before Free, since a freed entry can be taken again at once. The callbacks ran
  // while this entry was still taken, so a request started by them gets a different one.
  Clear();
  HttpRequestManager::Instance().Free(this);
}

}  // namespace sprout
