/*
 * Builds JSON request bodies that carry their own signature. The field list is walked twice, once
 * for the JSON object and once for the text that is hashed, so both keep the caller's order. The
 * two fixed requests fill such a list and hand it to Body, which takes the key from the build
 * settings.
 */
#include "startup/SignedRequest.h"

#include "core/BuildSettings.h"
#include "core/GameInfo.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

// Strings go in bare, without the quotes dump() would add; a number or boolean uses its JSON text,
// so 5 becomes 5.
std::string ValueText(const SignedRequest::Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string SignedRequest::SignedText(const Fields& fields, const std::string& signKey) {
  std::string text;
  for (const auto& [name, value] : fields) {
    if (!text.empty()) text += '&';
    text += name + "=" + ValueText(value);
  }
  return text + "&" + signKey;
}

std::string SignedRequest::Body(const Fields& fields, const std::string& signKey) {
  Json body = Json::object();
  for (const auto& [name, value] : fields) body[name] = value;
  // Set after the fields, so it ends the ordered object and is not part of the signed text. When
  // no digest comes back the body still goes out, with an empty "sign".
  body["sign"] = HelperUtil::GetMd5Str32(SignedText(fields, signKey)).value_or("");
  return body.dump();
}

std::string SignedRequest::Body(const Fields& fields) { return Body(fields, BuildSettings::Current().request_sign_key); }

std::string SignedRequest::AppInfo() {
  return Body({{"channel", GameInfo::Single().CHANNEL()},
               {"date_time", HelperUtil::GetTimeStamp()},
               {"device_id", "null"},
               {"ip", "0.0.0.0"}});
}

std::string SignedRequest::Agreement(const std::string& step) {
  return Body({{"channel", GameInfo::Single().CHANNEL()},
               {"date_time", HelperUtil::GetTimeStamp()},
               {"ip", "0.0.0.0"},
               {"step", step}});
}

}  // namespace sprout
