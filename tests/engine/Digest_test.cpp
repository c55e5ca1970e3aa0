/*
 * Checks that a digest comes out the same whether the bytes are hashed at once, in pieces or from
 * a file, and that it matches known values.
 */
#include "engine/Digest.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sprout::engine {
namespace {

TEST(DigestTest, KnownDigestsWholeInPiecesAndFromAFile) {
  struct Case {
    DigestKind kind;
    std::string bytes, hex;
  } cases[] = {
      {DigestKind::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestKind::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {DigestKind::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // Longer than the file reader's piece, so the pieces must join.
      {DigestKind::Md5, std::string(200000, 'a'), ""},
  };
  const auto file = std::filesystem::temp_directory_path() / ("digest_test_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    const std::string whole = DigestHex(c.kind, c.bytes);
    // The long row has no known value; it only checks that the three ways agree.
    if (!c.hex.empty()) {
      EXPECT_EQ(whole, c.hex);
    }
    Digest pieces(c.kind);
    // Pieces of 7 bytes: 200000 bytes end in a piece of 3, and empty input makes no Update call at
    // all.
    for (size_t at = 0; at < c.bytes.size(); at += 7) pieces.Update(std::string_view(c.bytes).substr(at, 7));
    EXPECT_EQ(pieces.FinalHex(), whole);
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read.
    std::ofstream(file, std::ios::binary) << c.bytes;
    EXPECT_EQ(FileDigestHex(file.string(), c.kind), whole);
  }
  std::filesystem::remove(file);
  EXPECT_EQ(DigestHex(DigestKind::Md5, "abc", HexCase::Upper), "900150983CD24FB0D6963F7D28E17F72");
  // The file was just removed: a missing file gives an empty string, not the digest of empty
  // input.
  EXPECT_EQ(FileDigestHex(file.string(), DigestKind::Md5), "");
}

}  // namespace
}  // namespace sprout::engine
