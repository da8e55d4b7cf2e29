/*
 * Covers the text and stream encryption that the engine stores values with: fixed results,
 * lengths, empty input, foreign input and the replaceable built-in keys. Calls with a key are
 * checked against known texts, while those without one use a built-in key shared by the whole
 * process. Tests that replace such a key therefore save it first and put it back at the end, or
 * later tests in the same process would work with another key.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

using namespace Kavlo;

namespace {

constexpr auto Blowfish = TCryptoAlgorithm::Blowfish;
constexpr auto AES256 = TCryptoAlgorithm::AES256;
// The literal is split after \x9F because the "e" would otherwise count as a further hex digit of
// the escape.
const std::string Unicode = "Gr\xC3\xBC\xC3\x9F"
                            "e, \xE4\xB8\x96\xE7\x95\x8C";

// Reduces a long output to a short text that can be written down as the expected value.
std::string Sha256Hex(const std::string& bytes)
{
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string text;
  for (unsigned char byte : digest) {
    static constexpr char digits[] = "0123456789abcdef";
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

} // namespace

// Expected texts were computed independently from the stored formats.
TEST(CryptoUtils, KnownAnswersWithKey)
{
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(Blowfish, "abc", "secret"), "ml2l");
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(Blowfish, Unicode, "secret"), "vKGQWtaVpJsfrXEE7YnH");
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(Blowfish, "abc", "P\xC3\xA4ssw\xC3\xB6rd"),
            "7f0v"); // key in the ANSI code page
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(AES256, "abc", "secret"), "nqHbeQ35RdxBw4aYAoKBZV==");
  EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(AES256, Unicode, "secret"),
            "pI7IH4hFhdsa7iYIcEkBkgl8QddjkiPc/lDuZTvZWfc=");
  for (TCryptoAlgorithm algorithm : {Blowfish, AES256})
    EXPECT_EQ(
      TCryptoUtils::DecryptStringWithKey(algorithm, TCryptoUtils::EncryptStringWithKey(algorithm, Unicode, "k"), "k"),
      Unicode);
}

TEST(CryptoUtils, LengthsFollowTheStoredForms)
{
  for (std::size_t length : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 17u, 100u}) {
    const std::string value(length, 'x');
    EXPECT_EQ(TCryptoUtils::EncryptString(Blowfish, value).size(), 4 * ((length + 2) / 3)) << length;
    // AES works on UTF-16, two bytes for each 'x', and always adds padding. Length 7 gives 14 / 16
    // + 1 = 1 block, while length 8 fills a block and gives 16 / 16 + 1 = 2, so 32 bytes and 44
    // characters.
    const std::size_t cipherBytes = 16 * (2 * length / 16 + 1);
    EXPECT_EQ(TCryptoUtils::EncryptString(AES256, value).size(), 4 * ((cipherBytes + 2) / 3)) << length;
    // No salt or random start value enters the form, so equal values give equal texts.
    EXPECT_EQ(TCryptoUtils::EncryptString(AES256, value), TCryptoUtils::EncryptString(AES256, value));
  }
}

TEST(CryptoUtils, EmptyValuesKeysAndFailures)
{
  for (TCryptoAlgorithm algorithm : {Blowfish, AES256}) {
    EXPECT_EQ(TCryptoUtils::EncryptString(algorithm, ""), "");
    EXPECT_EQ(TCryptoUtils::DecryptString(algorithm, ""), "");
    // An empty value comes back empty before the key is looked at, so even an empty key raises
    // nothing here.
    EXPECT_EQ(TCryptoUtils::EncryptStringWithKey(algorithm, "", ""), "");
    EXPECT_EQ(TCryptoUtils::DecryptStringWithKey(algorithm, "", ""), "");
  }
  try {
    TCryptoUtils::EncryptStringWithKey(Blowfish, "x", "");
    FAIL();
  } catch (const Platform::EArgumentException& e) {
    // The space at the end belongs to the message and is compared as well.
    EXPECT_EQ(e.Message(), "Empty password provided to EncryptStringWithKey ");
  }
  try {
    // "x" is no valid Base64 either, so the key has to be checked before the value is decoded.
    TCryptoUtils::DecryptStringWithKey(AES256, "x", "");
    FAIL();
  } catch (const Platform::EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Empty password provided to DecryptStringWithKey ");
  }
}

// A value the matching encryption did not make never reads back as text.
TEST(CryptoUtils, DecryptingForeignTextRaises)
{
  const std::string aesStored = TCryptoUtils::EncryptStringWithKey(AES256, "secret value", "right");
  // AES input fails on its block length or padding. Blowfish keeps the length and has no padding,
  // so there the decrypted bytes must fail to form UTF-8: "vKLY" gives "Gr" and the first of the
  // two bytes of the next character.
  const struct
  {
    TCryptoAlgorithm Algorithm;
    std::string Value;
    std::string Key;
  } cases[] = {
    {AES256, aesStored, "wrong"},
    {Blowfish, "vKGQWtaVpJsfrXEE7YnH", "other"}, // Unicode under "secret"
    {AES256, "not base64!", "secret"},
    {Blowfish, "not base64!", "secret"},
    {AES256, "nqRnmZ74", "secret"}, // "abc" cut to less than a block
    {Blowfish, "vKLY", "secret"},   // Unicode cut inside a character
    {AES256, "////////////////////////", "secret"},
    {Blowfish, "////////////////////////", "secret"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(TCryptoUtils::DecryptStringWithKey(c.Algorithm, c.Value, c.Key), ECryptoError) << c.Value;
    // The same values must fail under the built-in key too, which holds as long as that key is
    // none of those they were made with.
    EXPECT_THROW(TCryptoUtils::DecryptString(c.Algorithm, c.Value), ECryptoError) << c.Value;
  }
}

TEST(CryptoUtils, BuiltInKeysAreASetting)
{
  const std::string before = TCryptoUtils::EncryptString(Blowfish, "value");
  EXPECT_EQ(TCryptoUtils::DecryptString(Blowfish, before), "value");
  // Saved before the change, as this is the value that the last steps restore.
  const std::string original = TCryptoUtils::BuiltInKey(Blowfish);
  TCryptoUtils::SetBuiltInKey(Blowfish, "another key");
  EXPECT_NE(TCryptoUtils::EncryptString(Blowfish, "value"), before);
  TCryptoUtils::SetBuiltInKey(Blowfish, original);
  // Getting the first text again shows that the key was fully restored and that nothing of the
  // other key is kept.
  EXPECT_EQ(TCryptoUtils::EncryptString(Blowfish, "value"), before);
  EXPECT_THROW(TCryptoUtils::SetBuiltInKey(AES256, ""), Platform::EArgumentException);
}

TEST(CryptoUtils, ThePackagePassPhraseIsABuiltInKeyOfItsOwn)
{
  const std::string original = TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage);
  // A replacement phrase of another length fails here, so a change of the default does not pass
  // unnoticed.
  EXPECT_EQ(original.size(), 14u);
  EXPECT_NE(original, TCryptoUtils::BuiltInKey(Blowfish));
  const std::string blowfish = TCryptoUtils::BuiltInKey(Blowfish);
  TCryptoUtils::SetBuiltInKey(TBuiltInKey::bkActionPackage, "another phrase");
  EXPECT_EQ(TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage), "another phrase");
  // Setting one key must leave the others alone; a shared slot would show here.
  EXPECT_EQ(TCryptoUtils::BuiltInKey(Blowfish), blowfish);
  TCryptoUtils::SetBuiltInKey(TBuiltInKey::bkActionPackage, original);
}

TEST(CryptoUtils, SameSecretComparesWholeValues)
{
  // The pairs differ in case, in a trailing space or in length, so neither trimming nor comparing
  // just the common prefix would pass.
  const struct
  {
    const char* A;
    const char* B;
    bool Same;
  } cases[] = {{"", "", true},   {"secret", "secret", true}, {"secret", "Secret", false}, {"secret", "secret ", false},
               {"", "x", false}, {"abc", "ab", false}};
  for (const auto& c : cases)
    EXPECT_EQ(TCryptoUtils::SameSecret(c.A, c.B), c.Same) << c.A << " / " << c.B;
}

TEST(CryptoUtils, StreamsKeepTheirLength)
{
  // 16389 bytes are no multiple of 8 or 16, so a cipher that padded its last block would change
  // the length.
  std::string data(8192 * 2 + 5, '\0');
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>((i * 7) & 255);
  Platform::TMemoryStream plain;
  plain.WriteBuffer(data);
  // Writing left the position at the end; the rewind makes the encryption start at the first byte.
  // The encrypted stream is rewound below for the same reason.
  plain.SetPosition(0);
  Platform::TMemoryStream encrypted;
  TCryptoUtils::EncryptStream(plain, encrypted, "pkg key");
  EXPECT_EQ(encrypted.Memory().size(), data.size());
  // The digest fixes all 16389 bytes at once, so a change that still decrypts its own output is
  // caught as well.
  EXPECT_EQ(Sha256Hex(encrypted.Memory()), "108e04b75cc4887ecafc00db05fc1b6c0af5fe57343c35e122b21e523b3d8b2d");

  encrypted.SetPosition(0);
  Platform::TMemoryStream decrypted;
  TCryptoUtils::DecryptStream(encrypted, decrypted, "pkg key");
  EXPECT_EQ(decrypted.Memory(), data);
}
