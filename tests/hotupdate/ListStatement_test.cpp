// Signed statements: what a signature file says about its list, and which lists
// a start then takes.
#include "hotupdate/ListStatement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/SignedList.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;

// Returns a view, not a copy: the string must outlive the span. A temporary is fine only within
// the full expression that creates it.
std::span<const uint8_t> AsBytes(const std::string &text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Takes the parse result without checking it, so it suits only key text known to be valid, such as
// that of a freshly generated pair.
ContentSignature::PublicKey KeyOf(const std::string &text) {
  std::string error;
  return ParseContentPublicKeys(text, error)->front();
}

const std::string kList = "the bytes of a list";

// Makes a statement that truly matches the list: its sha256 is computed from the bytes, and no
// expiry is set. Tests then change single fields to make it wrong.
ListStatement StatementOf(const std::string &list, ListRole role,
                          uint64_t sequence) {
  ListStatement s;
  s.role = role;
  s.version = "1.0.2";
  s.sequence = sequence;
  s.sha256 = engine::DigestHex(engine::DigestKind::Sha256, AsBytes(list));
  return s;
}

// A statement must come back equal to what was signed, with and without the optional expiry. The
// failing files then show that the reason is reported apart from the failure: NotVerified for a
// wrong key, changed text or damaged signature, OldFormat for a signature alone, Malformed when
// the signature line is absent.
TEST(ListStatementTest, ReadsBackOnlyWhatItsKeySigned) {
  const auto key = ContentSignature::GenerateKeyPair();
  const auto other = ContentSignature::GenerateKeyPair();
  const std::vector<ContentSignature::PublicKey> keys{KeyOf(key.publicKey)};
  ListStatement statement = StatementOf(kList, ListRole::HotfixList, 17);
  for (const std::optional<int64_t> expires :
       {std::optional<int64_t>(), std::optional<int64_t>(1767312000)}) {
    statement.expires = expires;
    ListStatement::Refusal why{};
    const auto read =
        ListStatement::Read(statement.Signed(key.privateKeyPem), keys, why);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, statement);
  }

  const std::string signedText = statement.Signed(key.privateKeyPem);
  std::string raised = signedText;
  // Both texts are 11 characters long, so only the number changes and the layout stays valid. The
  // refusal can then come only from the signature.
  raised.replace(raised.find("sequence 17"), 11, "sequence 99");
  struct Case {
    const char *what;
    std::string file;
    ListStatement::Refusal why;
  } cases[] = {
      {"signed under a key the app does not hold",
       statement.Signed(other.privateKeyPem),
       ListStatement::Refusal::NotVerified},
      {"a statement changed after signing", raised,
       ListStatement::Refusal::NotVerified},
      {"the signature cut short", signedText.substr(0, signedText.size() - 20),
       ListStatement::Refusal::NotVerified},
      {"a bare signature over the list (the older form)",
       ContentSignature::Sign(key.privateKeyPem, AsBytes(kList)),
       ListStatement::Refusal::OldFormat},
      {"no signature line", statement.Text(),
       ListStatement::Refusal::Malformed},
  };
  for (const auto &c : cases) {
    ListStatement::Refusal why{};
    EXPECT_FALSE(ListStatement::Read(c.file, keys, why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

// Each text here is signed with the right key, so the signature cannot be the reason for refusal.
// What is left is the shape: known roles, fixed order, no repeated or unknown lines, and a plain
// decimal sequence. The twenty nines exceed the largest uint64_t, 18446744073709551615, and must
// not wrap round to a small number.
TEST(ListStatementTest, SignedTextOfAnotherShapeIsNotAStatement) {
  const auto key = ContentSignature::GenerateKeyPair();
  const std::vector<ContentSignature::PublicKey> keys{KeyOf(key.publicKey)};
  const std::string sha = "sha256 " + std::string(64, 'a') + "\n";
  const std::string head = std::string(ListStatement::kHeader) + "\n";
  const std::string noSha256 = "role server-list\nversion 1.0.2\nsequence 5\n";
  const char *bodies[] = {
      "role index\nversion 1.0.2\nsequence 5\n", // unknown role
      "role server-list\nversion 1.0.2\nsequence 05\n",
      "role server-list\nversion 1.0.2\nsequence -5\n",
      "role server-list\nversion 1.0.2\nsequence 99999999999999999999\n",
      "role server-list\nversion ../1.0.2\nsequence 5\n",
      "version 1.0.2\nrole server-list\nsequence 5\n", // out of order
      "role server-list\nversion 1.0.2\nsequence 5\nexpires soon\n",
      "role server-list\nversion 1.0.2\nsequence 5\nplatform ios\n",
      "role server-list\nrole hotfix-list\nversion 1.0.2\nsequence 5\n",
  };
  // The first text is complete except for its sha256 line; the others below get a valid one, so
  // that each has just its own fault.
  std::vector<std::string> texts{head + noSha256};
  for (const char *body : bodies)
    texts.push_back(head + body + sha);
  for (const std::string &text : texts) {
    // The signature covers the header and body exactly as they stand, including the final line
    // break, but not the signature line itself.
    const std::string file =
        text + "signature " +
        ContentSignature::Sign(key.privateKeyPem, AsBytes(text)) + "\n";
    ListStatement::Refusal why{};
    EXPECT_FALSE(ListStatement::Read(file, keys, why)) << text;
    EXPECT_EQ(why, ListStatement::Refusal::Malformed) << text;
  }
  // The length limit also holds on the writing side: signing throws instead of producing a
  // statement that is too long.
  ListStatement tooLong = StatementOf(kList, ListRole::ServerList, 1);
  tooLong.version = std::string(ListStatement::kMaxVersionLength + 1, '1');
  EXPECT_THROW(tooLong.Signed(key.privateKeyPem), ContentSignatureError);
}

// An app holding the key, a data folder, and a start that has taken nothing
// yet; the refusals logged.
class SignedListPlaceTest : public ::testing::Test {
protected:
  // The settings, the resource paths and PublishSequence are shared by the process. The data
  // folder is set before the reset, so that a floor stored on disk is looked for in this test's
  // own folder.
  void SetUp() override {
    BuildSettings settings;
    settings.content_public_key = key.publicKey;
    BuildSettings::Use(settings);
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    ResourcesUtil::SERVER_RES_VERSION = "1.0.2";
    PublishSequence::Reset();
    engine::Log::Instance().SetStderr(false);
    listener = engine::Log::Instance().AddListener(
        [this](const std::string &m, const std::string &, engine::LogLevel) {
          lines.push_back(m);
        });
  }
  void TearDown() override {
    // The listener captures this, so it must be gone before the fixture is destroyed.
    engine::Log::Instance().RemoveListener(listener);
    engine::Log::Instance().SetStderr(true);
    BuildSettings::Use(BuildSettings{});
    ResourcesUtil::SERVER_RES_VERSION.clear();
    PublishSequence::Reset();
  }

  // Whether the list is taken for role, and the line of its refusal.
  std::pair<bool, std::string> Take(ListRole role, const ListStatement &s,
                                    const std::string &list = kList) {
    // Clears old lines first, so that the last line afterwards belongs to this call. When the list
    // is taken, only the flag matters to the callers.
    lines.clear();
    const bool taken =
        SignedList::Trusted("http://cdn.test/" + list, role, AsBytes(list),
                            s.Signed(key.privateKeyPem));
    return {taken, lines.empty() ? "" : lines.back()};
  }

  const ContentSignature::KeyPair key = ContentSignature::GenerateKeyPair();
  testing::TempFolder data;
  std::vector<std::string> lines;
  int listener = 0;
};

// Each case begins with an honest statement and changes one thing, so the message shows which
// check refused it. Role, content version, hash and expiry are each compared with what the app
// asked for or received.
TEST_F(SignedListPlaceTest, AListIsTakenOnlyForThePlaceItsStatementNames) {
  const ListStatement honest = StatementOf(kList, ListRole::ServerList, 10);
  // Copies the honest statement before changing it, so no case affects another.
  const auto with = [&](auto change) {
    ListStatement s = honest;
    change(s);
    return s;
  };
  struct Case {
    const char *what;
    ListRole role;
    ListStatement statement;
    const char *refusal; // nullptr: taken
  } cases[] = {
      {"the packaged script list served as the server list",
       ListRole::ServerList,
       with([](ListStatement &s) { s.role = ListRole::PackagedScriptList; }),
       "it is signed as the packaged-script-list, not the server-list"},
      {"another version's list under this version's address",
       ListRole::ServerList,
       with([](ListStatement &s) { s.version = "1.0.1"; }),
       "it is signed for content version 1.0.1, not 1.0.2"},
      {"a statement over other bytes", ListRole::ServerList,
       with([](ListStatement &s) { s.sha256 = std::string(64, '0'); }),
       "its bytes are not the ones its signed statement names (sha256)"},
      {"expired beyond the grace", ListRole::ServerList,
       with([](ListStatement &s) {
         // One minute past the grace period. The margin keeps the result the same even if the
         // clock moves on a few seconds before the check runs.
         s.expires = Now() - SignedList::kExpiryGraceSeconds - 60;
       }),
       "its signed statement expired at "},
      {"expired within the grace", ListRole::ServerList,
       with([](ListStatement &s) { s.expires = Now() - 60; }), nullptr},
      {"not yet expired", ListRole::ServerList,
       with([](ListStatement &s) { s.expires = Now() + 86400; }), nullptr},
      {"the packaged lists name the app's own version, whatever is asked",
       ListRole::PackagedList, with([](ListStatement &s) {
         s.role = ListRole::PackagedList;
         s.version = "1.0.0";
       }),
       nullptr},
  };
  for (const auto &c : cases) {
    // A list that is taken fixes the publish for the start and may raise the floor, so each case
    // has to begin with a clean slate.
    PublishSequence::Reset();
    const auto [taken, line] = Take(c.role, c.statement);
    EXPECT_EQ(taken, c.refusal == nullptr) << c.what;
    if (c.refusal)
      EXPECT_NE(line.find(c.refusal), std::string::npos)
          << c.what << ": " << line;
  }

  // A bare signature over the right bytes, as signed before statements,
  // would let any older signed release back in.
  lines.clear();
  // The signature itself is valid for these bytes; it is refused because it says nothing about
  // role, version or sequence.
  EXPECT_FALSE(SignedList::Trusted(
      "list", ListRole::ServerList, AsBytes(kList),
      ContentSignature::Sign(key.privateKeyPem, AsBytes(kList))));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("carries no statement"), std::string::npos)
      << lines.back();
}

// Follows the numbers through two starts. Packaged lists at 20 set the floor, so 19 is refused.
// Taking 30 binds the rest of the start to 30, so 31 is refused although it is newer, and a second
// list at 30 passes.
TEST_F(SignedListPlaceTest, OneStartTakesOnePublishNeverAnOlderOne) {
  // The app package's lists carry its own publish: the floor of a first start.
  EXPECT_TRUE(Take(ListRole::PackagedList,
                   StatementOf(kList, ListRole::PackagedList, 20))
                  .first);
  // The packaged list raises the floor but does not bind the start to 20; otherwise the hotfix
  // list at 30 could not be taken next.
  EXPECT_EQ(PublishSequence::Floor(), 20u);
  const auto older =
      Take(ListRole::ServerList, StatementOf(kList, ListRole::ServerList, 19));
  EXPECT_FALSE(older.first);
  EXPECT_NE(older.second.find("older than the newest"), std::string::npos)
      << older.second;
  // The first list taken fixes the start's publish; a list of another is
  // refused, newer or not.
  EXPECT_TRUE(
      Take(ListRole::HotfixList, StatementOf(kList, ListRole::HotfixList, 30))
          .first);
  const auto mixed =
      Take(ListRole::ServerList, StatementOf(kList, ListRole::ServerList, 31));
  EXPECT_FALSE(mixed.first);
  EXPECT_NE(mixed.second.find("not the one of the other lists of this start"),
            std::string::npos)
      << mixed.second;
  // Also shows that the refused 31 left the chosen publish unchanged.
  EXPECT_TRUE(
      Take(ListRole::ServerList, StatementOf(kList, ListRole::ServerList, 30))
          .first);
  // Taking a list must not store the new floor yet. If it did, an update broken off halfway would
  // already shut out the publish that is still installed.
  EXPECT_FALSE(fs::exists(data.path() / PublishSequence::kFileName))
      << "stored before the update completed";

  // Only now is 30 written to the data folder. Reset then forgets what is held in memory, which
  // stands in for a restart of the app.
  PublishSequence::UpdateCompleted();
  // The next start: the floor comes from the data folder, above the package's.
  PublishSequence::Reset();
  EXPECT_TRUE(Take(ListRole::PackagedList,
                   StatementOf(kList, ListRole::PackagedList, 20))
                  .first);
  // The higher of the two sources counts: 30 from the data folder against 20 from the package.
  EXPECT_EQ(PublishSequence::Floor(), 30u);
  // A refused list does not bind the start, which is why 40 can still be taken afterwards.
  EXPECT_FALSE(
      Take(ListRole::ServerList, StatementOf(kList, ListRole::ServerList, 29))
          .first);
  // A rollback is a new publish with a higher number.
  EXPECT_TRUE(
      Take(ListRole::ServerList, StatementOf(kList, ListRole::ServerList, 40))
          .first);
}

// Completing an update without having taken a signed list leaves no file behind, so later starts
// are not held to a number nobody signed.
TEST_F(SignedListPlaceTest, AStartThatTookNoSignedListStoresNoFloor) {
  PublishSequence::UpdateCompleted();
  EXPECT_FALSE(fs::exists(data.path() / PublishSequence::kFileName));
  // Text that is no number reads as floor 0 instead of raising an error. The reset makes Floor
  // look at the file again.
  testing::WriteText(data.path() / PublishSequence::kFileName, "not a number");
  PublishSequence::Reset();
  EXPECT_EQ(PublishSequence::Floor(), 0u);
}

} // namespace
} // namespace sprout
