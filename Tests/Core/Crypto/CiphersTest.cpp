/*
 * Pins the Base64 and cipher primitives to fixed results, below the classes that build stored
 * texts from them. Small helpers turn literals into byte spans, hex or UTF-16LE, and most results
 * are compared as Base64 so that they read like stored values. The chain test feeds data in pieces
 * and so also covers the state kept between calls.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Base64.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Ciphers.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace Kavlo;

namespace {

// Gives a view without copying, so the text must outlive the span; the literals used here do.
std::span<const std::uint8_t> Bytes(std::string_view text)
{
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(std::span<const std::uint8_t> bytes)
{
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Puts the low byte first: 'a' becomes 61 00. Characters outside the basic plane give two units
// and so four bytes.
TBytes Utf16LE(std::string_view utf8)
{
  TBytes bytes;
  for (char16_t unit : Platform::Utf8ToUtf16(utf8)) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

} // namespace

TEST(Base64, RoundTripsAndRejectsBadText)
{
  for (std::string_view text : {"", "a", "ab", "abc", "abcd", "\xFF\x00\x10"}) {
    const std::string encoded = Base64Encode(Bytes(text));
    // Each group of up to three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8,
    // with the integer division done first.
    EXPECT_EQ(encoded.size(), (text.size() + 2) / 3 * 4);
    const TBytes decoded = Base64Decode(encoded);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), text);
  }
  EXPECT_EQ(Base64Encode(Bytes("abc")), "YWJj");
  EXPECT_EQ(Base64Encode(Bytes("ab")), "YWI=");
  // Three characters without '=' are no complete group, and '*' in the next line is outside the
  // alphabet.
  EXPECT_THROW(Base64Decode("YWJ"), Exception);
  EXPECT_THROW(Base64Decode("YW*j"), Exception);
}

// Expected texts were computed independently from the same definitions.
TEST(Ciphers, BlowfishCfb8KnownAnswers)
{
  const TBlowfishCipher cipher(Bytes("secret"));
  // CFB8 adds no padding: three bytes stay three bytes, which are four Base64 characters.
  EXPECT_EQ(Base64Encode(cipher.EncryptCFB8(Bytes("abc"))), "ml2l");
  const std::string text = "Gr\xC3\xBC\xC3\x9F"
                           "e, \xE4\xB8\x96\xE7\x95\x8C";
  const TBytes encrypted = cipher.EncryptCFB8(Bytes(text));
  EXPECT_EQ(Base64Encode(encrypted), "vKLYPyvQyUvxnFWK3QcM");
  const TBytes decrypted = cipher.DecryptCFB8(encrypted);
  EXPECT_EQ(std::string(decrypted.begin(), decrypted.end()), text);
}

TEST(Ciphers, Aes256EcbKnownAnswers)
{
  EXPECT_EQ(Base64Encode(Aes256EcbEncrypt(Bytes("secret"), Utf16LE("abc"))), "nqHbeQ35RdxBw4aYAoKBZV==");
  const TBytes plain = Utf16LE("Gr\xC3\xBC\xC3\x9F"
                               "e, \xE4\xB8\x96\xE7\x95\x8C");
  const TBytes encrypted = Aes256EcbEncrypt(Bytes("secret"), plain);
  // Nine characters are 18 bytes of UTF-16, padded to 32, hence 44 characters of Base64.
  EXPECT_EQ(Base64Encode(encrypted), "pI7IH4hFhdsa7iYIcEkBkgl8QddjkiPc/lDuZTvZWfc=");
  EXPECT_EQ(Aes256EcbDecrypt(Bytes("secret"), encrypted), plain);
  EXPECT_EQ(Aes256EcbEncrypt(Bytes("k"), TBytes(16)).size(), 32u); // a whole padding block
  EXPECT_THROW(Aes256EcbDecrypt(Bytes("wrong key"), encrypted), Exception);
}

TEST(Ciphers, BlowfishChainAcrossPiecesWithPartialTail)
{
  // 21 bytes are two Blowfish blocks of 8 and a tail of 5.
  TBytes data(21);
  std::iota(data.begin(), data.end(), std::uint8_t{0});
  const TBlowfishCipher cipher(Bytes("key"));
  TBytes encrypted(data.size());
  TBlowfishCipher::TChain encryptor(cipher, true);
  // The first piece ends on a block boundary, and the chain carries its state into the second,
  // which holds one block and the tail.
  encryptor.Transform(std::span(data).first(8), std::span(encrypted).first(8));
  encryptor.Transform(std::span(data).subspan(8), std::span(encrypted).subspan(8));
  EXPECT_EQ(Hex(encrypted), "b22b4c73f321b194b65561c98698c7de2bbe5c0cce");

  TBytes decrypted(data.size());
  TBlowfishCipher::TChain decryptor(cipher, false);
  // Decrypts in one piece what was encrypted in two, so the split must not show in the result.
  decryptor.Transform(encrypted, decrypted);
  EXPECT_EQ(decrypted, data);
  // The partial tail ended the chain, so even a whole block is refused afterwards.
  EXPECT_THROW(decryptor.Transform(std::span(data).first(8), std::span(decrypted).first(8)), Exception);
}
