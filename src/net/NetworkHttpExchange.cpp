// NetworkManager's full engine request: the caller's method, headers and body in; status, headers,
// body and error text out; cancellable by id.
#include <stdexcept>

#include "engine/WebRequest.h"
#include "net/NetworkManager.h"

namespace sprout {

int32_t NetworkManager::SendHttpRequest(const std::string& method, const std::string& url, const ReplyHeaders& headers,
                                        std::string body, ReplyFunc onDone) {
  auto request = engine::WebRequest::Create(url, method);
  for (const auto& [name, value] : headers)
    if (!request->SetRequestHeader(name, value))
      throw std::invalid_argument("SendHttpRequest: cannot send the header " + name);
  // A body-carrying method sends its (maybe empty) body; a GET sends one only when given.
  if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH")
    request->SetUploadBody(std::move(body));
  int32_t id = ++_lastHttpId;
  _httpRequests[id] = request;
  request->Send();
  StartRoutine(SysHttpExchange(id, std::move(request), std::move(onDone)));
  return id;
}

bool NetworkManager::CancelHttpRequest(int32_t id) {
  auto found = _httpRequests.find(id);
  if (found == _httpRequests.end()) return false;
  auto request = found->second.lock();
  if (!request || request->IsDone()) return false;
  request->Dispose();
  return true;
}

engine::Routine NetworkManager::SysHttpExchange(int32_t id, std::shared_ptr<engine::WebRequest> request,
                                                ReplyFunc onDone) {
  while (!request->IsDone()) co_await engine::NextFrame{};
  _httpRequests.erase(id);
  bool ok = request->Result() == engine::WebRequestResult::Success;
  std::string body = request->TakeData();
  if (onDone)
    onDone(ok, int32_t(request->ResponseCode()), body, MergedReplyHeaders(request->ResponseHeaders()),
           request->Error());
  request->Dispose();
}

}  // namespace sprout
