// Digests against published vectors, PBKDF2 against RFC 6070, and the refusals that give none.
#include <gtest/gtest.h>

#include "engine/LogCapture.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

// One input with both expected digests in lowercase hex, so every text is run through the two hash
// functions.
struct DigestCase {
  std::string input;
  std::string md5;
  std::string sha256;
};

TEST(HelperUtilHashing, DigestsMatchPublishedVectors) {
  // A long input makes the hashes work through many blocks, where the short texts need only one or
  // two.
  const std::string million(1000000, 'a');
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6",
       "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "7707d6ae4e027c70eea2a935c2296f21", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // UTF-8 bytes of the text, not some other encoding.
      {"\xe4\xbd\xa0\xe5\xa5\xbd", "7eca689f0d3389d9dea66ae112e5cfd7",
       "670d9743542cae3ea7ebe36af56bd53648b0a1126162e78d81a32934a711302e"},
  };
  for (const auto& c : cases) {
    // Cut to 20 characters so that a failure on the million-letter input doesn't flood the output.
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(HelperUtil::GetMd5Str32(c.input), c.md5);
    EXPECT_EQ(HelperUtil::Sha256Encode(c.input), c.sha256);
  }
}

// nullopt stands for missing text, which is different from empty text: the latter has a digest of
// its own in the table above. Both functions return none, but only SHA-256 writes to the log, and
// the single capture covers both calls in that order.
TEST(HelperUtilHashing, MissingTextGivesNone) {
  LogCapture log;
  EXPECT_EQ(HelperUtil::GetMd5Str32(std::nullopt), std::nullopt);
  EXPECT_TRUE(log.lines.empty()) << "MD5 stays silent";
  EXPECT_EQ(HelperUtil::Sha256Encode(std::nullopt), std::nullopt);
  EXPECT_EQ(log.lines.size(), 1u) << "SHA-256 logs the failure";
}

struct Pbkdf2Case {
  std::string password, salt;
  int iterations, length;
  std::string expected;
};

// RFC 6070's vectors whose salt meets the 8-byte minimum, and RFC 3962's PBKDF2-HMAC-SHA1 vectors.
TEST(HelperUtilHashing, Pbkdf2MatchesPublishedVectors) {
  const Pbkdf2Case cases[] = {
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"password", "ATHENA.MIT.EDUraeburn", 1, 16, "cdedb5281bb2f801565a1122b2563515"},
      {"password", "ATHENA.MIT.EDUraeburn", 1, 32, "cdedb5281bb2f801565a1122b25635150ad1f7a04bb9f3a333ecc0e2e1f70837"},
      {"password", "ATHENA.MIT.EDUraeburn", 2, 32, "01dbee7f4a9e243e988b62c73cda935da05378b93244ec8f48a99e61ad799d86"},
      {"password", "ATHENA.MIT.EDUraeburn", 1200, 32,
       "5c08eb61fdf71e4e4ec3cf6ba1f5512ba7e52ddbc5e5142f708a31e2e62b1e13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.salt + " x" + std::to_string(c.iterations));
    EXPECT_EQ(HelperUtil::PBKDF2(c.password, c.salt, c.iterations, c.length), c.expected);
  }
}

// Salts under 8 bytes, and iteration counts or lengths below 1, give none with one log line. The
// salt is measured in encoded bytes, not characters: two characters of 3 bytes are 6, still too
// short.
TEST(HelperUtilHashing, Pbkdf2RefusesWeakArgumentsWithALogLine) {
  struct Refused {
    const char* what;
    std::string salt;
    int iterations, length;
  };
  const Refused cases[] = {
      {"RFC 6070's 4-byte salt", "salt", 1, 20},
      {"7 bytes", "1234567", 1, 20},
      {"two UTF-8 characters of 3 bytes", "\xe4\xbd\xa0\xe5\xa5\xbd", 1, 20},
      {"zero iterations", "saltsalt", 0, 20},
      {"negative length", "saltsalt", 1, -1},
      {"zero length", "saltsalt", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh capture per case ties the one expected line to the call just made.
    LogCapture log;
    EXPECT_EQ(HelperUtil::PBKDF2("password", c.salt, c.iterations, c.length), std::nullopt);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  LogCapture log;
  // Exactly 8 bytes of salt pass. The 20-byte key comes back as 40 hex digits, and nothing is
  // logged.
  EXPECT_EQ(HelperUtil::PBKDF2("password", "saltsalt", 1, 20)->size(), 40u) << "8 bytes is enough";
  EXPECT_TRUE(log.lines.empty());
}

// Valid Base64 is returned as the decoded bytes, UTF-8 included; malformed input throws instead of
// giving a partial result.
TEST(HelperUtilHashing, OnGetLinksDecodesBase64ToText) {
  EXPECT_EQ(HelperUtil::OnGetLinks("aHR0cHM6Ly9leGFtcGxlLmNvbS9h"), "https://example.com/a");
  EXPECT_EQ(HelperUtil::OnGetLinks("5L2g5aW9"), "\xe4\xbd\xa0\xe5\xa5\xbd");
  EXPECT_EQ(HelperUtil::OnGetLinks("YQ=="), "a");
  EXPECT_EQ(HelperUtil::OnGetLinks(""), "");
  // In turn: missing padding, a single digit that can't fill a byte, characters outside the
  // alphabet, and more data after the padding.
  for (const char* bad : {"YQ", "Y===", "@@@@", "YQ==YQ=="})
    EXPECT_THROW(HelperUtil::OnGetLinks(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace sprout::testing
