/*
 * Implements the Blowfish and AES transforms, password key derivation and random bytes on top of
 * OpenSSL. TBlowfishCipher expands its key once in the constructor; TransformCFB8 and TChain build
 * their modes from its single-block calls, with TChain keeping the running state of a stream in
 * its own object. The AES functions keep nothing between calls: each works through an EVP context
 * of its own, and GcmContext is the common start of sealing and opening. Failures surface as
 * Exception, but Aes256GcmOpen answers a tag mismatch with an empty result.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Ciphers.h"

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstring>

// Blowfish is reached through OpenSSL's low-level calls, which OpenSSL 3
// marks deprecated in favour of its provider interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace Kavlo {

// The header only declares this type, so the destructor must stand below this definition:
// unique_ptr needs the complete type to delete it.
struct TBlowfishCipher::TSchedule
{
  BF_KEY Key;
};

namespace {

// BF_encrypt works on two 32-bit numbers, so bytes are joined highest first whatever the machine's
// byte order: 01 02 03 04 gives 0x01020304. The casts precede the shifts because a byte promoted
// to int could overflow on << 24.
void LoadBlock(const std::uint8_t* bytes, BF_LONG halves[2])
{
  halves[0] = static_cast<BF_LONG>(bytes[0]) << 24 | static_cast<BF_LONG>(bytes[1]) << 16 |
    static_cast<BF_LONG>(bytes[2]) << 8 | bytes[3];
  halves[1] = static_cast<BF_LONG>(bytes[4]) << 24 | static_cast<BF_LONG>(bytes[5]) << 16 |
    static_cast<BF_LONG>(bytes[6]) << 8 | bytes[7];
}

void StoreBlock(const BF_LONG halves[2], std::uint8_t* bytes)
{
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < 4; ++i)
      bytes[half * 4 + i] = static_cast<std::uint8_t>(halves[half] >> (24 - 8 * i));
}

// Takes the oldest entry off the calling thread's OpenSSL error queue. With an empty queue, as
// when a size check fails before OpenSSL is called, the text stays "unknown error".
std::string OpenSslError(const char* operation)
{
  const unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0)
    ERR_error_string_n(code, text, sizeof text);
  return std::string(operation) + " error: " + text;
}

} // namespace

TBlowfishCipher::TBlowfishCipher(std::span<const std::uint8_t> keyBytes) : FSchedule(std::make_unique<TSchedule>())
{
  std::uint8_t digest[SHA_DIGEST_LENGTH];
  if (!SHA1(keyBytes.data(), keyBytes.size(), digest))
    throw Exception("Unable to allocate sufficient memory for hash digest");
  BF_set_key(&FSchedule->Key, SHA_DIGEST_LENGTH, digest);
  OPENSSL_cleanse(digest, sizeof digest);
  const std::uint8_t zeros[8] = {};
  // Encrypts with the schedule, so it must come after BF_set_key.
  EncryptBlock(zeros, FInitialVector.data());
}

TBlowfishCipher::~TBlowfishCipher()
{
  // Wiped here because unique_ptr frees the memory without clearing it.
  OPENSSL_cleanse(FSchedule.get(), sizeof(TSchedule));
  OPENSSL_cleanse(FInitialVector.data(), FInitialVector.size());
}

void TBlowfishCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
  BF_LONG halves[2];
  LoadBlock(in, halves);
  BF_encrypt(halves, &FSchedule->Key);
  StoreBlock(halves, out);
}

void TBlowfishCipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
  BF_LONG halves[2];
  LoadBlock(in, halves);
  BF_decrypt(halves, &FSchedule->Key);
  StoreBlock(halves, out);
}

// Encrypts the shift register for each byte and XORs the input with the first byte of the result,
// so one byte costs a whole block operation and no padding is needed. Both directions use
// EncryptBlock, since the XOR undoes itself. Each call starts again from FInitialVector, so a text
// must be passed whole.
TBytes TBlowfishCipher::TransformCFB8(std::span<const std::uint8_t> input, bool encrypt) const
{
  TBytes output(input.size());
  std::array<std::uint8_t, 8> shiftRegister = FInitialVector;
  std::array<std::uint8_t, 8> keyStream;
  for (std::size_t i = 0; i < input.size(); ++i) {
    EncryptBlock(shiftRegister.data(), keyStream.data());
    output[i] = static_cast<std::uint8_t>(input[i] ^ keyStream[0]);
    std::memmove(shiftRegister.data(), shiftRegister.data() + 1, 7);
    shiftRegister[7] = encrypt ? output[i] : input[i]; // the cipher byte feeds back
  }
  return output;
}

TBytes TBlowfishCipher::EncryptCFB8(std::span<const std::uint8_t> plain) const
{
  return TransformCFB8(plain, true);
}

TBytes TBlowfishCipher::DecryptCFB8(std::span<const std::uint8_t> cipher) const
{
  return TransformCFB8(cipher, false);
}

// Keeps a reference, so the cipher must outlive the chain; one chain serves one stream in one
// direction.
TBlowfishCipher::TChain::TChain(const TBlowfishCipher& cipher, bool encrypt)
  : FCipher(cipher), FEncrypt(encrypt), FChainValue(cipher.FInitialVector)
{}

// The output must be at least as long as the input, and every piece but the last a multiple of 8
// bytes. A piece of 20 bytes gives two chained blocks and a 4-byte tail, after which any further
// call raises, even with an empty piece.
void TBlowfishCipher::TChain::Transform(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
{
  if (FPendingCount != 0)
    throw Exception("Block chaining: data after a partial final block");
  std::size_t pos = 0;
  for (; pos + 8 <= input.size(); pos += 8) {
    std::uint8_t block[8];
    if (FEncrypt) {
      for (std::size_t i = 0; i < 8; ++i)
        block[i] = static_cast<std::uint8_t>(input[pos + i] ^ FChainValue[i]);
      FCipher.EncryptBlock(block, &output[pos]);
      std::memcpy(FChainValue.data(), &output[pos], 8);
    } else {
      FCipher.DecryptBlock(&input[pos], block);
      for (std::size_t i = 0; i < 8; ++i)
        output[pos + i] = static_cast<std::uint8_t>(block[i] ^ FChainValue[i]);
      // The chaining value is the cipher block in both directions, here the input. It is read
      // after the output was written, so decryption needs separate buffers.
      std::memcpy(FChainValue.data(), &input[pos], 8);
    }
  }
  if (pos < input.size()) {
    FPendingCount = input.size() - pos;
    std::uint8_t keyStream[8];
    // Encrypted when decrypting too: the tail is only XORed, and both directions need the same key
    // stream.
    FCipher.EncryptBlock(FChainValue.data(), keyStream);
    for (std::size_t i = 0; i < FPendingCount; ++i)
      output[pos + i] = static_cast<std::uint8_t>(input[pos + i] ^ keyStream[i]);
  }
}

namespace {

TBytes AesTransform(std::span<const std::uint8_t> keyBytes, std::span<const std::uint8_t> input, bool encrypt)
{
  std::uint8_t key[SHA256_DIGEST_LENGTH];
  SHA256(keyBytes.data(), keyBytes.size(), key);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  const char* operation = encrypt ? "AES encrypt" : "AES decrypt";
  // EVP lengths are int, and padding can add up to one block to the output.
  if (input.size() > static_cast<std::size_t>(INT32_MAX) - AesBlockSize)
    throw Exception(std::string(operation) + " error: data too large");
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) {
    OPENSSL_cleanse(key, sizeof key);
    throw Exception(OpenSslError(operation));
  }
  OPENSSL_cleanse(key, sizeof key);
  TBytes output(input.size() + AesBlockSize);
  int written = 0;
  int finalWritten = 0;
  // For 20 plain bytes Update writes 16 and Final pads the other 4 to a block, 32 in all.
  // Decrypting those 32, Update holds back the last block until Final has checked its padding and
  // written the 4 bytes.
  if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + written, &finalWritten) != 1)
    throw Exception(OpenSslError(operation));
  output.resize(static_cast<std::size_t>(written + finalWritten));
  return output;
}

} // namespace

TBytes Aes256EcbEncrypt(std::span<const std::uint8_t> keyBytes, std::span<const std::uint8_t> plain)
{
  return AesTransform(keyBytes, plain, true);
}

TBytes Aes256EcbDecrypt(std::span<const std::uint8_t> keyBytes, std::span<const std::uint8_t> cipher)
{
  return AesTransform(keyBytes, cipher, false);
}

TBytes RandomBytes(std::size_t count)
{
  TBytes bytes(count);
  if (count > static_cast<std::size_t>(INT32_MAX) || RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
    throw Exception(OpenSslError("Random bytes"));
  return bytes;
}

TBytes DeriveKeyFromPassword(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations)
{
  // 32 bytes are exactly one SHA-256 output, so PBKDF2 has a single block to compute.
  TBytes key(32);
  if (password.size() > static_cast<std::size_t>(INT32_MAX) || salt.size() > static_cast<std::size_t>(INT32_MAX) ||
      iterations == 0 || iterations > static_cast<std::uint32_t>(INT32_MAX) ||
      PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        static_cast<int>(iterations), EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1)
    throw Exception(OpenSslError("Key derivation"));
  return key;
}

namespace {

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A GCM context under the key and nonce with the associated data fed in.
TCipherContext GcmContext(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                          std::span<const std::uint8_t> associatedData, std::size_t dataSize, bool encrypt)
{
  const char* operation = encrypt ? "AES-GCM encrypt" : "AES-GCM decrypt";
  // OpenSSL reads a fixed 32 and 12 bytes through bare pointers, so shorter spans would be read
  // past their end.
  if (key.size() != 32 || nonce.size() != 12)
    throw Exception(std::string(operation) + " error: wrong key or nonce length");
  if (dataSize > static_cast<std::size_t>(INT32_MAX) - Aes256GcmTagSize ||
      associatedData.size() > static_cast<std::size_t>(INT32_MAX))
    throw Exception(std::string(operation) + " error: data too large");
  TCipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int written = 0;
  // A null output pointer marks the bytes as associated data, which GCM takes only before the data
  // itself.
  if (!context ||
      EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1 ||
      EVP_CipherUpdate(context.get(), nullptr, &written, associatedData.data(),
                       static_cast<int>(associatedData.size())) != 1)
    throw Exception(OpenSslError(operation));
  return context;
}

} // namespace

TBytes Aes256GcmSeal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                     std::span<const std::uint8_t> associatedData, std::span<const std::uint8_t> plain)
{
  const TCipherContext context = GcmContext(key, nonce, associatedData, plain.size(), true);
  TBytes sealed(plain.size() + Aes256GcmTagSize);
  int written = 0;
  int finalWritten = 0;
  // GCM keeps the length, so the tag goes right behind plain.size() bytes: 5 bytes give 21. It can
  // be fetched only after Final.
  if (EVP_CipherUpdate(context.get(), sealed.data(), &written, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), sealed.data() + written, &finalWritten) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(Aes256GcmTagSize),
                          sealed.data() + plain.size()) != 1)
    throw Exception(OpenSslError("AES-GCM encrypt"));
  return sealed;
}

std::optional<TBytes> Aes256GcmOpen(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                    std::span<const std::uint8_t> associatedData, std::span<const std::uint8_t> sealed)
{
  if (sealed.size() < Aes256GcmTagSize)
    return std::nullopt;
  const std::size_t plainSize = sealed.size() - Aes256GcmTagSize;
  const TCipherContext context = GcmContext(key, nonce, associatedData, plainSize, false);
  TBytes plain(plainSize);
  TBytes tag(sealed.begin() + static_cast<std::ptrdiff_t>(plainSize), sealed.end());
  int written = 0;
  // Update decrypts without judging the data; the tag must be set before Final, which compares it.
  if (EVP_CipherUpdate(context.get(), plain.data(), &written, sealed.data(), static_cast<int>(plainSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()), tag.data()) != 1)
    throw Exception(OpenSslError("AES-GCM decrypt"));
  int finalWritten = 0;
  if (EVP_CipherFinal_ex(context.get(), plain.data() + written, &finalWritten) != 1) {
    // The tag did not match: what was decrypted must not be seen.
    OPENSSL_cleanse(plain.data(), plain.size());
    // Empties the queue so that a later OpenSslError on this thread does not report this mismatch.
    ERR_clear_error();
    return std::nullopt;
  }
  return plain;
}

} // namespace Kavlo

#pragma GCC diagnostic pop
