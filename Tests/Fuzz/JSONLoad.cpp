// JSON text loaded in JSON mode, written as YAML and as JSON, and read back.
#include "Fuzz/YAMLRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Kavlo::Fuzzing::CheckRoundTrips(Kavlo::Fuzzing::TextOf(data, size), true);
  return 0;
}
