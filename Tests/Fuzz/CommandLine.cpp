// Command lines (one argument a line) and parameter files parsed against
// options of every value type: the parser reports every fault in its result
// and never raises.
#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "CommandLine/Kavlo.CommandLine.Parser.h"
#include "Fuzz/FuzzSupport.h"
#include "Support/TempFolder.h"

#include <string>
#include <vector>

using namespace Kavlo::CommandLine;

namespace {

// Targets for the options, one field for each value type they are registered with; the initial
// values are what each input starts from.
struct TValues
{
  bool Flag = false;
  std::string Text;
  int Number = 0;
  unsigned short Port = 0;
  std::int64_t Big = 0;
  double Ratio = 0;
  std::string File;
};

// Registers the options on the first call only, inside the initialiser of a static local, since
// the registry outlives a single input. Later calls just return the same object.
TValues& Values()
{
  static TValues values;
  static const bool registered = [] {
    TOptionsRegistry::RegisterOption<bool>("flag", "f", "", values.Flag);
    TOptionsRegistry::RegisterOption<std::string>("text", "t", "", values.Text);
    TOptionsRegistry::RegisterOption<int>("number", "n", "", values.Number);
    TOptionsRegistry::RegisterOption<unsigned short>("port", "", "", values.Port);
    TOptionsRegistry::RegisterOption<std::int64_t>("big", "", "", values.Big);
    TOptionsRegistry::RegisterOption<double>("ratio", "r", "", values.Ratio);
    TOptionsRegistry::RegisterOption<std::string>("secret", "", "", nullptr)->SetSecret(true);
    TOptionsRegistry::RegisterOption<std::string>("params", "p", "", nullptr)->SetIsOptionFile(true);
    TCommandDefinition build = TOptionsRegistry::RegisterCommand("build", "b", "Builds", "", "build");
    // The lambda needs no capture because values has static storage, so it stays usable after this
    // initialiser ends.
    build.RegisterUnNamedOption<std::string>("file", "", [](const std::string& value) { values.File = value; });
    build.RegisterOption<std::string>("config", "", "", nullptr)->SetRequired(true);
    return true;
  }();
  (void)registered;
  return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const Kavlo::Testing::TTempFolder folder;
  // Assigns in place, so the registered object stays the same while nothing carries over from the
  // previous input. The first call also registers the options, which has to precede Parse.
  Values() = TValues();
  Kavlo::Fuzzing::TInput input(data, size);
  const std::uint8_t switches = input.TakeByte();
  // Set for every input, as the registry would otherwise keep the last choice. Bit 1 picks the
  // separator and bit 0 the source: byte 2 means a space and arguments taken straight from the
  // input.
  TOptionsRegistry::SetNameValueSeparator((switches & 2) ? " " : ":");

  std::vector<std::string> arguments;
  if (switches & 1)
    arguments = {"-p:" + folder.Write("params.txt", std::string(input.Rest()))};
  else
    arguments = Kavlo::Fuzzing::ArgumentsOf(input.Rest());
  const auto result = TOptionsRegistry::Parse(arguments);
  Kavlo::Fuzzing::Check(result->GetHasErrors() == !result->GetErrorText().empty(), "errors and error text disagree",
                        result->GetErrorText());
  return 0;
}
