// A module package for kavlo-run's end-to-end cases, built against the
// published links as any package is: the action "tests.runprogram" runs the
// program its Program property names, with the settings of the engine's base
// of program actions (extra parameters, time-out, the dialog monitor); the
// action "tests.checkpackage" checks a loaded action package as a host does.
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.StringList.h"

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

// Checks the loaded package that defines the action type its TypeID names
// (IZBUserActionPackageDef::Validate, as a host's package editor does): each
// finding is logged as an error and fails the action.
class TCheckPackageAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    using A = TCheckPackageAction;
    static const TClassMeta& meta = TClassBuilder<A>("TCheckPackageAction", &TZBAction::ClassMeta())
                                      .SerializeAs("tests.checkpackage")
                                      .Property("TypeID", &A::GetTypeID, &A::SetTypeID)
                                      .Register();
    return meta;
  }
  std::string GetActionName() override { return "Check Package"; }
  const std::string& GetTypeID() const { return FTypeID; }
  void SetTypeID(const std::string& value) { FTypeID = value; }

  bool Execute() override
  {
    const IZBUserActionPackageDefPtr package = TCoreCustomActions::Services()->FindActionPackage(FTypeID);
    if (!package) {
      SendMessage("No loaded package defines " + FTypeID, TStatusTag::Error);
      return false;
    }
    Platform::TStringList findings;
    package->Validate(findings);
    for (int index = 0; index < findings.Count(); ++index)
      SendMessage(findings.Strings(index), TStatusTag::Error);
    SendMessage("Checked the package " + package->GetName() + ": " + std::to_string(findings.Count()) + " findings",
                TStatusTag::Information);
    return findings.Count() == 0;
  }

private:
  std::string FTypeID;
};

} // namespace

KAVLO_PACKAGE_EXPORT void Initialize() {}

KAVLO_PACKAGE_EXPORT void ZBRegister(IPackageLoadContext&)
{
  ActionService()->RegisterActionClass("Tests", &TRunProgramAction::ClassMeta(), "");
  ActionService()->RegisterActionClass("Tests", &TCheckPackageAction::ClassMeta(), "");
}
