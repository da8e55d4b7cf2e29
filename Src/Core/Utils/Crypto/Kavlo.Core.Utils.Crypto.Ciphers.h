#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The two ciphers behind stored secrets, byte for byte as other installations
// wrote them. Key material is wiped when a cipher is destroyed.
namespace Kavlo {

using TBytes = std::vector<std::uint8_t>;

// The bytes of a string as the ciphers take them.
inline std::span<const std::uint8_t> AsBytes(std::string_view bytes)
{
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Blowfish under the SHA-1 digest of the key bytes, with the encryption of
// eight zero bytes as the initial vector.
class TBlowfishCipher
{
public:
  explicit TBlowfishCipher(std::span<const std::uint8_t> keyBytes);
  ~TBlowfishCipher();
  TBlowfishCipher(const TBlowfishCipher&) = delete;
  TBlowfishCipher& operator=(const TBlowfishCipher&) = delete;

  // 8-bit cipher feedback: as many output bytes as input bytes.
  TBytes EncryptCFB8(std::span<const std::uint8_t> plain) const;
  TBytes DecryptCFB8(std::span<const std::uint8_t> cipher) const;

  // Block chaining over a whole stream fed in pieces (any sizes, in order);
  // a final partial block is XORed with the encrypted chaining value.
  class TChain
  {
  public:
    TChain(const TBlowfishCipher& cipher, bool encrypt);
    // Transforms the next piece; a partial block may only come last.
    void Transform(std::span<const std::uint8_t> input, std::span<std::uint8_t> output);

  private:
    const TBlowfishCipher& FCipher;
    const bool FEncrypt;
    std::array<std::uint8_t, 8> FChainValue;
    std::size_t FPendingCount = 0;
  };

private:
  friend class TChain;
  TBytes TransformCFB8(std::span<const std::uint8_t> input, bool encrypt) const;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

  struct TSchedule;
  std::unique_ptr<TSchedule> FSchedule;
  std::array<std::uint8_t, 8> FInitialVector{};
};

// AES-256 in ECB mode with PKCS#7 padding under the SHA-256 digest of the key
// bytes: the cipher text is whole blocks, one more than the plain text fills.
// Decryption raises Kavlo::Exception when the padding is wrong.
constexpr std::size_t AesBlockSize = 16;
TBytes Aes256EcbEncrypt(std::span<const std::uint8_t> keyBytes, std::span<const std::uint8_t> plain);
TBytes Aes256EcbDecrypt(std::span<const std::uint8_t> keyBytes, std::span<const std::uint8_t> cipher);

// Count bytes from the system's secure random source. Raises Kavlo::Exception
// when it fails.
TBytes RandomBytes(std::size_t count);

// The 32-byte key of a password: PBKDF2 with HMAC-SHA-256 over the salt.
// Raises Kavlo::Exception when the digest fails.
TBytes DeriveKeyFromPassword(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations);

// AES-256 in GCM mode under a 32-byte key and a 12-byte nonce: the cipher
// text followed by its 16-byte tag, which covers the associated data too.
// Raises Kavlo::Exception when the cipher fails.
TBytes Aes256GcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                     std::span<const std::uint8_t> associatedData, std::span<const std::uint8_t> plain);
// The plain text, or nothing when the tag does not match (another key, or
// the data or the associated data changed). Raises Kavlo::Exception when
// the cipher fails otherwise.
std::optional<TBytes> Aes256GcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                    std::span<const std::uint8_t> associatedData, std::span<const std::uint8_t> sealed);

// Length of the tag Aes256GcmSeal appends.
constexpr std::size_t Aes256GcmTagSize = 16;

} // namespace Kavlo
