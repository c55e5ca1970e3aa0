// `sprout serve`: local servers on loopback for play and tests. Each kind of server is one entry
// of kServers; the command parses the options, starts every server whose entry asks to run,
// prints where each listens and serves until it is interrupted.
#include <signal.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/serve/GameServer.h"

namespace sprout::app {
namespace {

using Options = std::map<std::string, std::string>;  // "--name" -> value

struct Running {
  std::string url;
  std::shared_ptr<void> server;  // kept alive until the command ends
};

struct ServerKind {
  const char* name;
  const char* help;
  // Starts the server when the options ask for it: nothing when not asked, an error text on failure.
  std::function<std::optional<Running>(const Options&, std::string* error)> start;
};

int PortOption(const Options& options, const std::string& name) {
  auto it = options.find(name);
  return it == options.end() ? 0 : std::stoi(it->second);
}

std::string HostForUrl(const std::string& bind) { return bind.find(':') != std::string::npos ? "[" + bind + "]" : bind; }

std::optional<Running> StartGameServer(const Options& options, std::string* error) {
  auto server = std::make_shared<serve::GameServer>();
  const std::string& bind = options.at("--bind");
  int port = server->Start(bind, PortOption(options, "--game-port"), error);
  if (port == 0) return Running{};
  return Running{"ws://" + HostForUrl(bind) + ":" + std::to_string(port) + "/", server};
}

const std::vector<ServerKind> kServers = {
    {"game", "--game-port N   the WebSocket game server (default: a free port)", StartGameServer},
};

void PrintHelp() {
  std::printf("usage: sprout serve [--bind ADDR] [--game-port N]\n\nLocal servers on loopback, until interrupted.\n\n");
  std::printf("  --bind ADDR      the address every server binds (default 127.0.0.1)\n");
  for (const auto& kind : kServers) std::printf("  %s\n", kind.help);
}

bool ParseOptions(const Args& args, Options& options) {
  options["--bind"] = "127.0.0.1";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0 || i + 1 >= args.size()) {
      std::fprintf(stderr, "sprout serve: unexpected '%s' (see sprout serve --help)\n", args[i].c_str());
      return false;
    }
    options[args[i]] = args[i + 1];
    ++i;
  }
  for (const auto& [name, value] : options) {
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
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::vector<Running> running;
  for (const auto& kind : kServers) {
    std::string error;
    auto started = kind.start(options, &error);
    if (!started) continue;
    if (!started->server) {
      std::fprintf(stderr, "sprout serve: %s server: %s\n", kind.name, error.c_str());
      return 1;
    }
    std::printf("sprout serve: %s %s\n", kind.name, started->url.c_str());
    running.push_back(std::move(*started));
  }
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stopSignals, &signal);
  return 0;
}

}  // namespace sprout::app
