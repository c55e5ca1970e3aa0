// `sprout run`: the client, headless, on an app package and a writable data folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/Commands.h"
#include "app/FirstScene.h"
#include "app/UiSnapshot.h"
#include "app/input/InputReplay.h"
#include "app/progress/LoadingProgressLine.h"
#include "core/BuildSettings.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/WavFileOutput.h"
#include "inspect/Inspector.h"
#include "scripting/LuaManager.h"
#include "scripting/ScriptReloader.h"

namespace sprout::app {

namespace fs = std::filesystem;

namespace {

// The short form: PrintHelp puts it above the option descriptions, and some errors in ParseOptions
// show it alone.
constexpr const char* kUsage =
    "sprout run --app DIR --data DIR [--settings FILE] [--frames N] [--fast] [--input FILE] [--device NAME]\n"
    "           [--snapshot FILE.png] [--audio-out FILE.wav] [--audio-device NAME] [--watch DIR]\n"
    "           [--inspect [PORT]] [--inspect-release]";

struct RunOptions {
  std::string app;
  std::string data;
  std::string settings;
  // Stays -1 without --frames, which ParseOptions never accepts as a typed value, and is handed to
  // the loop as it is.
  int64_t frames = -1;
  bool fast = false;
  std::string input;
  std::string device = engine::Device::kDefaultProfile;
  std::string snapshot;
  std::string audioOut;
  std::string audioDevice;
  std::string watch;
  int inspectPort = -1;  // -1: no inspector; 0: on a free port
  bool inspectRelease = false;
};

void PrintHelp() {
  std::printf(
      "usage: %s\n\n"
      "Runs the client on an app package until the app quits (or for N frames).\n\n"
      "  --app DIR        the app package: StreamingAssets/, Resources/, build_settings.json\n"
      "  --data DIR       the writable data folder (created when missing)\n"
      "  --settings FILE  the stored settings (default: DIR.settings.json beside the data folder)\n"
      "  --frames N       exit 0 after N frames\n"
      "  --fast           frames run back to back, each 1/60 s of game time (N frames: N/60 s)\n"
      "  --input FILE     replay timed events, one JSON object per line (docs/run.md)\n"
      "  --device NAME    a built-in device profile or the path of a profile file (default %s)\n"
      "  --snapshot FILE  when the run ends, draw the UI as it stands into that PNG (750 x 1500)\n"
      "  --audio-out FILE write the sound mix, from its first sound on, to that WAV file (48 kHz stereo)\n"
      "  --audio-device NAME  play the mix on the sound device (\"default\", or part of a device's name)\n"
      "  --watch DIR      load the game's plain .lua scripts from DIR first and reload them as they are saved\n"
      "  --inspect [PORT] serve the live inspector page on 127.0.0.1 (PORT, or a free one) and print its\n"
      "                   address with its token (docs/inspect.md)\n"
      "  --inspect-release  allow --inspect although the app's build settings say \"release\"\n",
      kUsage, engine::Device::kDefaultProfile);
}

// The options, or nothing after printing why not.
std::optional<RunOptions> ParseOptions(const Args& args) {
  RunOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Flags without a value are dealt with first and skip the value handling below.
    if (flag == "--fast" || flag == "--inspect-release") {
      (flag == "--fast" ? options.fast : options.inspectRelease) = true;
      continue;
    }
    if (flag == "--inspect") {
      options.inspectPort = 0;
      // The port is optional, so the next argument counts as one only if it is not empty and does
      // not start with '-'. "--inspect 8080" takes 8080, while "--inspect --fast" keeps port 0 and
      // leaves --fast for the next round.
      if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
        const std::string& value = args[++i];
        char* end = nullptr;
        long port = std::strtol(value.c_str(), &end, 10);
        // A character left after the digits refuses the whole text, so "80x" fails instead of
        // meaning 80.
        if (*end != '\0' || port < 1 || port > 65535) {
          std::fprintf(stderr, "sprout run: --inspect takes a port from 1 to 65535, not '%s'\n", value.c_str());
          return std::nullopt;
        }
        options.inspectPort = int(port);
      }
      continue;
    }
    // Picks the field a text option writes to. Null means either --frames, which needs a number
    // and is handled at the end, or an unknown option. If an option is repeated, the last value
    // wins.
    std::string* target = flag == "--app"        ? &options.app
                          : flag == "--data"     ? &options.data
                          : flag == "--settings" ? &options.settings
                          : flag == "--input"    ? &options.input
                          : flag == "--device"   ? &options.device
                          : flag == "--snapshot" ? &options.snapshot
                          : flag == "--audio-out" ? &options.audioOut
                          : flag == "--audio-device" ? &options.audioDevice
                          : flag == "--watch"    ? &options.watch
                                                 : nullptr;
    bool takesValue = target || flag == "--frames";
    if (!takesValue) {
      std::fprintf(stderr, "sprout run: unknown option '%s'\nusage: %s\n", flag.c_str(), kUsage);
      return std::nullopt;
    }
    if (i + 1 >= args.size()) {
      std::fprintf(stderr, "sprout run: %s needs a value\n", flag.c_str());
      return std::nullopt;
    }
    // Taken as it stands, even when it starts with '-', unlike the optional port of --inspect.
    const std::string& value = args[++i];
    if (target) {
      *target = value;
      continue;
    }
    char* end = nullptr;
    long long frames = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || frames < 1) {
      std::fprintf(stderr, "sprout run: --frames needs a whole number from 1, not '%s'\n", value.c_str());
      return std::nullopt;
    }
    options.frames = frames;
  }
  if (options.app.empty() || options.data.empty()) {
    std::fprintf(stderr, "sprout run: --app and --data are required\nusage: %s\n", kUsage);
    return std::nullopt;
  }
  return options;
}

