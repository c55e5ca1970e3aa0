/*
 * Turns the command line of `sprout publish` into a PublishOptions, hands it to the Publisher and
 * prints the totals that come back. RunPublish walks the arguments once, giving numbers, durations
 * and bundles to small parsers that report bad input through their return value. Rules that span
 * several options are checked only after the walk, so options may come in whatever order. The
 * cipher texts, the signing key and the content are touched last, inside one try block. The exit
 * code is 0 for success or help, 2 for an unusable command line and 1 for an exception while
 * publishing.
 */
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <cstring>
#include <string>

#include "app/Commands.h"
#include "hotupdate/publish/Publisher.h"

namespace sprout::app {

namespace {

// Goes to stdout for --help and to stderr after some errors. RunPublish matches the options by
// hand, so a new option has to be added both here and there.
constexpr const char* kUsage =
    "usage: sprout publish --content DIR --version V --out DIR [options]\n"
    "\n"
    "Builds the content-server tree of one version (OUT/PLATFORM/V/) and the app package's\n"
    "packaged content from a built content folder. Scripts below Lua/ are encoded to .bytes\n"
    "with the cipher texts of the app's build_settings.json (defaults without one).\n"
    "\n"
    "  --content DIR        the built content folder\n"
    "  --version V          the content version (letters, digits, '.', '_', '-')\n"
    "  --out DIR            the content-server root\n"
    "  --platform NAME      platform folder (default android)\n"
    "  --app DIR            app package whose StreamingAssets/ is rebuilt\n"
    "  --base V             an earlier version under the same root: its hot-fix zips are carried\n"
    "                       forward, and --hotfix packs only what changed since it\n"
    "  --hotfix             write ZipHotFix/V.zip and the hot-fix list\n"
    "  --version-zip        write V.zip: the whole content, for scripts that fetch a version\n"
    "                       at once (ResUpdate.OnDownloadHotfix)\n"
    "  --delta              patch changed files against the --base version (delta-list.bytes)\n"
    "  --delta-from V1,V2   patch changed files against each of these versions\n"
    "  --delta-threshold P  keep a patch only below P % of its file (default 50)\n"
    "  --bundle NAME=FOLDER[:LEVEL]\n"
    "                       pack the files below FOLDER (which starts with ab/) into\n"
    "                       ZipBundle/NAME.zip, listed in the zip bundle list (repeatable)\n"
    "  --replace            replace an existing version folder\n"
    "  --sign-key FILE      sign every list with this Ed25519 private key (sprout keygen);\n"
    "                       each signed statement goes beside its list as LIST.sig\n"
    "  --sequence N         the publish's number in its statements (default: the publish time\n"
    "                       in seconds); above the base's. Clients refuse a lower one than the\n"
    "                       newest they updated from: a rollback is a new publish with a higher N\n"
    "  --expires-in D       clients refuse the server's lists D after the publish: N followed by\n"
    "                       d, h, m or s (30d, 12h)\n";

// Digits only, so a sign, a space or a unit gives nothing. The limit of 19 digits keeps
// std::stoull from throwing: the largest such number is just below 10^19, while uint64_t reaches
// about 1.8 * 10^19.
std::optional<uint64_t> ParseDecimal(const std::string& text) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(text);
}

// "30d", "12h", "90m", "3600s".
std::optional<int64_t> ParseDuration(const std::string& text) {
  static constexpr std::pair<char, int64_t> kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};
  // The shortest valid text is one digit and a unit, and this test also keeps back() and size() -
  // 1 off an empty string.
  if (text.size() < 2) return std::nullopt;
  const auto count = ParseDecimal(text.substr(0, text.size() - 1));
  for (const auto& [unit, seconds] : kUnits) {
    // "12h" gives count 12 and 12 * 3600 = 43200 seconds. A count below 2^32 keeps even the day
    // product, under 4 * 10^14, well inside int64_t. Zero is refused, as is a text without a known
    // unit.
    if (text.back() == unit && count && *count > 0 && *count < uint64_t(1) << 32) return int64_t(*count) * seconds;
  }
  return std::nullopt;
}

