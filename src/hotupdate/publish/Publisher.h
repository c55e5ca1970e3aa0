#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sprout {

class PublishError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files of a content folder below "ab/" packed into one zip the background downloader fetches.
struct PublishBundle {
  std::string name;    // the zip's name: "ZipBundle/" + name + ".zip" on the server
  std::string folder;  // below the content root, starting with "ab/"
  int32_t level = 0;
};

struct PublishOptions {
  std::string contentFolder;  // the built content: Lua/ scripts as .lua, bundles, texts, ...
  std::string version;
  std::string outputFolder;  // content-server root; the version goes to <platform>/<version>/
  std::string platform = "android";
  std::string appFolder;  // app package whose StreamingAssets/ is filled (none: skipped)
  // An earlier version under the same root: its hot-fix zips are carried forward and the new
  // hot-fix zip holds only what changed since it.
  std::optional<std::string> baseVersion;
  bool hotfix = false;
  // Also write V.zip: every file of the server list with that list at its root, for scripts that
  // fetch a whole version at once (ResUpdate.OnDownloadHotfix).
  bool versionZip = false;
  // Earlier versions whose old bytes changed files are patched against (delta/ and
  // delta-list.bytes); a patch is kept only below deltaThreshold times the whole file.
  std::vector<std::string> deltaBases;
  double deltaThreshold = 0.5;
  std::vector<PublishBundle> bundles;
  bool replace = false;  // an existing version folder is replaced instead of refused
  std::string scriptKey = "Plomb_Ridge_Fox";
  std::string scriptIv = "qubel";
  // Ed25519 private key (PEM) that signs every list beside it as list + ".sig"; empty: unsigned.
  std::string signingKeyPem;
  // The publish's number in its signed statements; none: the publish time in seconds, or one
  // above the base's when that is later. Must be above the base's.
  std::optional<uint64_t> sequence;
  // Seconds since 1970 after which clients refuse the server's lists; none: they never expire.
  std::optional<int64_t> expires;
};

struct PublishSummary {
  std::string versionFolder;
  size_t files = 0;    // records of the server file list
  size_t scripts = 0;  // scripts encoded as ".bytes"
  size_t zips = 0;     // hot-fix, bundle and whole-version zips written
  size_t signatures = 0;
  uint64_t sequence = 0;  // of the signed statements (0 when unsigned)
  uint64_t bytes = 0;  // everything under the version folder
  size_t deltas = 0;
  uint64_t deltaBytesSaved = 0;  // over the patched files, against fetching them whole
  double seconds = 0;
};

// Turns a built content folder into the content-server tree of one version and the app package's
// packaged content, with the formats the client reads.
class Publisher {
 public:
  using Progress = std::function<void(const std::string& stage, size_t done, size_t total)>;

  // Throws PublishError (or a file-system error) and leaves no half-made version folder.
  static PublishSummary Run(const PublishOptions& options, const Progress& progress = nullptr);

  // "script_key" and "script_iv" of the app's build_settings.json; the defaults without one.
  static void ReadScriptCipher(const std::string& appFolder, std::string& key, std::string& iv);
  // The PEM text of a signing key file, checked to be an Ed25519 private key.
  static std::string ReadSigningKey(const std::string& keyFile);
  // The sequence of the signed publish of a version folder; none when it is unsigned, signed
  // under another key or in the form before statements.
  static std::optional<uint64_t> PublishedSequence(const std::string& versionFolder, const std::string& signingKeyPem);
};

}  // namespace sprout
