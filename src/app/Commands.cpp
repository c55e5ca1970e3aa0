/*
 * Maps the first word of the command line to a subcommand's entry point. One static table holds
 * each command's name, help texts and function; both the help printer and the dispatcher walk it,
 * so a row added there shows up in both. The chosen function's return value goes back to the
 * caller unchanged.
 */
#include "app/Commands.h"

#include <cstdio>
#include <cstring>

namespace sprout::app {

// Signatures must match Command::run; a definition with other parameters would be a separate
// overload and fail only at link time.
int RunCommand(const Args& args);  // RunCommand.cpp
int RunServe(const Args& args);  // ServeCommand.cpp
int RunBundle(const Args& args);  // BundleCommand.cpp
int RunPublish(const Args& args);  // PublishCommand.cpp
int RunDemo(const Args& args);  // DemoCommand.cpp
int RunKeygen(const Args& args);  // KeygenCommand.cpp

const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"run", "the client on an app package", "run --app DIR --data DIR [--frames N] [--fast] [--input FILE] ...", RunCommand},
      {"serve", "local game server and test doubles on loopback", "serve [--bind ADDR] [--game-port N]", RunServe},
      {"bundle", "asset bundles and their manifest from a source folder", "bundle --source DIR --out DIR", RunBundle},
      {"publish", "content-server tree and packaged content of a version", "publish --content DIR --version V --out DIR [--app DIR] [--hotfix] ...", RunPublish},
      {"keygen", "a key pair for signing published content", "keygen --out DIR", RunKeygen},
      {"demo", "the example game through a first start with an update, on loopback", "demo [--work DIR] [--example DIR] [--watch DIR]", RunDemo},
  };
  return commands;
}

static void PrintHelp() {
  std::printf("sprout: the Sprout client and its tools\n\nusage: sprout COMMAND [options]\n\ncommands:\n");
  for (const auto& c : AllCommands()) std::printf("  %-10s %s\n", c.name, c.summary);
  std::printf("\n");
  for (const auto& c : AllCommands()) std::printf("  %s\n", c.usage);
  std::printf("\n`sprout COMMAND --help` shows the options of one command.\n");
}

int RunCommandLine(int argc, char** argv) {
  // argc is tested first, so argv[1] is not read on a bare call.
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
    PrintHelp();
    return argc < 2 ? 2 : 0;
  }
  for (const auto& c : AllCommands()) {
    // For `sprout serve --bind X` the command receives {"--bind", "X"}; with argc 2 the range is
    // empty.
    if (std::strcmp(argv[1], c.name) == 0) return c.run(Args(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "sprout: unknown command '%s' (see sprout --help)\n", argv[1]);
  return 2;
}

}  // namespace sprout::app
