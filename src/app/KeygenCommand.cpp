/*
 * Creates an Ed25519 key pair in a folder given on the command line, as two new files, and prints
 * where they are together with the build setting for the public half. The folder is checked for
 * either file first, then the pair is generated in memory and written private key first. Both
 * writes go through one helper that refuses an existing path and deletes what it could not finish.
 * A usage error exits with 2, any failure reported after that with 1.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/Commands.h"
#include "hotupdate/ContentSignature.h"

namespace sprout::app {

namespace {

namespace fs = std::filesystem;

// kUsage spells out both file names as well, so a rename has to be made in both places.
constexpr const char* kPrivateKeyName = "content-sign-key.pem";
constexpr const char* kPublicKeyName = "content-public-key.txt";

constexpr const char* kUsage =
    "usage: sprout keygen --out DIR\n"
    "\n"
    "Writes a new Ed25519 key pair for signing published content:\n"
    "  DIR/content-sign-key.pem     the private key (mode 0600): for `sprout publish --sign-key`;\n"
    "                               it stays on the publisher's machine\n"
    "  DIR/content-public-key.txt   the public key: the app's \"content_public_key\" build setting\n"
    "Existing key files are never replaced.\n";

// Created with its final mode, so the key is never readable by others, not even for a moment.
bool WriteNewFile(const fs::path& path, const std::string& text, mode_t mode, std::string& error) {
  // O_EXCL makes the open fail with EEXIST when the path exists, so the refusal to replace a key
  // holds even if a file appears after the caller's check. The umask can only take bits away from
  // mode.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = path.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  // write may take only part of the text, so the loop continues from what has been written. A call
  // interrupted by a signal (EINTR) is repeated.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  // fsync is part of success: a write error that shows up only when the data reaches the disk
  // still counts as a failure.
  const bool ok = written == text.size() && ::fsync(fd) == 0;
  // The message is built before close and unlink, since either may change errno.
  if (!ok) error = path.string() + ": " + std::strerror(errno);
  ::close(fd);
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

int RunKeygen(const Args& args) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("%s", kUsage);
      return 0;
    }
    if (args[i] == "--out" && i + 1 < args.size()) {
      out = args[++i];
    } else {
      std::fprintf(stderr, "sprout keygen: unknown or incomplete option '%s'\n\n%s", args[i].c_str(), kUsage);
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "sprout keygen: --out is needed\n\n%s", kUsage);
    return 2;
  }
  std::error_code ec;
  fs::create_directories(out, ec);
  const fs::path privatePath = fs::path(out) / kPrivateKeyName;
  const fs::path publicPath = fs::path(out) / kPublicKeyName;
  // One existing half is enough to refuse. Writing only the other half would leave two keys that
  // do not belong together.
  if (fs::exists(privatePath, ec) || fs::exists(publicPath, ec)) {
    std::fprintf(stderr, "sprout keygen: %s already holds a key pair; it is not replaced\n", out.c_str());
    return 1;
  }
  try {
    const auto pair = ContentSignature::GenerateKeyPair();
    std::string error;
    if (!WriteNewFile(privatePath, pair.privateKeyPem, 0600, error) ||
        !WriteNewFile(publicPath, pair.publicKey + "\n", 0644, error)) {
      // When the public key cannot be written, the private key already on disk goes too. Left
      // behind, it would make the next attempt stop at the existence check above.
      fs::remove(privatePath, ec);
      std::fprintf(stderr, "sprout keygen: %s\n", error.c_str());
      return 1;
    }
    std::printf("private key: %s (keep it off the app and out of version control)\n", privatePath.c_str());
    std::printf("public key:  %s\n", publicPath.c_str());
    std::printf("build setting: \"content_public_key\": \"%s\"\n", pair.publicKey.c_str());
    return 0;
  } catch (const ContentSignatureError& e) {
    std::fprintf(stderr, "sprout keygen: %s\n", e.what());
    return 1;
  }
}

}  // namespace sprout::app
