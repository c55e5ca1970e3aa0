/*
 * Writes and reads small signed text statements about a list: a header, then "key value" lines in
 * fixed order, then a signature line. Signing builds the text and signs exactly those bytes;
 * reading cuts the file at its last signature line, verifies the part before it and only then
 * parses. Both directions share the role names and the version rule, so a change of format has to
 * be made in both. Expiry, sequence and role are returned for the caller to judge, not compared
 * here.
 */
#include "hotupdate/ListStatement.h"

#include <charconv>
#include <vector>

namespace sprout {

namespace {

constexpr std::string_view kSignatureKey = "signature ";

// These names are part of the signed text, so renaming one makes statements already signed with it
// unreadable.
constexpr std::pair<ListRole, std::string_view> kRoleNames[] = {
    {ListRole::ServerList, "server-list"},
    {ListRole::HotfixList, "hotfix-list"},
    {ListRole::ZipBundleList, "zip-bundle-list"},
    {ListRole::PackagedList, "packaged-list"},
    {ListRole::PackagedScriptList, "packaged-script-list"},
    {ListRole::VersionZip, "version-zip"},
    {ListRole::DeltaList, "delta-list"},
};

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

bool IsLowerHex(std::string_view text) {
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Digits only, no sign and no leading zero, as the publisher writes them.
template <class Number>
std::optional<Number> ParseDecimal(std::string_view text) {
  // One spelling per number: "0" passes, "07" and "+7" do not, and a value that overflows Number
  // is refused too.
  if (text.empty() || (text.size() > 1 && text[0] == '0') ||
      text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  Number value{};
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

bool IsVersionText(std::string_view text) {
  // With no space or newline in this set, a version cannot add a line of its own to the text.
  return !text.empty() && text.size() <= ListStatement::kMaxVersionLength &&
         text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrst"
                                "uvwxyz0123456789._-") ==
             std::string_view::npos;
}

// The lines of a statement, each "key value", in the order the publisher writes
// them.
class StatementLines {
public:
  // The lines are views into text, which must outlive this object.
  explicit StatementLines(std::string_view text) {
    while (!text.empty()) {
      const size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        lines_.push_back(text); // not newline-terminated: refused by Finished()
        broken_ = true;
        break;
      }
      lines_.push_back(text.substr(0, end));
      text.remove_prefix(end + 1);
    }
  }
  bool Header() { return Next() == ListStatement::kHeader; }
  // The value of the next line when it carries key.
  std::optional<std::string_view> Take(std::string_view key) {
    if (next_ >= lines_.size())
      return std::nullopt;
    const std::string_view line = lines_[next_];
    // The size test comes first and keeps line[key.size()] in range.
    if (line.size() <= key.size() || !line.starts_with(key) ||
        line[key.size()] != ' ')
      return std::nullopt;
    // Advances only on a match, so a missing optional line leaves the next key in place.
    ++next_;
    return line.substr(key.size() + 1);
  }
  bool Finished() const { return !broken_ && next_ == lines_.size(); }

private:
  std::string_view Next() {
    return next_ < lines_.size() ? lines_[next_++] : std::string_view();
  }

  std::vector<std::string_view> lines_;
  size_t next_ = 0;
  bool broken_ = false;
};

std::optional<ListStatement> ParseStatement(std::string_view text) {
  StatementLines lines(text);
  if (!lines.Header())
    return std::nullopt;
  ListStatement statement;
  const auto role = lines.Take("role");
  const auto version = lines.Take("version");
  const auto sequence = lines.Take("sequence");
  const auto expires = lines.Take("expires");
  const auto sha256 = lines.Take("sha256");
  // expires is left out of this test because it is optional; a line out of order or left over
  // still fails here.
  if (!role || !version || !sequence || !sha256 || !lines.Finished())
    return std::nullopt;
  const auto roleValue = ListRoleNamed(*role);
  const auto sequenceValue = ParseDecimal<uint64_t>(*sequence);
  if (!roleValue || !IsVersionText(*version) || !sequenceValue ||
      sha256->size() != 64 || !IsLowerHex(*sha256))
    return std::nullopt;
  statement.role = *roleValue;
  statement.version = std::string(*version);
  statement.sequence = *sequenceValue;
  if (expires) {
    // An expiry that is present but unreadable refuses the statement; passing it on as empty would
    // mean no expiry.
    statement.expires = ParseDecimal<int64_t>(*expires);
    if (!statement.expires)
      return std::nullopt;
  }
  statement.sha256 = std::string(*sha256);
  return statement;
}

} // namespace

std::string_view ListRoleName(ListRole role) {
  for (const auto &[r, name] : kRoleNames)
    if (r == role)
      return name;
  return "?";
}

std::optional<ListRole> ListRoleNamed(std::string_view name) {
  for (const auto &[role, n] : kRoleNames)
    if (n == name)
      return role;
  return std::nullopt;
}

std::string ListStatement::Text() const {
  // The order must stay that of ParseStatement, which takes the lines one after another.
  std::string text = std::string(kHeader) + "\n";
  text += "role " + std::string(ListRoleName(role)) + "\n";
  text += "version " + version + "\n";
  text += "sequence " + std::to_string(sequence) + "\n";
  if (expires)
    text += "expires " + std::to_string(*expires) + "\n";
  text += "sha256 " + sha256 + "\n";
  return text;
}

std::string ListStatement::Signed(const std::string &privateKeyPem) const {
  if (!IsVersionText(version))
    throw ContentSignatureError("the version \"" + version +
                                "\" cannot be signed (at most " +
                                std::to_string(kMaxVersionLength) +
                                " letters, digits, '.', '_' or '-')");
  const std::string text = Text();
  return text + std::string(kSignatureKey) +
         ContentSignature::Sign(privateKeyPem, AsBytes(text)) + "\n";
}

std::optional<ListStatement>
ListStatement::Read(std::string_view signatureFile,
                    std::span<const ContentSignature::PublicKey> keys,
                    Refusal &why, size_t *keyIndex) {
  // Only the start is compared here; that the first line is the header and nothing more is checked
  // after verification.
  if (!signatureFile.starts_with(kHeader)) {
    why = Refusal::OldFormat;
    return std::nullopt;
  }
  // Finds the newline before the last signature line. If the signed text has 100 bytes, its final
  // newline included, at is 99: the verified part is bytes 0 to 99, ending as Text() does, and the
  // signature starts at 110, after the ten characters of the key.
  const size_t at =
      signatureFile.rfind(std::string("\n") + std::string(kSignatureKey));
  if (at == std::string_view::npos) {
    why = Refusal::Malformed;
    return std::nullopt;
  }
  const std::string_view text = signatureFile.substr(0, at + 1);
  const std::string_view signature =
      signatureFile.substr(at + 1 + kSignatureKey.size());
  const auto verified =
      ContentSignature::VerifyingKey(AsBytes(text), signature, keys);
  if (!verified) {
    why = Refusal::NotVerified;
    return std::nullopt;
  }
  // Only signed text is parsed.
  auto statement = ParseStatement(text);
  why = statement ? Refusal::None : Refusal::Malformed;
  // keyIndex may be null and is written only on success.
  if (statement && keyIndex)
    *keyIndex = *verified;
  return statement;
}

} // namespace sprout
