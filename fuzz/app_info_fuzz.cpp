// The maker's application-information reply on arbitrary text: reading never throws, stops at the
// first unusable member and keeps exactly the members before it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "startup/AppInfoReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto reply = sprout::AppInfoReply::Read(text, "android");
  // In reply order; the content base is optional by design, so it is left out of the chain.
  const bool read[] = {bool(reply.reportState), bool(reply.reportPath), bool(reply.loginPath),
                       bool(reply.payOrderPath), bool(reply.giftPath),  bool(reply.extra),
                       bool(reply.notice),       bool(reply.serverVersion), bool(reply.policy)};
  bool gap = false;
  for (bool member : read) {
    if (member && gap) std::abort();  // a member read after one that stopped the read
    gap = gap || !member;
  }
  if (reply.error.empty() == gap) std::abort();  // complete exactly when no error
  if (reply.contentBase && !reply.serverVersion) std::abort();
  return 0;
}
