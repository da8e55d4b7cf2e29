// The reference language: any text expanded in a local namespace under a
// project namespace holding variables of every type, with raising on (only
// the engine's own exceptions may leave) and off (nothing may leave).
// Member chains and nesting far longer than the fuzzer's inputs come from
// inputs with repeated parts (see Repeated).
#include "Core/Kavlo.Core.ExpressionExpander.h"
#include "Fuzz/FuzzSupport.h"
#include "Support/VariableNamespaces.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

using namespace Kavlo;

namespace {

struct TNamespaces
{
  IVariableNameSpacePtr Project;
  IVariableNameSpacePtr Local;
};

TNamespaces MakeNamespaces()
{
  Testing::RegisterVariableTypes();
  TExpressionExpander::InstallIntoVariableNamespaces();
  const IVariableNameSpacePtr project = Testing::NewNamespace("Project", TVariableScope::vtProject);
  using enum TVariableType;
  Testing::Add(project, "V", btVariant, "variant");
  Testing::Add(project, "S", btString, "abc def");
  Testing::Add(project, "I", btInteger, "-42");
  Testing::Add(project, "D", btDouble, "2.5");
  Testing::Add(project, "T", btDateTime, "2024-02-29 13:14:15");
  Testing::Add(project, "B", btBoolean, "True");
  Testing::Add(project, "PW", btPassword, "secret");
  Testing::Add(project, "M", btString, "%S%-%I%", true);
  Testing::Add(project, "NESTED", btString, "x%I%$(D)");
  Testing::Add(project, "REC", btString, "%REC%");
  Testing::Add(project, "EMPTY", btString, "");
  const IVariableNameSpacePtr local = Testing::NewNamespace("Local", TVariableScope::vtLocal, project);
  Testing::Add(local, "L", btInteger, "7");
  return {project, local};
}

// An input ‹a¹b¹c¹d›, where ¹ is the byte 1, stands also for the text a, b
// repeated, c, d repeated as often, some hundred kilobytes long: ‹$(S¹.Trim¹)¹›
// is a chain of tens of thousands of members, ‹¹$(S.Contains(¹x¹))› as deep a
// nesting. Nothing for an input without three such bytes.
std::optional<std::string> Repeated(std::string_view input)
{
  constexpr char Marker = '\x01';
  constexpr std::size_t Size = 256 * 1024;
  std::string_view parts[4];
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t marker = input.find(Marker);
    if (marker == std::string_view::npos)
      return std::nullopt;
    parts[i] = input.substr(0, marker);
    input.remove_prefix(marker + 1);
  }
  parts[3] = input;
  const auto& [before, opening, middle, closing] = parts;
  const std::size_t count = Size / std::max<std::size_t>(1, opening.size() + closing.size());
  std::string text(before);
  for (std::size_t i = 0; i < count; ++i)
    text += opening;
  text += middle;
  for (std::size_t i = 0; i < count; ++i)
    text += closing;
  return text;
}

void Expand(const TNamespaces& namespaces, const std::string& text)
{
  try {
    TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, true);
  } catch (const Kavlo::Exception&) {
  }
  try {
    TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, false);
    TExpressionExpander::SafeExpandExpression(nullptr, namespaces.Local, text, false);
    TExpressionExpander::ExpandExpressionDefault(nullptr, namespaces.Local, text, false);
  } catch (const Kavlo::Exception& error) {
    Fuzzing::Check(false, "expansion without raising raised: " + error.Message(), text.substr(0, 1000));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TNamespaces namespaces = MakeNamespaces();
  const std::string_view input = Fuzzing::TextOf(data, size);
  Expand(namespaces, std::string(input));
  if (const std::optional<std::string> repeated = Repeated(input))
    Expand(namespaces, *repeated);
  return 0;
}
