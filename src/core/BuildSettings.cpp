#include "core/BuildSettings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace sprout {

namespace {

BuildSettings& Active() {
  static BuildSettings settings;
  return settings;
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
  if (auto it = document.find("inflate_limit_bytes"); it != document.end()) {
    const auto limit = it->is_string() ? PositiveCount(it->get<std::string>()) : std::nullopt;
    if (!limit) {
      error = path + ": \"inflate_limit_bytes\" must be a whole number of bytes above 0, written as a string";
      return std::nullopt;
    }
    settings.inflate_limit_bytes = *limit;
  }
  while (settings.service_base.ends_with('/')) settings.service_base.pop_back();
  return settings;
}

const BuildSettings& BuildSettings::Current() { return Active(); }

void BuildSettings::Use(BuildSettings settings) { Active() = std::move(settings); }

}  // namespace sprout
