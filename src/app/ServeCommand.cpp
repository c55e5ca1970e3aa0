// `sprout serve`: local servers on loopback for play and tests. Each kind of server is one entry
// of kServers; the command parses the options, starts every server whose entry asks to run,
// prints where each listens and serves until it is interrupted.
#include <signal.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/Commands.h"
#include "app/serve/ContentServer.h"
#include "app/serve/GameServer.h"
#include "app/serve/HttpServer.h"
#include "app/serve/MakerService.h"
#include "core/BuildSettings.h"

namespace sprout::app {
namespace {

using Options = std::map<std::string, std::string>;  // "--name" -> value

// A started server, or with a null server the sign that starting failed.
struct Running {
  std::string url;
  // shared_ptr<void> lets servers of different types share one list, and each is still destroyed
  // as its real type.
  std::shared_ptr<void> server;  // kept alive until the command ends
};

// start has three outcomes that RunServe tells apart: nullopt when the options do not ask for this
// server, a Running with a null server when it failed and *error says why, and a filled Running
// once it listens.
struct ServerKind {
  const char* name;
  const char* help;
  // Starts the server when the options ask for it: nothing when not asked, an error text on failure.
  std::function<std::optional<Running>(const Options&, std::string* error)> start;
};

// 0, the result for a missing option, lets the server pick a free port. stoi needs no check here
// because ParseOptions has already refused a "-port" value that is not all digits or is above
// 65535.
int PortOption(const Options& options, const std::string& name) {
  auto it = options.find(name);
  return it == options.end() ? 0 : std::stoi(it->second);
}

std::string HostForUrl(const std::string& bind) { return bind.find(':') != std::string::npos ? "[" + bind + "]" : bind; }

// Has no "not asked" case, so this server runs with every `sprout serve`. The URL uses the port
// Start returned, which differs from the requested one when that was 0.
std::optional<Running> StartGameServer(const Options& options, std::string* error) {
  auto server = std::make_shared<serve::GameServer>();
  // at() cannot throw here, since ParseOptions puts a default "--bind" into the map.
  const std::string& bind = options.at("--bind");
  int port = server->Start(bind, PortOption(options, "--game-port"), error);
  if (port == 0) return Running{};
  return Running{"ws://" + HostForUrl(bind) + ":" + std::to_string(port) + "/", server};
}

bool Has(const Options& options, const std::string& name) { return options.count(name) != 0; }

std::string Option(const Options& options, const std::string& name, const std::string& fallback = "") {
  auto it = options.find(name);
  return it == options.end() ? fallback : it->second;
}

// An HTTP server together with what it serves.
template <typename Service>
struct HttpHolder {
  // Declared ahead of http, so it is built first and destroyed last: the service outlives the HTTP
  // server that calls it.
  std::shared_ptr<Service> service;
  serve::HttpServer http;
  // Without a handler, requests go straight to the service's Handle. A given handler replaces that
  // call entirely and has to reach the service itself, as the one from Logged does.
  explicit HttpHolder(std::shared_ptr<Service> s, serve::HttpServer::Handler handler = nullptr)
      : service(s), http(handler ? std::move(handler) : [s](const serve::HttpRequest& r) { return s->Handle(r); }) {}
};

// Appends "METHOD path status" per request, for tests that check what a client fetched.
serve::HttpServer::Handler Logged(std::shared_ptr<serve::ContentServer> content, const std::string& file) {
  // Held by shared_ptr because a mutex cannot be copied while a std::function may be. All copies
  // of the handler then use the same lock.
  auto lock = std::make_shared<std::mutex>();
  return [content, file, lock](const serve::HttpRequest& request) {
    serve::HttpResponse response = content->Handle(request);
    // Taken after Handle has finished, so requests are served in parallel and only the appending
    // waits its turn. Lines therefore follow the order in which requests finish, not the order
    // they arrived.
    std::lock_guard guard(*lock);
    // The stream is a temporary that closes at the end of this statement, so the line is in the
    // file before the response is returned. A test can read it as soon as its client has the
    // reply.
    std::ofstream(file, std::ios::app) << request.method << " " << request.path << " " << response.status << "\n";
    return response;
  };
}

// The content server's base, when this command runs one: the maker's reply points there by default.
std::string contentUrl;

std::optional<Running> StartContentServer(const Options& options, std::string* error) {
  if (!Has(options, "--content-root")) return std::nullopt;
  auto content = std::make_shared<serve::ContentServer>(Option(options, "--content-root"));
  // The rules are loaded before the server listens, so no request can slip through ahead of them.
  if (Has(options, "--faults") && !content->LoadFaults(Option(options, "--faults"), error)) return Running{};
  auto holder = std::make_shared<HttpHolder<serve::ContentServer>>(
      content, Has(options, "--request-log") ? Logged(content, Option(options, "--request-log")) : nullptr);
  const std::string& bind = options.at("--bind");
  int port = holder->http.Start(bind, PortOption(options, "--content-port"), error);
  if (port == 0) return Running{};
  // Known only once the port is, and stored for MakerConfig, which runs later and uses it as the
  // default source path.
  contentUrl = "http://" + HostForUrl(bind) + ":" + std::to_string(port) + "/";
  return Running{contentUrl, holder};
}

// The reply starts from every member the client reads; the config file's "app_info" members
// replace them (null removes one), then the single options.
std::optional<serve::MakerService::Config> MakerConfig(const Options& options, std::string* error) {
  serve::MakerService::Config config;
  // contentUrl is still empty when this command runs no content server, and the base is then empty
  // too unless --source-path gives one.
  std::string base = Option(options, "--source-path", contentUrl);
  config.appInfo = serve::MakerService::DefaultAppInfo(base, Option(options, "--version", "1.0.0"), "");
  config.documents["first"] = {"用户协议", "用户协议\n\n本地测试服务提供的用户协议。"};
  config.documents["second"] = {"隐私政策", "隐私政策\n\n本地测试服务提供的隐私政策。"};
  config.documents["third"] = {"儿童个人信息保护规则", "本地测试服务提供的儿童个人信息保护规则。"};
  std::string settingsError;
  // Without --app the build settings are looked for in the current folder. They are required,
  // because the request signing key comes from them, and a failed load stops the command.
  auto settings = BuildSettings::Load((std::filesystem::path(Option(options, "--app", ".")) / BuildSettings::kFileName).string(),
                                      settingsError);
  if (!settings) {
    *error = settingsError;
    return std::nullopt;
  }
  config.signKey = settings->request_sign_key;
  if (Has(options, "--maker-config")) {
    std::ifstream in(Option(options, "--maker-config"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off, so malformed text yields a discarded value that the
    // next test catches together with an unreadable file and JSON that is not an object.
    auto file = nlohmann::ordered_json::parse(text.str(), nullptr, false);
    if (!in || file.is_discarded() || !file.is_object()) {
      *error = "--maker-config " + Option(options, "--maker-config") + " is not a JSON object";
      return std::nullopt;
    }
    if (auto it = file.find("app_info"); it != file.end() && it->is_object())
      for (auto& [name, value] : it->items()) {
        if (value.is_null()) config.appInfo.erase(name);
        else config.appInfo[name] = value;
      }
    if (auto it = file.find("documents"); it != file.end() && it->is_object())
      for (auto& [step, doc] : it->items())
        config.documents[step] = {doc.value("title", ""), doc.value("text", "")};
    config.reportsFile = file.value("reports_file", "");
  }
  const std::pair<const char*, const char*> textOptions[] = {
      {"--version", "version_android"}, {"--apk-status", "apk_status"}, {"--source-path", "source_path"},
      {"--check-path", "check_path"},   {"--notice", "notice"}};
  // Applied after the config file, so an option on the command line wins over it. Has is tested
  // instead of using a fallback: without --version, a "version_android" from the file stays and is
  // not overwritten by "1.0.0".
  for (const auto& [option, member] : textOptions)
    if (Has(options, option)) config.appInfo[member] = Option(options, option);
  // Stored as a number, unlike the text members above, which is why it is not in that table.
  if (Has(options, "--policy")) config.appInfo["private_policy_display"] = std::atoi(Option(options, "--policy").c_str());
  if (Has(options, "--reports-file")) config.reportsFile = Option(options, "--reports-file");
  return config;
}

std::optional<Running> StartMakerService(const Options& options, std::string* error) {
  // Either option starts the service. The other maker options only shape its reply and start
  // nothing by themselves.
  if (!Has(options, "--maker-port") && !Has(options, "--maker-config")) return std::nullopt;
  auto config = MakerConfig(options, error);
  if (!config) return Running{};
  auto holder = std::make_shared<HttpHolder<serve::MakerService>>(std::make_shared<serve::MakerService>(std::move(*config)));
  const std::string& bind = options.at("--bind");
  int port = holder->http.Start(bind, PortOption(options, "--maker-port"), error);
  if (port == 0) return Running{};
  std::string url = "http://" + HostForUrl(bind) + ":" + std::to_string(port);
  // The service learns its own address only now, because the port may have been chosen by Start.
  // This URL has no trailing "/", unlike the content server's.
  holder->service->UseOwnBase(url);
  return Running{url, holder};
}

// The content server first: the maker's reply points at it.
const std::vector<ServerKind> kServers = {
    {"game", "--game-port N   the WebSocket game server (default: a free port)", StartGameServer},
    {"content",
     "--content-root DIR  static content (byte ranges) from DIR; --content-port N, --faults FILE (JSON rules:\n"
     "                   [{\"path\": \"/a/b\", \"fault\": \"500|reset|truncate|wrong-body|ignore-range\", \"times\": N}]),\n"
     "                   --request-log FILE (one \"METHOD path status\" line per request)",
     StartContentServer},
    {"maker",
     "--maker-port N  the maker's service (app information, agreement documents, reports); the request\n"
     "                   signing key from --app DIR's build settings; reply from --maker-config FILE and\n"
     "                   --version V, --apk-status S, --source-path URL, --check-path URL, --policy N,\n"
     "                   --notice TEXT, --reports-file FILE",
     StartMakerService},
};

void PrintHelp() {
  std::printf("usage: sprout serve [--bind ADDR] [--game-port N] [--content-root DIR ...] [--maker-port N ...]\n\nLocal servers on loopback, until interrupted.\n\n");
  std::printf("  --bind ADDR      the address every server binds (default 127.0.0.1)\n");
  for (const auto& kind : kServers) std::printf("  %s\n", kind.help);
}

// Reads strict "--name value" pairs, so there are no bare switches, and the last of a repeated
// name wins. Unknown names are stored without complaint and simply go unread, so a misspelt option
// has no effect.
bool ParseOptions(const Args& args, Options& options) {
  options["--bind"] = "127.0.0.1";
  for (size_t i = 0; i < args.size(); ++i) {
    // rfind with position 0 can only match at the start, which makes it a prefix test.
    if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size()) {
      std::fprintf(stderr, "sprout serve: unexpected '%s' (see sprout serve --help)\n", args[i].c_str());
      return false;
    }
    options[args[i]] = args[i + 1];
    ++i;
  }
  for (const auto& [name, value] : options) {
    // Goes by the name's ending, so a new "--x-port" option is covered without a change here. The
    // length test keeps size() - 5 from wrapping around on a short name.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, "-port") == 0 &&
        (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || std::stol(value) > 65535)) {
      std::fprintf(stderr, "sprout serve: %s needs a port number, not '%s'\n", name.c_str(), value.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int RunServe(const Args& args) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    PrintHelp();
    return 0;
  }
  Options options;
  if (!ParseOptions(args, options)) return 2;

  // Blocked before any server thread starts, so only the wait below takes these signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so blocking here covers the server
  // threads started below.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Owns the servers for the rest of the command. Leaving the function, also through the error
  // return below, drops these references.
  std::vector<Running> running;
  for (const auto& kind : kServers) {
    std::string error;
    auto started = kind.start(options, &error);
    if (!started) continue;
    // One failed server ends the command, including those already started, so a test does not go
    // on with half of what it asked for.
    if (!started->server) {
      std::fprintf(stderr, "sprout serve: %s server: %s\n", kind.name, error.c_str());
      return 1;
    }
    std::printf("sprout serve: %s %s\n", kind.name, started->url.c_str());
    running.push_back(std::move(*started));
  }
  // stdout is buffered in blocks when it is a pipe. Without the flush, a script waiting to read
  // the chosen ports would see nothing while the command sits in sigwait.
  std::fflush(stdout);
  int signal = 0;
  // Blocks until SIGINT or SIGTERM arrives. Both lead to a normal return with exit code 0.
  sigwait(&stopSignals, &signal);
  return 0;
}

}  // namespace sprout::app
