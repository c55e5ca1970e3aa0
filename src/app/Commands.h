#pragma once

#include <string>
#include <vector>

namespace sprout::app {

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* summary;
  const char* usage;
  int (*run)(const Args& args);
};

// Every subcommand of `sprout`; each lives in its own *Command.cpp file.
const std::vector<Command>& AllCommands();

int RunCommandLine(int argc, char** argv);

}  // namespace sprout::app