// Splits NAME=FOLDER[:LEVEL]: "ui=ab/ui:3" becomes name "ui", folder "ab/ui" and level 3. Without
// a level, bundle.level keeps the value it came with. On false the bundle may already be partly
// filled, so the caller must drop it.
bool ParseBundle(const std::string& text, PublishBundle& bundle) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  bundle.name = text.substr(0, equals);
  std::string folder = text.substr(equals + 1);
  const size_t colon = folder.rfind(':');
  if (colon != std::string::npos) {
    const std::string level = folder.substr(colon + 1);
    // At most nine digits, so std::stoi cannot overflow an int.
    if (level.empty() || level.find_first_not_of("0123456789") != std::string::npos || level.size() > 9) return false;
    bundle.level = std::stoi(level);
    folder.resize(colon);
  }
  bundle.folder = folder;
  return !folder.empty();
}

// One line that rewrites itself on a terminal; a line per finished stage elsewhere.
class ProgressLine {
 public:
  ProgressLine() : terminal_(::isatty(STDERR_FILENO) != 0) {}
  void operator()(const std::string& stage, size_t done, size_t total) {
    if (terminal_) {
      const int width = 30;
      // A stage with nothing to do shows a full bar, which also avoids dividing by zero. Otherwise
      // the division rounds down: 50 of 200 fills 30 * 50 / 200 = 7 cells.
      const int filled = total ? static_cast<int>(width * done / total) : width;
      // The carriage return moves back to the start of the line, so the next call draws over this
      // one. Only the call with done equal to total ends the line.
      std::fprintf(stderr, "\r%-8s [%-*s] %zu/%zu", stage.c_str(), width, std::string(filled, '#').c_str(), done, total);
      if (done == total) std::fprintf(stderr, "\n");
    } else if (done == total) {
      std::fprintf(stderr, "%s: %zu/%zu\n", stage.c_str(), done, total);
    }
    std::fflush(stderr);
  }

 private:
  bool terminal_;
};

}  // namespace

