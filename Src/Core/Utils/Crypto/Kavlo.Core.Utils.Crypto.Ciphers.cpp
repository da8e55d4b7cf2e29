// Blowfish is reached through OpenSSL's low-level calls, which OpenSSL 3
// marks deprecated in favour of its provider interface.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Ciphers.h"

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>

namespace Kavlo {

struct TBlowfishCipher::TSchedule
{
  BF_KEY Key;
};

namespace {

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
  EncryptBlock(zeros, FInitialVector.data());
}

TBlowfishCipher::~TBlowfishCipher()
{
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

TBlowfishCipher::TChain::TChain(const TBlowfishCipher& cipher, bool encrypt)
  : FCipher(cipher), FEncrypt(encrypt), FChainValue(cipher.FInitialVector)
{}

void TBlowfishCipher::TChain::Transform(std::span<const std::uint8_t> input, std::span<std::uint8_t> output)
{
  if (FPendingCount != 0)
    throw Exception("Block chaining: data after a partial final block");
  std::size_t pos = 0;
  for (; pos + 8 <= input.size(); pos += 8) {
    std::uint8_t block[8];
    if (FEncrypt) {
      for (int i = 0; i < 8; ++i)
        block[i] = static_cast<std::uint8_t>(input[pos + i] ^ FChainValue[i]);
      FCipher.EncryptBlock(block, &output[pos]);
      std::memcpy(FChainValue.data(), &output[pos], 8);
    } else {
      FCipher.DecryptBlock(&input[pos], block);
      for (int i = 0; i < 8; ++i)
        output[pos + i] = static_cast<std::uint8_t>(block[i] ^ FChainValue[i]);
      std::memcpy(FChainValue.data(), &input[pos], 8);
    }
  }
  if (pos < input.size()) {
    FPendingCount = input.size() - pos;
    std::uint8_t keyStream[8];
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
  if (input.size() > static_cast<std::size_t>(INT32_MAX) - 16)
    throw Exception(std::string(operation) + " error: data too large");
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1) {
    OPENSSL_cleanse(key, sizeof key);
    throw Exception(OpenSslError(operation));
  }
  OPENSSL_cleanse(key, sizeof key);
  TBytes output(input.size() + 16);
  int written = 0;
  int finalWritten = 0;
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

} // namespace Kavlo
