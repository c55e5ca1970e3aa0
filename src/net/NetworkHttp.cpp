// The one-shot HTTP requests of NetworkManager: three through the HTTP client library, three as
// engine web requests run as routines on the manager.
#include <memory>

#include "diagnostics/Logger.h"
#include "engine/WebRequest.h"
#include "net/HttpClient.h"
#include "net/NetworkManager.h"
#include "net/TextEncoding.h"

namespace sprout {
namespace {

// For "  ok\n" the first kept index is 2 and the last is 3, so 3 - 2 + 1 = 2 characters remain.
// Text made up of whitespace alone returns early as empty, which also guarantees that the second
// search finds something.
std::string Trimmed(const std::string& text) {
  constexpr const char* kSpace = " \t\n\r\v\f";
  size_t begin = text.find_first_not_of(kSpace);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(kSpace) - begin + 1);
}

std::string AsUtf8(const std::string& bytes) {
  return DecodeText(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), TextEncoding::UTF8);
}

// Any response, whatever its status, is a success; only a missing one is a failure.
HttpClient::Done Deliver(NetworkManager::TextFunc callFunc, NetworkManager::TextFunc failFunc, bool asText) {
  return [callFunc = std::move(callFunc), failFunc = std::move(failFunc), asText](
             std::optional<HttpClientResponse> response, std::string error) {
    if (!response) {
      // Gives the callback a readable reason even when the client supplied no error text.
      if (failFunc) failFunc(error.empty() ? std::string("the request ended without a response") : error);
      return;
    }
    // Text is decoded before it is trimmed; a download skips both steps, since trimming could cut
    // bytes off binary content.
    if (callFunc) callFunc(asText ? Trimmed(AsUtf8(response->body)) : response->body);
  };
}

}  // namespace

void NetworkManager::OnGetHTTPRequest(const std::string& url, TextFunc callFunc, TextFunc failFunc) {
  // Passes true for text handling. The URL check throws here in the caller, before anything is
  // queued, so failFunc is not called for a malformed URL.
  HttpClient::Instance().Send("GET", url, {}, Deliver(std::move(callFunc), std::move(failFunc), true));
}

void NetworkManager::OnPostHTTPRequest(const std::string& url, const std::string& jsonData, TextFunc callFunc,
                                       TextFunc failFunc) {
  // The JSON is sent unchanged and no content type is set here, unlike in SysPostRequestBytes.
  HttpClient::Instance().Send("POST", url, jsonData, Deliver(std::move(callFunc), std::move(failFunc), true));
}

void NetworkManager::OnDownloadRequest(const std::string& url, TextFunc callFunc, TextFunc failFunc) {
  // The false keeps the body as raw bytes, the one difference from OnGetHTTPRequest.
  HttpClient::Instance().Send("GET", url, {}, Deliver(std::move(callFunc), std::move(failFunc), false));
}

void NetworkManager::SendHttpGet(const std::string& url, TextFunc callFunc, NoArgFunc failFunc) {
  // An empty callFunc must stay empty: a wrapper around it would pass the routine's check and then
  // call nothing. Unlike OnGetHTTPRequest, the decoded text is not trimmed.
  TextFunc decoded = callFunc ? TextFunc([callFunc](const std::string& bytes) { callFunc(AsUtf8(bytes)); }) : TextFunc();
  StartRoutine(SysSendGetRequestBytes(url, std::move(decoded), std::move(failFunc)));
}

void NetworkManager::SendHttpGetBytes(const std::string& url, TextFunc callFunc, NoArgFunc failFunc) {
  StartRoutine(SysSendGetRequestBytes(url, std::move(callFunc), std::move(failFunc)));
}

void NetworkManager::PostHttpBytes(const std::string& url, const std::string& jsonData, TextFunc succeedFunc,
                                   TextFunc failFunc) {
  StartRoutine(SysPostRequestBytes(url, jsonData, std::move(succeedFunc), std::move(failFunc)));
}

// Parameters are taken by value because the routine goes on over later frames, when references to
// the caller's arguments would be dangling.
engine::Routine NetworkManager::SysSendGetRequestBytes(std::string url, TextFunc callFunc, NoArgFunc failFunc) {
  auto request = engine::WebRequest::Get(url);
  request->Send();
  while (!request->IsDone()) co_await engine::NextFrame{};
  // Success needs both conditions: a result other than a connection error and an empty error text.
  // The failure callback takes no argument, so the reason appears only in the log.
  if (request->Result() != engine::WebRequestResult::ConnectionError && request->Error().empty()) {
    if (callFunc) callFunc(request->Data());
  } else {
    Logger::LogError("WebRequest Error : " + request->Error());
    if (failFunc) failFunc();
  }
  // Disposed last, as both branches above still read from the request.
  request->Dispose();
}

engine::Routine NetworkManager::SysPostRequestBytes(std::string url, std::string postBytes, TextFunc succeedFunc,
                                                    TextFunc failFunc) {
  auto request = engine::WebRequest::Post(url, std::move(postBytes));
  // Must be set before Send so that the header goes out with the request.
  request->SetRequestHeader("Content-Type", "application/json;charset=utf-8");
  request->Send();
  while (!request->IsDone()) co_await engine::NextFrame{};
  auto result = request->Result();
  // Protocol and connection errors go to failFunc with the error text; any other result counts as
  // success, without looking at the error text as the GET routine does.
  if (result == engine::WebRequestResult::ProtocolError || result == engine::WebRequestResult::ConnectionError) {
    if (failFunc) failFunc(request->Error());
  } else if (succeedFunc) {
    // Trimmed as bytes, without the UTF-8 decoding that SendHttpGet applies.
    succeedFunc(Trimmed(request->Data()));
  }
  request->Dispose();
}

}  // namespace sprout
