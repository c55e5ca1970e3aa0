#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout {

// Values fixed when the app is built, read from "build_settings.json" in the app package. A missing
// file or member keeps the default below. The keys are secrets shared with the service and the
// publisher: they are never logged.
struct BuildSettings {
  static constexpr const char* kFileName = "build_settings.json";

  // Scheme and host of the maker's service, without a trailing "/".
  std::string service_base = "http://127.0.0.1:8700";
  // Signs the requests to the maker's service: 32 letters and digits.
  std::string request_sign_key = "SproutLocalDevSigningKey20261223";
  // Key and initialisation-vector texts of the script-file cipher.
  std::string script_key = "Plomb_Ridge_Fox";
  std::string script_iv = "qubel";
  // Ed25519 public keys (Base64, comma-separated while a key change is under way) that content
  // lists must be signed with; empty: lists are taken as they come.
  std::string content_public_key;
  // "true": every service base, content server and game server address must be https or wss.
  bool require_https = false;
  // "true": a release build; debugging aids such as the inspector stay off unless forced.
  bool release = false;
  // Seconds that a web request may take to connect, and may go without a byte before it fails.
  double request_connect_timeout = 10;
  double request_stall_timeout = 30;
  // Largest game-server message (WebSocket message or frame body) accepted, in bytes.
  uint64_t max_message_bytes = 64ull << 20;
  // A zip whose entries declare more bytes than this in all is refused before anything is written.
  uint64_t max_zip_total_bytes = uint64_t(4) << 30;
  // Most bytes a file list or a script file may inflate to: a small hostile file could claim
  // gigabytes. Written in the file as a decimal text.
  uint64_t inflate_limit_bytes = uint64_t(256) << 20;
  // Most bytes a file list, a zip list or a signature may be while it arrives.
  uint64_t max_list_bytes = 64ull << 20;
  // Most bytes a content file may be when its list gives no usable size, and a
  // whole-version zip.
  uint64_t max_file_bytes = 512ull << 20;
  // Most bytes of one answer to a script's pooled HTTP request.
  uint64_t max_http_body_bytes = 64ull << 20;
  // A transfer averaging under low_speed_bytes a second over low_speed_seconds
  // fails as too slow.
  uint64_t low_speed_bytes = 1024;
  double low_speed_seconds = 30;
  // Seconds a list or a signature may take in all, however steadily it arrives.
  double list_deadline_seconds = 120;
  // Files the loading screen's file stage fetches at once (1 to 32).
  int32_t download_connections = 1;
  // "false": the file stage fetches whole files even where the server publishes patches.
  bool delta_updates = true;
  // Largest window (as a power of two, 10 to 31) a patch may make the decoder hold: the
  // memory an apply may take.
  int32_t max_delta_window_log = 27;

  // The settings of the file at path. A missing file gives the defaults; a file that is not a JSON
  // object, or a known member that is not a string, gives nothing and the reason in error.
  static std::optional<BuildSettings> Load(const std::string& path, std::string& error);

  // The settings of this run (the defaults until Use is called). Use also applies the service
  // endpoint defaults, once, so a later ResourcesUtil.Init keeps what the app information set.
  static const BuildSettings& Current();
  static void Use(BuildSettings settings);
};

}  // namespace sprout
