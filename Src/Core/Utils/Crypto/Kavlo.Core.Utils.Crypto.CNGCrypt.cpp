/*
 * Encrypts and decrypts texts, byte buffers, streams and files under a password. Texts go to
 * TCryptoUtils; the other kinds pass whole through Seal and Open, which work in memory and return
 * only a complete result. Seal writes a header, derives a key from the password and the salt, and
 * encrypts with the header as associated data. Open reads that header back, or turns to
 * OpenPlainForm when the magic is absent. The order in which Seal appends the fields and the
 * offset constants must change together.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CNGCrypt.h"

#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Ciphers.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string_view>

namespace Kavlo {

namespace {

constexpr std::string_view SealMagic = "KVAE";
constexpr std::uint8_t SealVersion = 1;
// PBKDF2-HMAC-SHA-256 as current guidance asks for it.
constexpr std::uint32_t SealIterations = 600000;
// A count beyond this is damage, not something to spend minutes on.
constexpr std::uint32_t MaxSealIterations = 10000000;
constexpr std::size_t SaltSize = 16;
constexpr std::size_t NonceSize = 12;
// After the 4-byte magic and the version byte the count starts at 5, the salt at 9 and the nonce
// at 25; the header is 37 bytes long.
constexpr std::size_t IterationsOffset = SealMagic.size() + 1;
constexpr std::size_t SaltOffset = IterationsOffset + 4;
constexpr std::size_t NonceOffset = SaltOffset + SaltSize;
constexpr std::size_t HeaderSize = NonceOffset + NonceSize;

void RequirePassword(const std::string& password, const char* operation)
{
  if (password.empty())
    throw Platform::EArgumentException(std::string("Empty password provided to TCNGCrypt.") + operation);
}

// A derived key, wiped when it goes.
struct TDerivedKey
{
  TBytes Bytes;
  // A vector frees its memory without clearing it; OPENSSL_cleanse is a write the optimiser does
  // not drop.
  ~TDerivedKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

TBytes Seal(std::span<const std::uint8_t> plain, const std::string& password)
{
  TBytes sealed(SealMagic.begin(), SealMagic.end());
  sealed.push_back(SealVersion);
  // Highest byte first: 600000 is 0x000927C0 and is stored as 00 09 27 C0.
  for (int shift = 24; shift >= 0; shift -= 8)
    sealed.push_back(static_cast<std::uint8_t>(SealIterations >> shift));
  // Drawn anew for each call, since GCM must not use one key and nonce pair for two different
  // inputs.
  const TBytes salt = RandomBytes(SaltSize);
  const TBytes nonce = RandomBytes(NonceSize);
  sealed.insert(sealed.end(), salt.begin(), salt.end());
  sealed.insert(sealed.end(), nonce.begin(), nonce.end());
  const TDerivedKey key{DeriveKeyFromPassword(password, salt, SealIterations)};
  // Here sealed holds exactly the header. Anything else appended before this call would be covered
  // by the tag too, and Open, which passes only the first HeaderSize bytes, would reject the
  // result.
  const TBytes encrypted = Aes256GcmSeal(key.Bytes, nonce, sealed, plain);
  sealed.insert(sealed.end(), encrypted.begin(), encrypted.end());
  return sealed;
}

constexpr const char* NotEncryptedOrCut = "it was not encrypted under a password, or it is cut short";
constexpr const char* WrongPasswordOrDamaged = "the password is wrong or it is damaged";

bool HasSealMagic(std::span<const std::uint8_t> data)
{
  return data.size() >= SealMagic.size() && std::equal(SealMagic.begin(), SealMagic.end(), data.begin());
}

// The plain form other hosts write: whole blocks, whose padding is all that
// can tell a wrong password (it misses about one in 256).
TBytes OpenPlainForm(std::span<const std::uint8_t> encrypted, const std::string& password, const std::string& cannot)
{
  // Padding turns even an empty text into one block, so empty input is refused by itself; the
  // remainder test would let it through, as 0 % 16 is 0.
  if (encrypted.empty() || encrypted.size() % AesBlockSize != 0)
    throw ECryptoError(cannot + NotEncryptedOrCut);
  try {
    return Aes256EcbDecrypt(AsBytes(password), encrypted);
  } catch (const Exception&) {
    throw ECryptoError(cannot + WrongPasswordOrDamaged);
  }
}

// subject names what is decrypted in the errors ("The data", "The file x").
TBytes Open(std::span<const std::uint8_t> sealed, const std::string& password, const std::string& subject)
{
  const std::string cannot = subject + " cannot be decrypted: ";
  if (!HasSealMagic(sealed))
    return OpenPlainForm(sealed, password, cannot);
  // The shortest sealed input, that of an empty plain text, is 37 + 16 = 53 bytes; past this check
  // the header reads below stay in range.
  if (sealed.size() < HeaderSize + Aes256GcmTagSize)
    throw ECryptoError(cannot + NotEncryptedOrCut);
  if (sealed[SealMagic.size()] != SealVersion)
    throw ECryptoError(cannot + "its form (version " + std::to_string(sealed[SealMagic.size()]) + ") is not known");
  std::uint32_t iterations = 0;
  for (std::size_t i = 0; i < 4; ++i)
    iterations = iterations << 8 | sealed[IterationsOffset + i];
  // The tag cannot vouch for the count yet, because checking the tag needs the key that the count
  // helps to derive.
  if (iterations == 0 || iterations > MaxSealIterations)
    throw ECryptoError(cannot + "it is damaged");
  const TDerivedKey key{DeriveKeyFromPassword(password, sealed.subspan(SaltOffset, SaltSize), iterations)};
  std::optional<TBytes> plain = Aes256GcmOpen(key.Bytes, sealed.subspan(NonceOffset, NonceSize),
                                              sealed.first(HeaderSize), sealed.subspan(HeaderSize));
  // Only a tag mismatch arrives here as an empty result; other cipher failures leave Aes256GcmOpen
  // as exceptions.
  if (!plain)
    throw ECryptoError(cannot + WrongPasswordOrDamaged);
  return std::move(*plain);
}

std::string_view AsText(const TBytes& bytes)
{
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string WholeStream(Platform::TStream& stream)
{
  stream.SetPosition(0);
  return stream.ReadToEnd();
}

} // namespace

std::string TCNGCrypt::Encrypt(const std::string& text, const std::string& password)
{
  RequirePassword(password, "Encrypt");
  return TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::AES256, text, password);
}

std::string TCNGCrypt::Decrypt(const std::string& text, const std::string& password)
{
  RequirePassword(password, "Decrypt");
  return TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::AES256, text, password);
}

void TCNGCrypt::Encrypt(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                        const std::string& password)
{
  RequirePassword(password, "Encrypt");
  // Seal returns before output is replaced, so a failure leaves output as it was, and input may be
  // a view of output itself.
  output = Seal(input, password);
}

void TCNGCrypt::Decrypt(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                        const std::string& password)
{
  RequirePassword(password, "Decrypt");
  output = Open(input, password, "The data");
}

void TCNGCrypt::Encrypt(Platform::TStream& input, Platform::TStream& output, const std::string& password)
{
  RequirePassword(password, "Encrypt");
  // Both views point into temporaries, which live until the end of the full expression; a view
  // kept in a variable would dangle.
  output.WriteBuffer(AsText(Seal(AsBytes(WholeStream(input)), password)));
}

void TCNGCrypt::Decrypt(Platform::TStream& input, Platform::TStream& output, const std::string& password)
{
  RequirePassword(password, "Decrypt");
  output.WriteBuffer(AsText(Open(AsBytes(WholeStream(input)), password, "The data")));
}

void TCNGCrypt::EncryptFile(const std::string& inputFileName, const std::string& outputFileName,
                            const std::string& password)
{
  RequirePassword(password, "EncryptFile");
  Platform::WriteFileAtomically(outputFileName,
                                AsText(Seal(AsBytes(Platform::ReadFileBytes(inputFileName)), password)));
}

void TCNGCrypt::DecryptFile(const std::string& inputFileName, const std::string& outputFileName,
                            const std::string& password)
{
  RequirePassword(password, "DecryptFile");
  const TBytes plain = Open(AsBytes(Platform::ReadFileBytes(inputFileName)), password, "The file " + inputFileName);
  Platform::WriteFileAtomically(outputFileName, AsText(plain));
}

} // namespace Kavlo
