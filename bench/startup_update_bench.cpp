// Runs the update benchmark script against the sprout binary of this build.
#include <cstdio>
#include <cstdlib>
#include <string>

int main() {
  std::string command = std::string("SPROUT='") + SPROUT_BINARY + "' SPROUT_SOURCE_DIR='" + SPROUT_SOURCE_DIR +
                        "' python3 '" + SPROUT_SOURCE_DIR + "/bench/startup_update_bench.py'";
  int status = std::system(command.c_str());
  return status == 0 ? 0 : 1;
}
