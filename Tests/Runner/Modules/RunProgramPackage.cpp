// A module package for kavlo-run's end-to-end cases, built against the
// published links as any package is: the action "tests.runprogram" runs the
// program its Program property names, with the settings of the engine's base
// of program actions (extra parameters, time-out, the dialog monitor).
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"

#include <string>

#define KAVLO_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace Kavlo;

class TRunProgramAction : public TZBExecuteAbstractAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    using A = TRunProgramAction;
    static const TClassMeta& meta = TClassBuilder<A>("TRunProgramAction", &TZBExecuteAbstractAction::ClassMeta())
                                      .SerializeAs("tests.runprogram")
                                      .Property("Program", &A::GetProgram, &A::SetProgram)
                                      .Register();
    return meta;
  }
  std::string GetActionName() override { return "Run Program"; }
  const std::string& GetProgram() const { return FProgram; }
  void SetProgram(const std::string& value) { FProgram = value; }

protected:
  std::string GetExecutable() override { return FProgram; }

private:
  std::string FProgram;
};

} // namespace

KAVLO_PACKAGE_EXPORT void Initialize() {}

KAVLO_PACKAGE_EXPORT void ZBRegister(IPackageLoadContext&)
{
  ActionService()->RegisterActionClass("Tests", &TRunProgramAction::ClassMeta(), "");
}
