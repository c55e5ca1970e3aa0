#include "hotupdate/ContentSignature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

namespace sprout {
namespace {

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  text.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), int(bytes.size()))));
  return text;
}

// The PKCS #8 PEM form of a raw 32-byte Ed25519 seed.
std::string PemOfSeed(const std::vector<uint8_t>& seed) {
  std::vector<uint8_t> der = FromHex("302e020100300506032b657004220420");
  der.insert(der.end(), seed.begin(), seed.end());
  return "-----BEGIN PRIVATE KEY-----\n" + Base64(der) + "\n-----END PRIVATE KEY-----\n";
}

ContentSignature::PublicKey KeyOf(const std::string& text) {
  std::string error;
  auto keys = ParseContentPublicKeys(text, error);
  EXPECT_TRUE(keys && keys->size() == 1) << error;
  return keys ? keys->front() : ContentSignature::PublicKey{};
}

std::span<const uint8_t> AsBytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// RFC 8032, section 7.1, tests 1 to 3.
TEST(ContentSignatureTest, Rfc8032VectorsVerifyAndSignAlike) {
  struct Vector {
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
  } vectors[] = {
      {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
       "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
       "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
      {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
      {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.publicKey);
    const auto message = FromHex(v.message);
    const std::string publicText = Base64(FromHex(v.publicKey));
    const std::string signatureText = Base64(FromHex(v.signature));
    const ContentSignature::PublicKey key = KeyOf(publicText);
    EXPECT_TRUE(ContentSignature::Verify(message, signatureText, std::span(&key, 1)));
    // The same key read from its PEM form signs to the same bytes: Ed25519 is deterministic.
    const std::string pem = PemOfSeed(FromHex(v.seed));
    EXPECT_EQ(ContentSignature::PublicKeyOf(pem), publicText);
    EXPECT_EQ(ContentSignature::Sign(pem, message), signatureText);

    auto flipped = FromHex(v.signature);
    flipped[10] ^= 0x01;
    EXPECT_FALSE(ContentSignature::Verify(message, Base64(flipped), std::span(&key, 1)));
  }
}

TEST(ContentSignatureTest, TamperedListsAndSignaturesAreRefused) {
  const auto current = ContentSignature::GenerateKeyPair();
  const auto other = ContentSignature::GenerateKeyPair();
  const std::string list = "{\"length\":1,\"node\":[{\"name\":\"Lua/main\",\"md5\":\"0123\"}]}";
  const std::string good = ContentSignature::Sign(current.privateKeyPem, AsBytes(list));
  std::string changed = list;
  changed[20] ^= 0x20;
  std::string error;
  const auto currentOnly = *ParseContentPublicKeys(current.publicKey, error);
  // During a key change the app carries both keys, the old one first.
  const auto rotation = *ParseContentPublicKeys(other.publicKey + "," + current.publicKey, error);

  struct Case {
    const char* what;
    std::string list;
    std::string signature;
    const std::vector<ContentSignature::PublicKey>& keys;
    bool trusted;
  } cases[] = {
      {"the signed bytes", list, good, currentOnly, true},
      {"a trailing line break after the signature", list, good + "\n", currentOnly, true},
      {"either key of a rotation", list, good, rotation, true},
      {"one byte of the list changed", changed, good, currentOnly, false},
      {"a list with a byte appended", list + " ", good, currentOnly, false},
      {"a signature from another key", list, ContentSignature::Sign(other.privateKeyPem, AsBytes(list)), currentOnly, false},
      {"a truncated signature", list, good.substr(0, 60), currentOnly, false},
      {"an empty signature", list, "", currentOnly, false},
      {"a signature that is not Base64", list, std::string(88, '*'), currentOnly, false},
      {"a signature of 65 bytes", list, Base64(std::vector<uint8_t>(65, 1)), currentOnly, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContentSignature::Verify(AsBytes(c.list), c.signature, c.keys), c.trusted) << c.what;
  }
}

TEST(ContentSignatureTest, PublicKeySettingsAreParsedStrictly) {
  const std::string a = ContentSignature::GenerateKeyPair().publicKey;
  const std::string b = ContentSignature::GenerateKeyPair().publicKey;
  struct Case {
    std::string text;
    size_t keys;  // 0: refused
  } cases[] = {
      {a, 1},
      {a + "," + b, 2},
      {" " + a + ",\n " + b + " ", 2},
      {"", 0},
      {" , ", 0},
      {a.substr(0, 43), 0},
      {a + "x", 0},
      {Base64(std::vector<uint8_t>(31, 7)), 0},
      {a + ",not-a-key", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto keys = ParseContentPublicKeys(c.text, error);
    EXPECT_EQ(keys ? keys->size() : 0u, c.keys) << "'" << c.text << "' " << error;
    if (!keys) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(ContentSignatureTest, GeneratedPairsSignAndTheirErrorsNeverQuoteTheKey) {
  const auto pair = ContentSignature::GenerateKeyPair();
  EXPECT_NE(pair.privateKeyPem.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(ContentSignature::PublicKeyOf(pair.privateKeyPem), pair.publicKey);
  EXPECT_NE(ContentSignature::GenerateKeyPair().publicKey, pair.publicKey);

  const std::string notAKey = "-----BEGIN PRIVATE KEY-----\nc2VjcmV0LXRleHQ=\n-----END PRIVATE KEY-----\n";
  try {
    ContentSignature::Sign(notAKey, AsBytes(std::string("x")));
    FAIL() << "signed with a text that is no key";
  } catch (const ContentSignatureError& e) {
    EXPECT_EQ(std::string(e.what()).find("c2VjcmV0"), std::string::npos) << e.what();
  }
  // Neither is an empty text.
  EXPECT_THROW(ContentSignature::PublicKeyOf(""), ContentSignatureError);
}

}  // namespace
}  // namespace sprout