int RunPublish(const Args& args) {
  PublishOptions options;
  std::string signKeyFile;
  bool deltaFromBase = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Steps i onto the option's value, or returns null at the end of the arguments. It must stay
    // behind the && of the name test: called for an option that did not match, it would swallow an
    // argument.
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const std::string* v = nullptr;
    if (arg == "--help" || arg == "-h") {
      std::printf("%s", kUsage);
      return 0;
    } else if (arg == "--delta") {
      deltaFromBase = true;
    } else if (arg == "--delta-from" && (v = value())) {
      // Splits at the commas. For "1.0,1.1" the first piece ends at 3 and the next starts at 4;
      // there find() returns npos, which std::min turns into the size 7, and start becomes 8 and
      // ends the loop.
      for (size_t start = 0; start <= v->size();) {
        const size_t comma = std::min(v->find(',', start), v->size());
        options.deltaBases.push_back(v->substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--delta-threshold" && (v = value())) {
      const auto percent = ParseDecimal(*v);
      if (!percent || *percent == 0 || *percent > 100) {
        std::fprintf(stderr, "sprout publish: --delta-threshold wants a percentage from 1 to 100, not '%s'\n",
                     v->c_str());
        return 2;
      }
      // Stored as a fraction: 50 becomes 0.5.
      options.deltaThreshold = double(*percent) / 100;
    } else if (arg == "--hotfix") {
      options.hotfix = true;
    } else if (arg == "--version-zip") {
      options.versionZip = true;
    } else if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--content" && (v = value())) {
      options.contentFolder = *v;
    } else if (arg == "--version" && (v = value())) {
      options.version = *v;
    } else if (arg == "--out" && (v = value())) {
      options.outputFolder = *v;
    } else if (arg == "--platform" && (v = value())) {
      options.platform = *v;
    } else if (arg == "--app" && (v = value())) {
      options.appFolder = *v;
    } else if (arg == "--sign-key" && (v = value())) {
      signKeyFile = *v;
    } else if (arg == "--sequence" && (v = value())) {
      // Assigns and tests in one step; an unreadable number leaves the optional empty and ends the
      // command.
      if (!(options.sequence = ParseDecimal(*v))) {
        std::fprintf(stderr, "sprout publish: --sequence wants a whole number, not '%s'\n", v->c_str());
        return 2;
      }
    } else if (arg == "--expires-in" && (v = value())) {
      const auto seconds = ParseDuration(*v);
      if (!seconds) {
        std::fprintf(stderr, "sprout publish: --expires-in wants a count and d, h, m or s (30d), not '%s'\n",
                     v->c_str());
        return 2;
      }
      // The duration becomes an absolute time in seconds, counted from the moment this option is
      // read.
      options.expires = int64_t(std::time(nullptr)) + *seconds;
    } else if (arg == "--base" && (v = value())) {
      options.baseVersion = *v;
    } else if (arg == "--bundle" && (v = value())) {
      PublishBundle bundle;
      if (!ParseBundle(*v, bundle)) {
        std::fprintf(stderr, "sprout publish: --bundle wants NAME=FOLDER[:LEVEL], not '%s'\n", v->c_str());
        return 2;
      }
      options.bundles.push_back(bundle);
    } else {
      // An option whose value is missing also lands here, because its branch fails when value()
      // returns null.
      std::fprintf(stderr, "sprout publish: unknown or incomplete option '%s'\n\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  // Left until all arguments are read, since --base may follow --delta. The base joins the
  // versions already named by --delta-from.
  if (deltaFromBase) {
    if (!options.baseVersion) {
      std::fprintf(stderr, "sprout publish: --delta patches against --base: give --base\n");
      return 2;
    }
    options.deltaBases.push_back(*options.baseVersion);
  }
  if ((options.sequence || options.expires) && signKeyFile.empty()) {
    std::fprintf(stderr, "sprout publish: --sequence and --expires-in belong to signed statements: give --sign-key\n");
    return 2;
  }
  if (options.contentFolder.empty() || options.version.empty() || options.outputFolder.empty()) {
    std::fprintf(stderr, "sprout publish: --content, --version and --out are needed\n\n%s", kUsage);
    return 2;
  }
  try {
    // Fills scriptKey and scriptIv before the run. It is called without --app too, with an empty
    // folder.
    Publisher::ReadScriptCipher(options.appFolder, options.scriptKey, options.scriptIv);
    if (!signKeyFile.empty()) options.signingKeyPem = Publisher::ReadSigningKey(signKeyFile);
    ProgressLine progress;
    // std::ref makes the Publisher call this very object instead of a copy; it outlives the run.
    const PublishSummary summary = Publisher::Run(options, std::ref(progress));
    std::printf("published %s: %zu files listed, %zu scripts encoded, %zu zips, %llu bytes in %.2f s\n",
                summary.versionFolder.c_str(), summary.files, summary.scripts, summary.zips,
                static_cast<unsigned long long>(summary.bytes), summary.seconds);
    if (!options.deltaBases.empty())
      std::printf("delta: %zu patches save %llu bytes against whole files\n", summary.deltas,
                  static_cast<unsigned long long>(summary.deltaBytesSaved));
    // Left out when no list was signed. The number comes from the summary, as --sequence may not
    // have been given.
    if (summary.signatures) std::printf("signed %zu lists as publish %llu\n", summary.signatures,
                                        static_cast<unsigned long long>(summary.sequence));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sprout publish: %s\n", e.what());
    return 1;
  }
}

}  // namespace sprout::app
