#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Options/OptionsFixture.h"
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Registry.h"
#include "CustomActionTestSupport.h"

#include <string>
#include <vector>

namespace CustomActionTest {

// Stands in for the runtime class of script-based definitions.
class TTestCustomAction : public Kavlo::TZBAction
{
public:
  static const Kavlo::TClassMeta& ClassMeta()
  {
    static const Kavlo::TClassMeta& meta =
      Kavlo::TClassBuilder<TTestCustomAction>("TTestCustomAction", &Kavlo::TZBAction::ClassMeta()).Register();
    return meta;
  }
};

// What the service reported through its callbacks.
struct TServiceReports
{
  std::vector<std::string> Errors; // "<reason number>|<package>|<message>"
  std::vector<std::string> Feedback;
};

// Option files in a temporary folder, the services the custom action
// service uses, a fresh service per test with its callbacks recording, and
// the script kind run by TTestCustomAction.
class CustomActionServiceTest : public OptionsTest
{
protected:
  void SetUp() override
  {
    OptionsTest::SetUp();
    RegisterDefinitionTypes();
    TStandInLanguages::Install(nullptr);
    using Kavlo::Testing::RegisterUnlessRegistered;
    RegisterUnlessRegistered<Kavlo::ICoreActionService>(&Kavlo::TCoreActionService::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::ICorePackageLoaderService>(&Kavlo::TCorePackageLoaderService::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::IZBPropertySetTypeRegistry>(&Kavlo::TZBPropertySetTypeRegistry::RegisterTypes);
    RegisterUnlessRegistered<Kavlo::IZBCustomActionServices>(&Kavlo::RegisterCustomActionServices);
    Kavlo::SetCustomActionClass(Kavlo::TZBUserActionImplType::atScript, &TTestCustomAction::ClassMeta());
    Kavlo::ShutdownCustomActionServices();
    Service = Kavlo::TCoreCustomActions::Services();
    Service->SetPackageErrorCallback(
      [this](Kavlo::TPackageErrorReason reason, const std::string& package, const std::string& message) {
        Reports.Errors.push_back(std::to_string(static_cast<int>(reason)) + "|" + package + "|" + message);
      });
    Service->SetPackageFeedbackCallback([this](const std::string& message) { Reports.Feedback.push_back(message); });
  }

  void TearDown() override
  {
    // The action type registry outlives the test: its types go with the packages.
    for (const std::string& fileName : PackageFiles)
      Service->UnloadPackage(fileName);
    Service->Clear();
    Service.reset();
    Kavlo::ShutdownCustomActionServices();
    Kavlo::SetCustomActionClass(Kavlo::TZBUserActionImplType::atScript, nullptr);
    OptionsTest::TearDown();
  }

  // A package named name with one script action per ID (named "<name> <n>").
  static Kavlo::IZBUserActionPackageDefPtr NewPackage(const std::string& name, const std::vector<std::string>& ids)
  {
    const Kavlo::IZBUserActionPackageDefPtr package = Kavlo::TCustomActionPackageDef::NewActionPackageDef(name);
    int number = 0;
    for (const std::string& id : ids) {
      const Kavlo::IZBUserActionDefPtr action = package->NewAction(name + " " + std::to_string(++number));
      action->SetActionImplType(Kavlo::TZBUserActionImplType::atScript);
      action->SetActionID(id);
      action->SetCategory("Tests");
      action->SetSerializeAs("test." + name + "." + std::to_string(number));
    }
    return package;
  }

  // Saves the package as file name in the folder; the file's path.
  std::string Save(const Kavlo::IZBUserActionPackageDefPtr& package, const std::string& name)
  {
    const std::string path = Folder.File(name);
    package->SaveToFile(path, false);
    PackageFiles.push_back(path);
    return path;
  }

  static std::string ActionTypeName(const std::string& typeID)
  {
    return Kavlo::ActionServiceInternal()->GetActionNameByTypeID(typeID);
  }

  Kavlo::IZBCustomActionServicesPtr Service;
  TServiceReports Reports;
  // The package files the test made, unloaded at its end.
  std::vector<std::string> PackageFiles;
};

} // namespace CustomActionTest
