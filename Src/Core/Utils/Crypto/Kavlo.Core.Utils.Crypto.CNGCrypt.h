#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {

// AES encryption under a password, for hosts and module packages. Static:
// every call derives its own key and keeps nothing.
//
// Texts take the form the engine stores its AES256 secrets in
// (TCryptoUtils with TCryptoAlgorithm::AES256 and a key): Base64 of the
// text's UTF-16 LE bytes, encrypted in ECB mode under the SHA-256 digest of
// the password. A text encrypted here reads back through
// TCryptoUtils::DecryptStringWithKey and the other way round. The form
// carries no check of its own: a wrong password or damage is found by the
// padding of the last block (about one case in 256 passes it) and by the
// result not forming UTF-16 text; damage to an earlier block alone gives
// other text without an error.
//
// Bytes, streams and files are encrypted in a sealed form of their own,
// which carries its salt and is authenticated, so a wrong password or any
// damage is always found: "KVAE", a version byte (1), the PBKDF2 iteration
// count (32-bit big-endian), a 16-byte salt and a 12-byte nonce, then the
// data encrypted with AES-256-GCM under the PBKDF2-HMAC-SHA-256 key of the
// password's UTF-8 bytes, then the 16-byte tag (which covers the header).
// Input that does not begin with "KVAE" is decrypted as the plain form other
// hosts write: the data alone, AES-256 in ECB mode with PKCS#7 padding under
// the SHA-256 digest of the password's UTF-8 bytes. There only the padding
// tells a wrong password or damage, and about one case in 256 passes it.
//
// An empty password raises Platform::EArgumentException. Decryption raises
// ECryptoError naming what is wrong (a wrong password, damaged or cut data,
// a form it does not know) wherever the form can tell, as above; an output
// stream or file is written only once the whole input has decrypted.
class KAVLO_API TCNGCrypt
{
public:
  TCNGCrypt() = delete;

  static std::string Encrypt(const std::string& text, const std::string& password);
  static std::string Decrypt(const std::string& text, const std::string& password);

  static void Encrypt(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                      const std::string& password);
  static void Decrypt(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output,
                      const std::string& password);

  // Read the whole input from position 0 and write the whole result at the
  // output's position; raise what the streams raise.
  static void Encrypt(Platform::TStream& input, Platform::TStream& output, const std::string& password);
  static void Decrypt(Platform::TStream& input, Platform::TStream& output, const std::string& password);

  // Create or replace the output file whole (through a temporary file beside
  // it); raise what reading and writing the files raise, decryption errors
  // naming the input file.
  static void EncryptFile(const std::string& inputFileName, const std::string& outputFileName,
                          const std::string& password);
  static void DecryptFile(const std::string& inputFileName, const std::string& outputFileName,
                          const std::string& password);
};

} // namespace Kavlo
