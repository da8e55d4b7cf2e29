// Data encrypted under a password, read from any bytes: decryption either
// fails with the encryption error or gives the data, never anything else.
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CNGCrypt.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Fuzz/FuzzSupport.h"

#include <vector>

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::vector<std::uint8_t> input(data, data + size);
  // The key derivation's count is kept small (below 256), so that each input
  // runs in a moment; the rest of the header is the fuzzer's.
  if (input.size() >= 9)
    input[5] = input[6] = input[7] = 0;
  std::vector<std::uint8_t> output;
  try {
    TCNGCrypt::Decrypt(input, output, "fuzz");
  } catch (const ECryptoError&) {
    Fuzzing::Check(output.empty(), "a failed decryption gave data");
  }
  return 0;
}