// "" when the folder is an app package this client can read.
std::string CheckAppPackage(const std::string& app) {
  std::error_code ec;
  if (!fs::is_directory(app, ec)) return "no app package folder at " + app;
  // Opening the folder is the real test here: a folder can exist and still refuse to be listed.
  // The error_code overload returns the reason instead of throwing.
  fs::directory_iterator probe(app, ec);
  if (ec) return "the app package at " + app + " cannot be read: " + ec.message();
  if (!fs::is_directory(fs::path(app) / "StreamingAssets", ec))
    return app + " is not an app package (it has no StreamingAssets/ folder)";
  return "";
}

// Absolute, without a trailing "/": the engine keeps its folders that way.
std::string FolderPath(const std::string& folder) {
  fs::path path = fs::absolute(folder).lexically_normal();
  // A path ending in "/" has an empty filename, so "/srv/data/" is cut to "/srv/data". The root
  // "/" has no relative part and is left alone.
  if (path.filename().empty() && path.has_relative_path()) path = path.parent_path();
  return path.string();
}

}  // namespace

int RunCommand(const Args& args) {
  // Looked for before anything is parsed, so help is shown even when other options are wrong or
  // missing.
  for (const auto& arg : args)
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
  auto options = ParseOptions(args);
  if (!options) return 2;

  // From here on, a problem with a folder, the build settings or an output ends with 1, and a
  // problem with an option's value ends with 2.
  if (std::string problem = CheckAppPackage(options->app); !problem.empty()) {
    std::fprintf(stderr, "sprout run: %s\n", problem.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(options->data, ec);
  // The folder itself is tested, not the error of the creation, so one that already exists passes
  // and a plain file of that name does not.
  if (!fs::is_directory(options->data, ec)) {
    std::fprintf(stderr, "sprout run: the data folder %s cannot be created\n", options->data.c_str());
    return 1;
  }
  std::string error;
  auto buildSettings = BuildSettings::Load((fs::path(options->app) / BuildSettings::kFileName).string(), error);
  if (!buildSettings) {
    std::fprintf(stderr, "sprout run: %s\n", error.c_str());
    return 1;
  }
  // Takes a profile name or a file path. The option starts as the default profile, so this runs
  // without --device too.
  if (!engine::Device::Instance().Use(options->device, error)) {
    std::fprintf(stderr, "sprout run: %s\n", error.c_str());
    return 2;
  }
  if (!options->watch.empty() && !fs::is_directory(options->watch, ec)) {
    std::fprintf(stderr, "sprout run: --watch needs a folder of scripts; there is none at %s\n", options->watch.c_str());
    return 2;
  }
  InputReplay replay;
  // Only loaded here, so a bad file stops the command before the engine is set up; the events are
  // attached just before the scene is built.
  if (!options->input.empty() && !replay.LoadFile(options->input, error)) {
    std::fprintf(stderr, "sprout run: %s\n", error.c_str());
    return 2;
  }

  // Build settings hold seconds, possibly fractions: 1.5 becomes 1500 ms. The low-speed time is
  // rounded to whole seconds and raised to at least 1, so 0.3 becomes 1 and not 0.
  auto toMilliseconds = [](double seconds) { return std::chrono::milliseconds(std::llround(seconds * 1000)); };
  engine::WebRequests::SetTimeouts(
      {toMilliseconds(buildSettings->request_connect_timeout),
       toMilliseconds(buildSettings->request_stall_timeout),
       buildSettings->low_speed_bytes,
       std::chrono::seconds(std::max<long long>(
           1, std::llround(buildSettings->low_speed_seconds)))});
  auto& mixer = engine::AudioMixer::Instance();
  // The file wins when both audio options are given; the device is then not opened by this code.
  if (!options->audioOut.empty()) {
    auto wav = engine::WavFileOutput::Open(options->audioOut, engine::AudioMixer::kRate, &error,
                                           engine::WavFileOutput::Start::AtFirstSound);
    if (!wav) {
      std::fprintf(stderr, "sprout run: %s\n", error.c_str());
      return 1;
    }
    mixer.UseOutput(std::move(wav));
  } else if (!options->audioDevice.empty()) {
    mixer.UseDevice(options->audioDevice);
  }

  // Reads the release setting from the local copy, so it has to come before that copy is moved
  // away below.
  if (options->inspectPort >= 0 && buildSettings->release && !options->inspectRelease) {
    std::fprintf(stderr,
                 "sprout run: --inspect is refused for a release build (build settings: \"release\": \"true\"); "
                 "add --inspect-release to allow it\n");
    return 2;
  }
  // After this move the local buildSettings must not be read; use BuildSettings::Current().
  BuildSettings::Use(std::move(*buildSettings));
  if (BuildSettings::Current().content_public_key.empty()) {
    engine::LogWarning("content is not signed: without \"content_public_key\" downloaded lists are taken as they come");
  }
  const std::string data = FolderPath(options->data);
  // Depends on FolderPath removing the trailing "/": "/srv/data" gives "/srv/data.settings.json"
  // beside the folder, whereas "/srv/data/" would give a file inside it.
  const std::string settingsFile = options->settings.empty() ? data + ".settings.json" : options->settings;
  engine::AppPaths::Set(FolderPath(options->app), data, settingsFile);
  engine::Settings::Instance().Load(settingsFile);
  // Must run on the thread that goes on to call loop.Run below.
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  LuaManager::InstallAsLuaHost();
  ScriptReloader::SetWatchFolder(options->watch);

  auto& loop = engine::Loop::Instance();
  loop.SetUncapped(options->fast);
  // Game time by frames, not by the clock: a fast run is deterministic; network I/O stays real time.
  if (options->fast) loop.SetFixedFrameTime(1.0f / 60.0f);
  // Declared out here so that the inspector lives through the whole loop; without --inspect it
  // stays null.
  std::unique_ptr<inspect::Inspector> inspector;
  if (options->inspectPort >= 0) {
    inspector = inspect::Inspector::Start({.port = options->inspectPort}, error);
    if (!inspector) {
      std::fprintf(stderr, "sprout run: inspector: %s\n", error.c_str());
      return 1;
    }
    std::printf("sprout run: inspector at %s\n", inspector->Url().c_str());
    // When stdout is a pipe or a file it is buffered, so without the flush a program waiting for
    // the address might not see it until much later.
    std::fflush(stdout);
  }
  // Attached before the scene exists and the loop starts, so the replay is in place from the first
  // frame.
  replay.Attach();
  BuildFirstScene();
  LoadingProgressLine::Attach();
  bool snapshotFailed = false;
  // The callback hands the snapshot's result out through snapshotFailed, which is captured by
  // reference and decides the exit code. Without --snapshot it does nothing and the flag stays
  // false.
  int64_t frames = loop.Run(options->frames, [&] {
    if (!options->snapshot.empty()) snapshotFailed = !TakeUiSnapshot(options->snapshot);
  });
  LoadingProgressLine::Detach();
  // Ends the inspector now instead of at the end of the function, before the replay is detached
  // and the sound output is closed.
  inspector.reset();
  replay.Detach();
  mixer.CloseOutput();
  // Tells a run that was asked to quit from one that ended otherwise, such as at the frame limit.
  // With --fast, 600 frames are about 10 s of game time, however long they really took.
  std::printf("sprout run: %s after %lld frames (%.3f s of game time)\n", loop.QuitRequested() ? "quit" : "stopped",
              static_cast<long long>(frames), engine::Time::unscaledTime.load());
  return snapshotFailed ? 1 : 0;
}

}  // namespace sprout::app
