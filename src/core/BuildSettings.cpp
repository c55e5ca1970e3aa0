/*
 * Reads build settings from a JSON object over the built-in defaults and keeps one set for the
 * whole process. Load fills a fresh object and returns it only when every known member present is
 * valid, so a failure leaves the current set untouched. Use stores a set and derives the service
 * endpoints from it. GameInfo copies the cipher texts when it is created, so Use has to run before
 * that.
 */
#include "core/BuildSettings.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "core/ResourcesUtil.h"

namespace sprout {

namespace {

// A function-local static is built on the first call, so it is ready even for code that runs while
// other globals are still being initialised.
BuildSettings& Active() {
  static BuildSettings settings;
  return settings;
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
  };
  for (const auto& member : kMembers) {
    auto it = document.find(member.key);
    if (it == document.end()) continue;
    std::string text = it->is_string() ? it->get<std::string>() : "";
    char* end = nullptr;
    double seconds = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    // The empty text is tested first because end is still null then. strtod stops at the first
    // character it cannot read, so "10s" leaves end at the "s" and is refused. The range test is
    // negated so that NaN, which fails every comparison, is refused too.
    if (text.empty() || *end != '\0' || !(seconds > 0 && seconds <= 86400)) {
      error = path + ": \"" + member.key + "\" must be a text of seconds above 0 and at most 86400";
      return false;
    }
    settings.*member.field = seconds;
  }
  return true;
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
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // test catches.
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
  };
  for (const auto& count : kCounts) {
    auto it = document.find(count.key);
    if (it == document.end()) continue;
    std::string text = it->is_string() ? it->get<std::string>() : "";
    uint64_t value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts neither a sign nor leading space for an unsigned value and reports
    // overflow, so "-1" and " 5" fail; the end test refuses trailing text such as "64MB".
    if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value == 0) {
      error = path + ": \"" + count.key + "\" must be a string of a whole number from 1";
      return std::nullopt;
    }
    settings.*count.field = value;
  }
  while (settings.service_base.ends_with('/')) settings.service_base.pop_back();
  return settings;
}

const BuildSettings& BuildSettings::Current() { return Active(); }

void BuildSettings::Use(BuildSettings settings) {
  Active() = std::move(settings);
  // Reads the stored copy, because the parameter has just been moved from.
  ResourcesUtil::InitEndpoints(Active().service_base);
}

}  // namespace sprout
