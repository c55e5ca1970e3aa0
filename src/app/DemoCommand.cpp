// `sprout demo`: publishes the example game, serves it on loopback and runs the client through a
// first start with an update and a second start that finds nothing new, then prints a summary.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>

#include "app/Commands.h"
#include "app/demo/ClientProcess.h"
#include "app/demo/DemoContent.h"
#include "app/demo/DemoSounds.h"
#include "app/serve/ContentServer.h"
#include "app/serve/GameServer.h"
#include "app/serve/HttpServer.h"
#include "app/serve/MakerService.h"
#include "core/BuildSettings.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/publish/Publisher.h"

#ifndef SPROUT_SOURCE_DIR
// Used when the build passes no source path: the default example folder then becomes
// ./examples/demo, relative to the current folder.
#define SPROUT_SOURCE_DIR "."
#endif

namespace sprout::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: sprout demo [--work DIR] [--example DIR] [--watch DIR] [--inspect]\n"
    "\n"
    "Publishes the example game (three versions: 1.0.0 packaged in the app, 1.0.1 as a hot-fix\n"
    "zip, 1.0.2 as changed files), serves it on 127.0.0.1 (maker's service, content server,\n"
    "game server) and runs the client twice: a first start that accepts the agreement, updates\n"
    "to 1.0.2, hands over, fetches a zip bundle in the background and reads a file from it, and\n"
    "plays a protobuf exchange with the game server; then a second start that finds nothing to\n"
    "download and draws gameplay.png and widgets.png.\n"
    "\n"
    "  --work DIR      where the published tree, app package and data folder go (kept);\n"
    "                  default: a new folder under the system temp folder\n"
    "  --example DIR   the example game (default: examples/demo of the source tree)\n"
    "  --watch DIR     both starts load the game's plain .lua scripts from DIR first and reload\n"
    "                  them as they are saved (see docs/reload.md)\n"
    "  --inspect       run the second start with the live inspector and print the page's address\n"
    "                  (docs/inspect.md); the page lives as long as that start\n";

// Button of the agreement screen a player presses to accept.
constexpr const char* kAgreeButton = "GameRoot/UIRoot/TipsLayer/Layers/AgreeLayer/Box/OkBtn";
// Made by the game's gameplay screen once its monsters have chased the hero for a while.
constexpr const char* kGameplayMarker = "GameRoot/UIRoot/PopupLayer/Layers/GameplayLayer/Settled";

// The request handlers capture this struct by reference, so it must stay at one address while the
// servers run. Members are destroyed in reverse order, which takes down each HttpServer before the
// service its handler calls. The three addresses are filled in by StartServers; contentBase ends
// in a slash, makerBase does not.
struct Servers {
  std::unique_ptr<serve::ContentServer> content;
  std::unique_ptr<serve::HttpServer> contentHttp;
  std::unique_ptr<serve::MakerService> maker;
  std::unique_ptr<serve::HttpServer> makerHttp;
  serve::GameServer game;
  std::string contentBase, makerBase, gameUrl;
};

