// The reference language: any text expanded in a local namespace under a
// project namespace holding variables of every type, with raising on (only
// the engine's own exceptions may leave) and off (nothing may leave).
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Fuzz/FuzzSupport.h"
#include "Support/VariableNamespaces.h"

#include <string>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TNamespaces namespaces = MakeNamespaces();
  const std::string text(Fuzzing::TextOf(data, size));
  try {
    TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, true);
  } catch (const Kavlo::Exception&) {
  }
  try {
    TExpressionExpander::ExpandExpression(nullptr, namespaces.Local, text, false);
    TExpressionExpander::SafeExpandExpression(nullptr, namespaces.Local, text, false);
    TExpressionExpander::ExpandExpressionDefault(nullptr, namespaces.Local, text, false);
  } catch (const Kavlo::Exception& error) {
    Fuzzing::Check(false, "expansion without raising raised: " + error.Message(), text);
  }
  return 0;
}
