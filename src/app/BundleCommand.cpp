// `sprout bundle`: a source folder becomes asset bundles plus their manifest (docs/bundles.md).
#include <cstdio>
#include <string>

#include "app/Commands.h"
#include "resources/BundleBuilder.h"

namespace sprout::app {

// Returns 2, the exit code for a bad command line. The --help branch prints the same text and uses
// the comma operator to return 0 instead.
static int Usage() {
  std::fprintf(stderr,
               "usage: sprout bundle --source DIR --out DIR\n"
               "  every file under DIR becomes the bundle ab/<path, flattened and lower-cased>;\n"
               "  DIR/bundles.json may set asset types by pattern and list dependencies;\n"
               "  the manifest is written as ab/ab\n");
  return 2;
}

// Exit codes are 0 for success or help, 1 when the build throws and 2 for wrong usage. If an
// option is repeated, the last value wins.
int RunBundle(const Args& args) {
  std::string source, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") return Usage(), 0;
    // An option in last place has no value, so it matches neither branch below and ends in Usage()
    // without reading past the end.
    bool hasValue = i + 1 < args.size();
    if (args[i] == "--source" && hasValue) source = args[++i];
    else if (args[i] == "--out" && hasValue) out = args[++i];
    else return Usage();
  }
  if (source.empty() || out.empty()) return Usage();
  try {
    auto bundles = BundleBuilder::Build(source, out);
    for (auto& name : bundles) std::printf("%s\n", name.c_str());
    std::printf("sprout bundle: %zu bundles written to %s\n", bundles.size(), out.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sprout bundle: %s\n", e.what());
    return 1;
  }
}

}  // namespace sprout::app
