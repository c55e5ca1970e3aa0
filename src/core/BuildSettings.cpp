#include "core/BuildSettings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/ContentPublicKeys.h"
#include "core/ResourcesUtil.h"
#include "core/TransportPolicy.h"

namespace sprout {

namespace {

// A function-local static is built on the first call, so it is ready even for code that runs while
// other globals are still being initialised.
BuildSettings& Active() {
  static BuildSettings settings;
  return settings;
}

// A member of "true" or "false"; a missing one keeps `flag`.
bool ReadFlag(const nlohmann::json& document, const char* key, bool& flag, std::string& error) {
  auto it = document.find(key);
  if (it == document.end()) return true;
  if (!it->is_string() || (*it != "true" && *it != "false")) {
    error = std::string("\"") + key + "\" must be \"true\" or \"false\"";
    return false;
  }
  flag = *it == "true";
  return true;
}

bool ReadSecurityMembers(const nlohmann::json& document, BuildSettings& settings, std::string& error) {
  if (!ReadFlag(document, "require_https", settings.require_https, error) ||
      !ReadFlag(document, "release", settings.release, error) ||
      !ReadFlag(document, "delta_updates", settings.delta_updates, error))
    return false;
  if (!settings.content_public_key.empty() && !ParseContentPublicKeys(settings.content_public_key, error)) {
    error = "\"content_public_key\": " + error;
    return false;
  }
  if (settings.require_https && !TransportPolicy::IsSecure(settings.service_base)) {
    error = "\"service_base\" " + settings.service_base + " is not an https address, and require_https is on";
    return false;
  }
  return true;
}

// Time limits are texts of a number of seconds above 0 (at most a day), like every member.
bool ReadSeconds(const nlohmann::json& document, const std::string& path, BuildSettings& settings, std::string& error) {
  struct Member {
    const char* key;
    double BuildSettings::*field;
  };
  static constexpr Member kMembers[] = {
      {"request_connect_timeout", &BuildSettings::request_connect_timeout},
      {"request_stall_timeout", &BuildSettings::request_stall_timeout},
      {"low_speed_seconds", &BuildSettings::low_speed_seconds},
      {"list_deadline_seconds", &BuildSettings::list_deadline_seconds},
  };
  for (const auto& member : kMembers) {
    auto it = document.find(member.key);
    if (it == document.end()) continue;
    std::string text = it->is_string() ? it->get<std::string>() : "";
    char* end = nullptr;
    double seconds = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(seconds > 0 && seconds <= 86400)) {
      error = path + ": \"" + member.key + "\" must be a text of seconds above 0 and at most 86400";
      return false;
    }
    settings.*member.field = seconds;
  }
  return true;
}

// A decimal text of a count above 0, or none.
std::optional<uint64_t> PositiveCount(const std::string& text) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<BuildSettings> BuildSettings::Load(const std::string& path, std::string& error) {
  BuildSettings settings;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return settings;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) {
    error = path + ": not a JSON object";
    return std::nullopt;
  }
  struct Member {
    const char* key;
    std::string BuildSettings::*field;
  };
  static constexpr Member kMembers[] = {
      {"service_base", &BuildSettings::service_base},
      {"request_sign_key", &BuildSettings::request_sign_key},
      {"script_key", &BuildSettings::script_key},
      {"script_iv", &BuildSettings::script_iv},
      {"content_public_key", &BuildSettings::content_public_key},
  };
  for (const auto& member : kMembers) {
    auto it = document.find(member.key);
    if (it == document.end()) continue;
    if (!it->is_string()) {
      error = path + ": \"" + member.key + "\" must be a string";
      return std::nullopt;
    }
    settings.*member.field = it->get<std::string>();
  }
  if (!ReadSeconds(document, path, settings, error)) return std::nullopt;
  struct Count {
    const char* key;
    uint64_t BuildSettings::*field;
  };
  static constexpr Count kCounts[] = {
      {"max_message_bytes", &BuildSettings::max_message_bytes},
      {"max_zip_total_bytes", &BuildSettings::max_zip_total_bytes},
      {"inflate_limit_bytes", &BuildSettings::inflate_limit_bytes},
      {"max_list_bytes", &BuildSettings::max_list_bytes},
      {"max_file_bytes", &BuildSettings::max_file_bytes},
      {"max_http_body_bytes", &BuildSettings::max_http_body_bytes},
      {"low_speed_bytes", &BuildSettings::low_speed_bytes},
  };
  for (const auto& count : kCounts) {
    auto it = document.find(count.key);
    if (it == document.end()) continue;
    const auto value = it->is_string() ? PositiveCount(it->get<std::string>()) : std::nullopt;
    if (!value) {
      error = path + ": \"" + count.key + "\" must be a whole number from 1, written as a string";
      return std::nullopt;
    }
    settings.*count.field = *value;
  }
  if (auto it = document.find("download_connections"); it != document.end()) {
    const auto value = it->is_string() ? PositiveCount(it->get<std::string>()) : std::nullopt;
    if (!value || *value > 32) {
      error = path + ": \"download_connections\" must be a whole number from 1 to 32, as a string";
      return std::nullopt;
    }
    settings.download_connections = int32_t(*value);
  }
  if (auto it = document.find("max_delta_window_log"); it != document.end()) {
    const auto value = it->is_string() ? PositiveCount(it->get<std::string>()) : std::nullopt;
    if (!value || *value < 10 || *value > 31) {
      error = path + ": \"max_delta_window_log\" must be a whole number from 10 to 31, as a string";
      return std::nullopt;
    }
    settings.max_delta_window_log = int32_t(*value);
  }
  while (settings.service_base.ends_with('/')) settings.service_base.pop_back();
  if (!ReadSecurityMembers(document, settings, error)) {
    error = path + ": " + error;
    return std::nullopt;
  }
  return settings;
}

const BuildSettings& BuildSettings::Current() { return Active(); }

void BuildSettings::Use(BuildSettings settings) {
  Active() = std::move(settings);
  // Reads the stored copy, because the parameter has just been moved from.
  ResourcesUtil::InitEndpoints(Active().service_base);
}

}  // namespace sprout
