#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {

enum class TCryptoAlgorithm { Blowfish, AES256 };

// The built-in secrets: the key of each algorithm and the pass phrase of
// encrypted action packages.
enum class TBuiltInKey { bkBlowfish, bkAES256, bkActionPackage };

class KAVLO_API ECryptoError : public Exception
{
public:
  using Exception::Exception;
};

// Secret values stored as printable text (Base64) and whole streams,
// encrypted under a key the caller gives or the algorithm's built-in key.
// The stored forms are file formats: every byte is fixed.
class KAVLO_API TCryptoUtils
{
public:
  TCryptoUtils() = delete;

  // Under the algorithm's built-in key; "" stays "". A failure of the cipher
  // raises Exception.
  static std::string EncryptString(TCryptoAlgorithm algorithm, const std::string& value);
  // Failures raise ECryptoError with the failure's text.
  static std::string DecryptString(TCryptoAlgorithm algorithm, const std::string& value);
  // An empty key raises EArgumentException (for a non-empty value).
  static std::string EncryptStringWithKey(TCryptoAlgorithm algorithm, const std::string& value, const std::string& key);
  // Decrypting raises as DecryptString, an empty key as EncryptStringWithKey.
  static std::string DecryptStringWithKey(TCryptoAlgorithm algorithm, const std::string& value, const std::string& key);

  // Blowfish block chaining over the source's whole size, read from its
  // current position; the output has the same length. Raises what the
  // streams raise, and Exception when the cipher fails.
  static void EncryptStream(Platform::TStream& source, Platform::TStream& destination, const std::string& key);
  static void DecryptStream(Platform::TStream& source, Platform::TStream& destination, const std::string& key);

  // The built-in keys are a setting: the machine option store may replace
  // them; values stored under one key read back only under the same key.
  // They are never logged.
  static std::string BuiltInKey(TBuiltInKey key);
  // Raises EArgumentException for an empty value.
  static void SetBuiltInKey(TBuiltInKey key, const std::string& value);
  // The key of the algorithm.
  static std::string BuiltInKey(TCryptoAlgorithm algorithm);
  static void SetBuiltInKey(TCryptoAlgorithm algorithm, const std::string& value);
  // Where the configured keys come from; asked once, before the first use of
  // a built-in key. An empty answer keeps the default.
  using TBuiltInKeySource = std::function<std::string(TBuiltInKey)>;
  static void SetBuiltInKeySource(TBuiltInKeySource source);

  // Compares two secrets in a time that tells nothing of where they differ
  // or of their lengths.
  static bool SameSecret(std::string_view a, std::string_view b);
};

} // namespace Kavlo
