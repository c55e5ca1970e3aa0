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
  if (auto it = document.find("max_zip_total_bytes"); it != document.end()) {
    const std::string text = it->is_string() ? it->get<std::string>() : "";
    uint64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || failed != std::errc() || end != text.data() + text.size() || value == 0) {
      error = path + ": \"max_zip_total_bytes\" must be a positive whole number of bytes, as a string";
      return std::nullopt;
    }
    settings.max_zip_total_bytes = value;
  }
  while (settings.service_base.ends_with('/')) settings.service_base.pop_back();
  return settings;
}

const BuildSettings& BuildSettings::Current() { return Active(); }

void BuildSettings::Use(BuildSettings settings) { Active() = std::move(settings); }

}  // namespace sprout
