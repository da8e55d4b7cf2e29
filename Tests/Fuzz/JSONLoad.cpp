// JSON text loaded in JSON mode, written as YAML and as JSON, and read back;
// and read both directly and through the tokens, which must agree.
#include "Fuzz/YAMLRoundTrip.h"
#include "YAML/JSONReaderCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text = Kavlo::Fuzzing::TextOf(data, size);
  Kavlo::Fuzzing::CheckRoundTrips(text, true);
  for (const auto duplicateKeys :
       {Kavlo::YAML::TYAMLDuplicateKeyBehavior::dkOverwrite, Kavlo::YAML::TYAMLDuplicateKeyBehavior::dkError}) {
    const std::string difference = Kavlo::YAML::Testing::JSONReadsDifference(std::string(text), duplicateKeys);
    Kavlo::Fuzzing::Check(difference.empty(), "the direct JSON reader differs: " + difference, text);
  }
  return 0;
}