std::string Url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// Starts the servers in the order their addresses are needed: the maker's application information
// contains the content address, so that service comes last. Port 0 asks for a free port and Start
// returns the one bound; a result of 0 is a failure and is thrown with the server's reason.
void StartServers(Servers& s, const fs::path& serverRoot, const std::string& serverVersion, const std::string& signKey) {
  std::string error;
  int gamePort = s.game.Start("127.0.0.1", 0, &error);
  if (!gamePort) throw std::runtime_error("game server: " + error);
  s.gameUrl = "ws://127.0.0.1:" + std::to_string(gamePort) + "/";

  s.content = std::make_unique<serve::ContentServer>(serverRoot.string());
  s.contentHttp = std::make_unique<serve::HttpServer>([&s](const serve::HttpRequest& r) { return s.content->Handle(r); });
  int contentPort = s.contentHttp->Start("127.0.0.1", 0, &error);
  if (!contentPort) throw std::runtime_error("content server: " + error);
  s.contentBase = Url(contentPort) + "/";

  // The maker's port is known only once bound, and the reply names its own report address:
  // bind first, then answer with a service that knows it.
  s.makerHttp = std::make_unique<serve::HttpServer>([&s](const serve::HttpRequest& r) {
    // Until s.maker is assigned at the end of StartServers a request gets 503 instead of reaching
    // a null pointer. RunDemo launches the client only after StartServers has returned.
    return s.maker ? s.maker->Handle(r) : serve::HttpResponse{503, {}, "starting", -1, false};
  });
  int makerPort = s.makerHttp->Start("127.0.0.1", 0, &error);
  if (!makerPort) throw std::runtime_error("maker's service: " + error);
  s.makerBase = Url(makerPort);
  serve::MakerService::Config config;
  config.signKey = signKey;
  config.appInfo = serve::MakerService::DefaultAppInfo(s.contentBase, serverVersion, s.makerBase);
  config.documents["first"] = {"User agreement", "Play nicely. This is the demo's user agreement."};
  config.documents["second"] = {"Privacy policy", "The demo keeps nothing about you."};
  s.maker = std::make_unique<serve::MakerService>(config);
}

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The example's app package, pointed at the local maker's service, with the update check on.
void PrepareApp(const fs::path& example, const fs::path& app, const std::string& makerBase,
                const std::string& contentPublicKey) {
  // A recursive copy without an overwrite option fails on files that already exist, so the target
  // has to be removed first.
  fs::remove_all(app);
  fs::copy(example / "app", app, fs::copy_options::recursive);
  nlohmann::json settings = nlohmann::json::object();
  std::ifstream in(app / "build_settings.json");
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object. A
  // missing, broken or non-object file therefore ends as an empty object holding just the two keys
  // set below, while a valid file keeps its other settings.
  if (in) settings = nlohmann::json::parse(in, nullptr, false);
  if (!settings.is_object()) settings = nlohmann::json::object();
  settings["service_base"] = makerBase;
  settings["content_public_key"] = contentPublicKey;
  WriteFile(app / "build_settings.json", settings.dump(2));
  WriteFile(app / "Resources/Config/app_config.txt", R"(["LocalServer", "1.0.0", "True", "None", "True"])");
  WriteDemoSounds(app / "Resources");
}

// Requests of one run: files by path, without the lists every start reads.
struct Fetched {
  int files = 0;
  int zips = 0;
  int bundles = 0;  // zip bundles, fetched in the background after the hand-over
  int patches = 0;  // files rebuilt from a patch rather than fetched whole (counted in files too)
};

// Subtracts two snapshots of the content server's request counts to get what one run asked for. A
// path at 2 before and 3 after adds 1; a path new in the second snapshot adds its full count.
// Repeated requests for one path are counted separately.
Fetched Between(const std::map<std::string, int>& before, const std::map<std::string, int>& after) {
  Fetched f;
  for (const auto& [path, count] : after) {
    int n = count - (before.count(path) ? before.at(path) : 0);
    // These lists would give the second start a non-zero file count, and the nothingNew check in
    // RunDemo would fail although no content was fetched.
    if (n <= 0 || path.ends_with("/server-version.bytes") || path.ends_with("/zipbundle-list.bytes") ||
        path.ends_with(ContentSignature::kSuffix) || path.ends_with("/delta-list.bytes"))
      continue;
    if (path.ends_with("/zipbundle-version.bytes")) continue;
    // A path lands in exactly one of bundles, zips and files. Patches are counted on top: one
    // request under /delta/ outside the two zip folders adds 1 to files and 1 to patches.
    if (path.find("/ZipBundle/") != std::string::npos) f.bundles += n;
    else if (path.find("/ZipHotFix/") != std::string::npos) f.zips += n;
    else f.files += n;
    if (path.find("/delta/") != std::string::npos) f.patches += n;
  }
  return f;
}

