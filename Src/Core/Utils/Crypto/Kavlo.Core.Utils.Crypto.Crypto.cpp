/*
 * Encrypts and decrypts strings and streams, and holds the process-wide built-in keys. Strings
 * pass through Encrypt and Decrypt, which join a cipher with a text encoding and Base64, while
 * streams pass through TransformStream as raw bytes. Calls without a key fetch one from
 * BuiltInKey, which first lets a registered key source replace the defaults. A value has to be
 * decrypted with the algorithm and key that encrypted it.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"

#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Base64.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Ciphers.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <mutex>

namespace Kavlo {

namespace {

using Platform::TEncoding;
using Platform::TEncodingPtr;

struct TBuiltInKeys
{
  // Guards the three keys, Source and SourceAsked. Where both mutexes are needed, SourceLock is
  // taken first. This one must be free while the source runs, because it is not recursive and
  // SetBuiltInKey takes it.
  std::mutex Lock;
  std::string Blowfish = "Qv5!Kavlo#Key";
  std::string AES256 = "Quenvale5-Core/AES256*Key#2026!!";
  // Ours: packages encrypted elsewhere under another pass phrase do not read.
  std::string ActionPackage = "Qv5-Pkgx#Obscr";
  TCryptoUtils::TBuiltInKeySource Source;
  bool SourceAsked = false;
  // Held while the source answers, so no thread meanwhile uses a default key.
  std::recursive_mutex SourceLock;

  // Returns a reference into the shared object, so a caller must hold Lock for as long as it reads
  // or assigns through it.
  std::string& For(TBuiltInKey key)
  {
    switch (key) {
    case TBuiltInKey::bkBlowfish:
      return Blowfish;
    case TBuiltInKey::bkAES256:
      return AES256;
    case TBuiltInKey::bkActionPackage:
      break;
    }
    return ActionPackage;
  }
};

TBuiltInKeys& BuiltInKeys()
{
  // Built on the first call, which C++ makes thread-safe, so the keys are ready even for code that
  // runs during static initialization.
  static TBuiltInKeys keys;
  return keys;
}

std::string AsString(const TBytes& bytes)
{
  return std::string(bytes.begin(), bytes.end());
}

// Blowfish keys are the key text in the ANSI code page.
TBlowfishCipher BlowfishFor(const std::string& key)
{
  return TBlowfishCipher(AsBytes(TEncoding::ANSI()->GetBytes(key)));
}

std::string Encrypt(TCryptoAlgorithm algorithm, const std::string& value, const std::string& key)
{
  // Blowfish encrypts the value's bytes as they come, whereas AES first converts the text to the
  // Unicode encoding and takes the key's bytes unconverted. Decrypt mirrors both choices; changing
  // one side alone makes stored values unreadable.
  if (algorithm == TCryptoAlgorithm::Blowfish)
    return Base64Encode(BlowfishFor(key).EncryptCFB8(AsBytes(value)));
  return Base64Encode(Aes256EcbEncrypt(AsBytes(key), AsBytes(TEncoding::Unicode()->GetBytes(value))));
}

constexpr const char* NotEncryptedWithThisKey =
  "The value cannot be decrypted: it was not encrypted with this key or it is damaged";

// Plain bytes that do not form valid text mean the value was not made by
// the matching encryption (another key, damaged or cut text).
std::string PlainText(TEncodingPtr encoding, const std::string& plain)
{
  if (!encoding->IsValidText(plain))
    throw ECryptoError(NotEncryptedWithThisKey);
  return encoding->GetString(plain);
}

// Wrong padding is what another key or a damaged text gives.
std::string DecryptAes(const std::string& key, const TBytes& cipher)
{
  try {
    return AsString(Aes256EcbDecrypt(AsBytes(key), cipher));
  } catch (const Exception&) {
    // Replaces the cipher's own error text, so a wrong key reads the same here as in PlainText.
    throw ECryptoError(NotEncryptedWithThisKey);
  }
}

std::string Decrypt(TCryptoAlgorithm algorithm, const std::string& value, const std::string& key)
{
  try {
    const TBytes cipher = Base64Decode(value);
    // CFB8 carries no padding that could reveal a wrong key, so the check for valid UTF-8 in
    // PlainText is what detects one here.
    if (algorithm == TCryptoAlgorithm::Blowfish)
      return PlainText(TEncoding::UTF8(), AsString(BlowfishFor(key).DecryptCFB8(cipher)));
    return PlainText(TEncoding::Unicode(), DecryptAes(key, cipher));
  } catch (const ECryptoError&) {
    // Errors from PlainText and DecryptAes already have their final text and pass through
    // unchanged. Other standard exceptions are turned into ECryptoError below, so callers need to
    // handle one type.
    throw;
  } catch (const std::exception& e) {
    throw ECryptoError(e.what());
  }
}

void TransformStream(Platform::TStream& source, Platform::TStream& destination, const std::string& key, bool encrypt)
{
  constexpr std::size_t ChunkSize = 8192;
  const TBlowfishCipher cipher = BlowfishFor(key);
  // One chain serves the whole stream and carries the cipher state from chunk to chunk. A new
  // chain for each chunk would restart the chaining every 8192 bytes and change the format.
  TBlowfishCipher::TChain chain(cipher, encrypt);
  // This is the full size, not what is left after the current position, so the source is expected
  // to stand at its start.
  std::int64_t remaining = source.GetSize();
  std::vector<std::uint8_t> input(ChunkSize);
  std::vector<std::uint8_t> output(ChunkSize);
  while (remaining > 0) {
    // The last chunk may be short and is not padded: 20000 bytes go through as 8192, 8192 and
    // 3616. An empty source writes nothing.
    const std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(remaining, ChunkSize));
    source.ReadBuffer(input.data(), count);
    chain.Transform(std::span(input).first(count), std::span(output).first(count));
    destination.WriteBuffer(output.data(), count);
    remaining -= static_cast<std::int64_t>(count);
  }
}

} // namespace

std::string TCryptoUtils::EncryptString(TCryptoAlgorithm algorithm, const std::string& value)
{
  // Returns before the key is fetched, so an empty value does not cause the key source to be
  // asked.
  if (value.empty())
    return {};
  return Encrypt(algorithm, value, BuiltInKey(algorithm));
}

std::string TCryptoUtils::DecryptString(TCryptoAlgorithm algorithm, const std::string& value)
{
  if (value.empty())
    return {};
  return Decrypt(algorithm, value, BuiltInKey(algorithm));
}

std::string TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm algorithm, const std::string& value,
                                               const std::string& key)
{
  if (value.empty())
    return {};
  if (key.empty())
    throw Platform::EArgumentException("Empty password provided to EncryptStringWithKey ");
  return Encrypt(algorithm, value, key);
}

std::string TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm algorithm, const std::string& value,
                                               const std::string& key)
{
  if (value.empty())
    return {};
  if (key.empty())
    throw Platform::EArgumentException("Empty password provided to DecryptStringWithKey ");
  return Decrypt(algorithm, value, key);
}

void TCryptoUtils::EncryptStream(Platform::TStream& source, Platform::TStream& destination, const std::string& key)
{
  TransformStream(source, destination, key, true);
}

void TCryptoUtils::DecryptStream(Platform::TStream& source, Platform::TStream& destination, const std::string& key)
{
  TransformStream(source, destination, key, false);
}

namespace {

TBuiltInKey KeyOf(TCryptoAlgorithm algorithm)
{
  // Whatever is not Blowfish counts as AES256, as in Encrypt and Decrypt. A further algorithm
  // would have to be added in all three places.
  return algorithm == TCryptoAlgorithm::Blowfish ? TBuiltInKey::bkBlowfish : TBuiltInKey::bkAES256;
}

} // namespace

std::string TCryptoUtils::BuiltInKey(TCryptoAlgorithm algorithm)
{
  return BuiltInKey(KeyOf(algorithm));
}

void TCryptoUtils::SetBuiltInKey(TCryptoAlgorithm algorithm, const std::string& value)
{
  SetBuiltInKey(KeyOf(algorithm), value);
}

std::string TCryptoUtils::BuiltInKey(TBuiltInKey key)
{
  TBuiltInKeys& keys = BuiltInKeys();
  {
    // Recursive so that a source may itself call BuiltInKey on the same thread without blocking on
    // its own lock.
    std::lock_guard sourceLock(keys.SourceLock);
    TBuiltInKeySource source;
    {
      std::lock_guard lock(keys.Lock);
      if (!keys.SourceAsked && keys.Source) {
        // Set before the source runs: a nested call from the source then returns the current key
        // instead of asking again without end.
        keys.SourceAsked = true;
        // The copy lets the source run after Lock is released, even if SetBuiltInKeySource
        // replaces the original meanwhile.
        source = keys.Source;
      }
    }
    if (source)
      for (TBuiltInKey each : {TBuiltInKey::bkBlowfish, TBuiltInKey::bkAES256, TBuiltInKey::bkActionPackage}) {
        const std::string configured = source(each);
        // SetBuiltInKey raises on an empty value, so an empty answer is skipped and the current
        // key stays. A non-empty answer overwrites even a key set earlier by hand.
        if (!configured.empty())
          SetBuiltInKey(each, configured);
      }
  }
  std::lock_guard lock(keys.Lock);
  return keys.For(key);
}

void TCryptoUtils::SetBuiltInKeySource(TBuiltInKeySource source)
{
  TBuiltInKeys& keys = BuiltInKeys();
  std::lock_guard lock(keys.Lock);
  keys.Source = std::move(source);
  // Makes the next BuiltInKey call ask the new source. Until then, the keys obtained from an
  // earlier source stay in force.
  keys.SourceAsked = false;
}

void TCryptoUtils::SetBuiltInKey(TBuiltInKey key, const std::string& value)
{
  if (value.empty())
    throw Platform::EArgumentException("The built-in encryption key cannot be empty");
  TBuiltInKeys& keys = BuiltInKeys();
  std::lock_guard lock(keys.Lock);
  keys.For(key) = value;
}

// Hashing turns both inputs into digests of equal length, so the comparison covers the same number
// of bytes whatever was passed in. CRYPTO_memcmp does not stop at the first difference, as an
// ordinary comparison may.
bool TCryptoUtils::SameSecret(std::string_view a, std::string_view b)
{
  std::uint8_t digestA[SHA256_DIGEST_LENGTH];
  std::uint8_t digestB[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), digestA);
  SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), digestB);
  return CRYPTO_memcmp(digestA, digestB, SHA256_DIGEST_LENGTH) == 0;
}

} // namespace Kavlo