// Does not throw on a missing or malformed summary but returns an empty object. Text and Number
// then give their placeholders, and Report fails the run on the version comparison.
nlohmann::json ReadSummary(const fs::path& data) {
  std::ifstream in(data / "demo-summary.json");
  if (!in) return nlohmann::json::object();
  auto j = nlohmann::json::parse(in, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

// Joins three views of one start: how the process ended, what the content server saw, and what the
// run itself wrote into its data folder.
struct RunReport {
  ClientProcess::Outcome outcome;
  Fetched fetched;
  uint64_t bytes = 0;
  nlohmann::json summary;
};

// Prints the inspector's address line as soon as the client writes it to its log.
class InspectorAddressWatch {
 public:
  // The lambda copies the path, because the constructor's parameter is gone while the thread is
  // still reading the log.
  explicit InspectorAddressWatch(fs::path log) : thread_([this, log] { Watch(log); }) {}
  // The flag ends a watch whose line never appeared. The join then waits for at most the current
  // pass over the log and one 50 ms sleep.
  ~InspectorAddressWatch() {
    done_ = true;
    thread_.join();
  }

 private:
  void Watch(const fs::path& log) {
    constexpr std::string_view kLine = "sprout run: inspector at ";
    while (!done_) {
      // Each round opens the log again and reads it from the top, so a log that does not exist yet
      // is simply a round without lines.
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);)
        if (line.starts_with(kLine)) {
          std::printf("demo: inspector page %s\n", line.substr(kLine.size()).c_str());
          // Redirected output is normally buffered in blocks; without the flush the address could
          // appear only after the page is gone.
          std::fflush(stdout);
          return;
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Declared before thread_ so that it is initialised before the thread starts to read it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Runs the client once and measures it by the change in the content server's counters. Both starts
// share the app package, data folder and settings file under work, so the second continues from
// what the first left behind. Empty paths and a false inspect add no option to the command line.
RunReport RunClient(Servers& servers, const fs::path& work, const fs::path& watch, const std::string& name,
                    const fs::path& input, const fs::path& snapshot = {}, const fs::path& audioOut = {},
                    bool inspect = false) {
  fs::path data = work / "data";
  // A start that ends before writing its summary must not be judged by the one from the run
  // before.
  fs::remove(data / "demo-summary.json");
  auto before = servers.content->Requests();
  uint64_t bytesBefore = servers.content->BytesServed();
  std::printf("demo: %s (log: %s)\n", name.c_str(), (work / (name + ".log")).c_str());
  std::fflush(stdout);
  RunReport report;
  std::vector<std::string> args{"--app", (work / "app").string(), "--data", data.string(), "--settings",
                                 (work / "settings.json").string(), "--fast", "--input", input.string()};
  if (inspect) args.push_back("--inspect");
  if (!snapshot.empty()) args.insert(args.end(), {"--snapshot", snapshot.string()});
  if (!audioOut.empty()) args.insert(args.end(), {"--audio-out", audioOut.string()});
  if (!watch.empty()) args.insert(args.end(), {"--watch", watch.string()});
  {
    // The watcher owns a thread and an atomic and cannot be moved, so emplace builds it in place,
    // and only when inspecting. The block's end joins it before the results are gathered.
    std::optional<InspectorAddressWatch> addressWatch;
    if (inspect) addressWatch.emplace(work / (name + ".log"));
    report.outcome = ClientProcess::Run(args, (work / (name + ".log")).string(), 120);
  }
  report.fetched = Between(before, servers.content->Requests());
  report.bytes = servers.content->BytesServed() - bytesBefore;
  report.summary = ReadSummary(data);
  return report;
}

// The contains test has to come first, since indexing a const JSON object with a missing key is
// undefined. A missing field or one of another type prints as "?", which stays distinct from an
// empty string in the summary.
std::string Text(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "?";
}
// -1 marks an absent count, as 0 messages is a possible real value.
int Number(const nlohmann::json& j, const char* key) {
  return j.contains(key) && j[key].is_number_integer() ? j[key].get<int>() : -1;
}

// Prints all the figures of a start but judges three things: exit code 0, the expected content
// version, and a game-server exchange that ended as "closed". RunDemo checks the download counts
// and other results itself.
bool Report(const char* title, const RunReport& r, const std::string& expectedVersion) {
  bool ok = r.outcome.exitCode == 0 && Text(r.summary, "content_version") == expectedVersion &&
            Text(r.summary, "reason") == "closed";
  std::printf(
      "  %-13s exit %d after %.1f s; content %s (\"%s\"); fetched %d hot-fix zip(s), %d file(s) (%d as patches), "
      "%llu bytes\n",
      title, r.outcome.exitCode, r.outcome.seconds, Text(r.summary, "content_version").c_str(),
      Text(r.summary, "banner").c_str(), r.fetched.zips, r.fetched.files, r.fetched.patches,
      static_cast<unsigned long long>(r.bytes));
  std::printf("  %-13s game server: %d sent, %d received, ended: %s; bundle text: \"%s\"; motd: \"%s\"\n", "",
              Number(r.summary, "messages_sent"), Number(r.summary, "messages_received"),
              Text(r.summary, "reason").c_str(), Text(r.summary, "bundle_text").c_str(), Text(r.summary, "motd").c_str());
  std::printf("  %-13s background zip bundle: %s, %d fetched; its note: \"%s\"\n", "",
              Text(r.summary, "background").c_str(), r.fetched.bundles, Text(r.summary, "background_text").c_str());
  std::printf("  %-13s gameplay: %s\n", "", Text(r.summary, "gameplay").c_str());
  std::printf("  %-13s music: %s\n", "", Text(r.summary, "music").c_str());
  return ok;
}

}  // namespace

// Goes from options to a clean work folder, running servers, the app package, published versions
// and two client starts, then judges the results. Returns 0 when all checks hold, 1 when a check
// fails or a step throws, and 2 for wrong usage.
int RunDemo(const Args& args) {
  fs::path example = fs::path(SPROUT_SOURCE_DIR) / "examples" / "demo";
  fs::path work, watch;
  bool inspect = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // False for the last argument, so a trailing `--work` without a folder falls through to the
    // usage text instead of reading past the end.
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--help" || args[i] == "-h") return std::printf("%s", kUsage), 0;
    if (args[i] == "--work" && hasValue) work = args[++i];
    else if (args[i] == "--example" && hasValue) example = args[++i];
    else if (args[i] == "--watch" && hasValue) watch = fs::absolute(args[++i]);
    else if (args[i] == "--inspect") inspect = true;
    else return std::fprintf(stderr, "%s", kUsage), 2;
  }
  // The error_code overload keeps is_directory from throwing here, outside the try block.
  if (std::error_code ec; !watch.empty() && !fs::is_directory(watch, ec))
    return std::fprintf(stderr, "sprout demo: --watch needs a folder of scripts; there is none at %s\n", watch.c_str()), 2;
  try {
    if (work.empty()) {
      std::string pattern = (fs::temp_directory_path() / "sprout-demo-XXXXXX").string();
      // mkdtemp replaces the X characters in place, so pattern holds the name of the created
      // folder afterwards.
      if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a work folder");
      work = pattern;
    }
    fs::create_directories(work);
    // Old content and settings in a reused --work folder would keep the first start from being a
    // real first start, and the check that it fetched an update could fail. Just these entries and
    // settings.json are cleared; other files in the folder stay.
    for (const char* stale : {"server", "app", "data", "content"}) fs::remove_all(work / stale);
    fs::remove(work / "settings.json");
    std::printf("demo: work folder %s\n", work.c_str());

    std::string error;
    // Read from the example because work/app does not exist yet. The maker's service gets the same
    // request_sign_key that the copied package will carry.
    auto settings = BuildSettings::Load((example / "app" / BuildSettings::kFileName).string(), error);
    if (!settings) throw std::runtime_error("example build settings: " + error);
    Servers servers;
    // Servers start before anything is published, because the app package and the game content are
    // built with addresses known only once the ports are bound. The served folder, work/server, is
    // filled by the publishing loop below.
    StartServers(servers, work / "server", "1.0.2", settings->request_sign_key);
    std::printf("demo: maker's service %s, content server %s, game server %s\n", servers.makerBase.c_str(),
                servers.contentBase.c_str(), servers.gameUrl.c_str());
    // A fresh key pair per run: the app trusts only content this run signed.
    const auto signingKey = ContentSignature::GenerateKeyPair();
    // Must come before the publishing loop: the loop reads the script cipher from work/app and
    // hands that folder to the publisher for the first version, and PrepareApp would delete
    // whatever was put there earlier.
    PrepareApp(example, work / "app", servers.makerBase, signingKey.publicKey);

    auto versions = DemoContent::Build(example, work, servers.gameUrl);
    // Empty only on the first pass, which makes that version the packaged one. For the three
    // versions, 1.0.0 has no base and gets the app folder, 1.0.1 builds on 1.0.0 as a hot-fix, and
    // 1.0.2 builds on 1.0.1 with patches against it.
    std::optional<std::string> previous;
    for (const auto& v : versions) {
      PublishOptions options;
      options.contentFolder = v.folder.string();
      options.version = v.version;
      options.outputFolder = (work / "server").string();
      options.baseVersion = previous;
      options.hotfix = v.version == "1.0.1";
      if (v.version == "1.0.2" && previous) options.deltaBases = {*previous};
      // The newest version also ships a zip bundle for the background downloader.
      if (v.version == versions.back().version && fs::is_directory(v.folder / "ab/extra"))
        options.bundles.push_back({"extra", "ab/extra", 0});
      if (!previous) options.appFolder = (work / "app").string();
      // Taken from the package the client will run, so the scripts are published with the key and
      // IV that package holds.
      Publisher::ReadScriptCipher((work / "app").string(), options.scriptKey, options.scriptIv);
      options.signingKeyPem = signingKey.privateKeyPem;
      PublishSummary published = Publisher::Run(options);
      std::printf("demo: published %s: %zu files, %zu scripts, %zu zips, %llu bytes, %zu lists signed\n",
                  v.version.c_str(), published.files, published.scripts, published.zips,
                  static_cast<unsigned long long>(published.bytes), published.signatures);
      if (!options.deltaBases.empty())
        std::printf("demo: %s deltas against %s: %zu patches save %llu bytes\n", v.version.c_str(),
                    options.deltaBases.front().c_str(), published.deltas,
                    static_cast<unsigned long long>(published.deltaBytesSaved));
      previous = v.version;
    }

    fs::path input = work / "first-start.input";
    // The click is addressed by node path, so renaming a node on the way to the button in the
    // example's agreement screen needs the same change in kAgreeButton.
    WriteFile(input, std::string("# accept the privacy agreement as soon as it shows\n") +
                         R"({"frame": 1, "kind": "click", "path": ")" + kAgreeButton + R"(", "wait_seconds": 60})" + "\n");
    fs::path quiet = work / "second-start.input";
    fs::path gameplay = work / "gameplay.png";
    // The file's existence later counts as proof that the second start drew it, so a picture from
    // an earlier demo in the same folder has to go. The same holds for widgets.png below.
    fs::remove(gameplay);
    WriteFile(quiet, std::string("# nothing to press: the agreement is stored; the gameplay screen is drawn once its\n") +
                         "# chase has run (its marker node shows up)\n" + R"({"frame": 1, "kind": "snapshot", "path": ")" +
                         kGameplayMarker + R"(", "wait_seconds": 120, "file": ")" + gameplay.string() + "\"}\n");

    auto started = std::chrono::steady_clock::now();
    // RunClient returns after the client has ended. The two starts must not overlap, since they
    // share a data folder and are told apart only by the server's counters before and after each.
    // Sound is recorded from this start; the screen snapshot and the inspector belong to the
    // second.
    RunReport first = RunClient(servers, work, watch, "first-start", input, {}, work / "audio.wav");
    fs::path widgets = work / "widgets.png";
    fs::remove(widgets);
    RunReport second = RunClient(servers, work, watch, "second-start", quiet, widgets, {}, inspect);
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf("\nsprout demo: installed 1.0.0 (packaged), server 1.0.2\n");
    bool ok = Report("first start", first, "1.0.2");
    // Report stands before `&& ok` so that the second start's figures are printed even when the
    // first one failed.
    ok = Report("second start", second, "1.0.2") && ok;
    bool nothingNew = second.fetched.files == 0 && second.fetched.zips == 0 && second.fetched.bundles == 0;
    // Expects the whole route from 1.0.0: the 1.0.1 zip, then changed files for 1.0.2 with at
    // least one as a patch. A patch counts as a file too, so files 1 and patches 1 is enough.
    bool updated = first.fetched.zips >= 1 && first.fetched.files >= 1 && first.fetched.patches >= 1;
    // The first start must request the zip bundle exactly once, and the second must report it as
    // already unpacked and read the same note. The last condition rules out two starts that agree
    // only on "not loaded".
    bool background = first.fetched.bundles == 1 && Text(first.summary, "background") == "fetched" &&
                      Text(second.summary, "background") == "already unpacked" &&
                      Text(second.summary, "background_text") == Text(first.summary, "background_text") &&
                      Text(first.summary, "background_text") != "not loaded";
    std::printf("  reports       %zu exception report(s) received by the maker's service\n",
                servers.maker->Reports().size());
    auto mix = ReadDemoMix(work / "audio.wav");
    std::printf("  audio         %s: %.1f s of 48 kHz stereo from the first start, peak %.2f\n",
                (work / "audio.wav").c_str(), mix.seconds, mix.peak);
    std::printf("  total         %.1f s for both starts\n", total);
    // The picture alone is not enough: the summary must contain this phrase, so the check depends
    // on the wording the example game reports.
    bool played = fs::exists(gameplay) && Text(second.summary, "gameplay").find("monsters closed in") != std::string::npos;
    std::printf("  gameplay      %s %s (a skeletal hero with a swapped weapon, 10 000 monsters chasing it)\n",
                gameplay.c_str(), fs::exists(gameplay) ? "written" : "MISSING");
    bool drawn = fs::exists(widgets);
    std::printf("  widgets       %s %s (the game's last screen: list, outlined title, chart)\n", widgets.c_str(),
                drawn ? "written" : "MISSING");
    ok = ok && drawn;
    // A peak of 0.01 or less counts as silence, so a recording without audible sound fails the
    // demo even when all else went well.
    ok = ok && nothingNew && updated && background && played && mix.peak > 0.01;
    std::printf("sprout demo: %s\n", ok ? "OK" : "FAILED (see the logs in the work folder)");
    // The HTTP servers are stopped while the content and maker services still exist, because their
    // handlers call into them.
    servers.contentHttp->Stop();
    servers.makerHttp->Stop();
    servers.game.Stop();
    return ok ? 0 : 1;
  } catch (const std::exception& e) {
    // A failure in any step above ends here with its message. The work folder is left as it is, so
    // the logs and partial results remain.
    std::fprintf(stderr, "sprout demo: %s\n", e.what());
    return 1;
  }
}

}  // namespace sprout::app
