// The example's module package, built only against the installed tree: at
// registration it adds action types (one of its own, one on the engine's
// wait base and one on its base of actions that run programs), a property
// page and a wizard for the designer, an option class with its page
// (PackageOptions.cpp), a script constant and a global script object, as a
// package that extends the engine does.
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.BaseWaitAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PluginAPI.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.WizardService.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// The package's entry points, the only symbols it exports.
#define KAVLO_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace HostExamplePackage {

// What the package's property page raises for a value it cannot store.
class EStampPageError : public Kavlo::EZBException
{
public:
  using EZBException::EZBException;
};

// Registers the package's option class and its page.
void RegisterStampOptions();

} // namespace HostExamplePackage

namespace {

using namespace Kavlo;

// The action "hostexample.stamp": appends "stamped by the package" to the
// project's variable ORDER.
class TStampAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TStampAction>("TStampAction", &TZBAction::ClassMeta()).SerializeAs("hostexample.stamp").Register();
    return meta;
  }
  std::string GetActionName() override { return "Stamp"; }

protected:
  bool Execute() override
  {
    const IVariableNameSpacePtr variables = GetProject()->GetVariables();
    variables->SetVariableValue("ORDER", variables->GetVariableValue("ORDER").AsString() + "stamped by the package");
    return true;
  }
};

// The action "hostexample.waitforstamp": waits until ORDER holds the stamp.
class TWaitForStampAction : public TBaseWaitAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TWaitForStampAction>("TWaitForStampAction", &TBaseWaitAction::ClassMeta())
        .SerializeAs("hostexample.waitforstamp")
        .Register();
    return meta;
  }
  std::string GetActionName() override { return "Wait For Stamp"; }

protected:
  bool WaitFunction() override
  {
    return GetProject()->GetVariables()->GetVariableValue("ORDER").AsString().find("stamped") != std::string::npos;
  }
};

// The action "hostexample.echo": runs echo with a text and appends what it
// printed to ORDER.
class TEchoAction : public TZBExecuteAbstractAction
{
public:
  // The whole output at once, to OnProcessOutput, rather than line by line.
  TEchoAction() { FLiveCapture = false; }

  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TEchoAction>("TEchoAction", &TZBExecuteAbstractAction::ClassMeta())
                                      .SerializeAs("hostexample.echo")
                                      .Register();
    return meta;
  }
  std::string GetActionName() override { return "Echo"; }

protected:
  std::string GetExecutable() override { return "echo"; }
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override
  {
    builder->AddArgument("", " and echoed", TQuoted::qtAutoDouble);
    return true;
  }
  void OnProcessOutput(Platform::TStringList& lines) override
  {
    const IVariableNameSpacePtr variables = GetProject()->GetVariables();
    for (int line = 0; line < lines.Count(); ++line)
      variables->SetVariableValue("ORDER", variables->GetVariableValue("ORDER").AsString() + lines.Strings(line));
    TZBExecuteAbstractAction::OnProcessOutput(lines);
  }
};

// --- what the package offers the designer -------------------------------

// The property page of the Stamp action, "TStampPage": it edits the
// actions' description, refuses one of several lines and explains its one
// part.
class TStampPage : public TWeakReferencedObject,
                   public IPropertyPage,
                   public IPropertyPageActivate,
                   public IPropertyPageValidation,
                   public IPropertyPageGetHint,
                   public IPropertyPageNoDelayRead
{
public:
  std::string GetCaption() override { return "Stamp"; }
  void ReadFromActions(IPropertyPageOwner& owner) override
  {
    const std::vector<IZBActionPtr> actions = owner.GetActions();
    Description = actions.empty() ? std::string() : actions.front()->GetDescription();
  }
  void WriteToActions(IPropertyPageOwner& owner) override
  {
    if (std::string error; !ValidatePage(error))
      throw HostExamplePackage::EStampPageError(error);
    if (owner.GetReadOnly())
      return;
    for (const IZBActionPtr& action : owner.GetActions())
      action->SetDescription(Description);
    owner.SetModified();
  }
  void Activate(IPropertyPageOwner&) override { Active = true; }
  void Deactivate(IPropertyPageOwner&) override { Active = false; }
  bool ValidatePage(std::string& errorText) override
  {
    if (Description.find('\n') == std::string::npos)
      return true;
    errorText = "A stamp's description is one line";
    return false;
  }
  std::string GetHint(const std::string& part) override
  {
    return part == "Description" ? "What the stamp says it did" : std::string();
  }

  // The page's one part, as the designer's controls would hold it.
  std::string Description;
  bool Active = false;
};

// The wizard "TStampWizard": defines the project variable the Stamp action
// appends to.
class TStampWizard : public TWeakReferencedObject, public IWizard
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TStampWizard>("TStampWizard", nullptr).Register();
    return meta;
  }
  void Execute() override { TCoreWizardService::DefineProjectVariable("ORDER", "Host example", ""); }
};

enum class TPackageInfoMember : Platform::DISPID { Name = 1 };

constexpr TScriptMember PackageInfoMembers[] = {Platform::ScriptProperty("name", TPackageInfoMember::Name)};
const Platform::TScriptMemberTable PackageInfoTable("PackageInfo", PackageInfoMembers);

// The global object "PackageInfo" of every script: the package's name.
class TPackageInfo : public TZBInterfacedDispatchWrapper
{
public:
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant>) override
  {
    if (static_cast<TPackageInfoMember>(dispID) != TPackageInfoMember::Name)
      return false;
    result = Platform::Variant("from the package");
    return true;
  }

protected:
  const Platform::TScriptMemberTable& MemberTable() const override { return PackageInfoTable; }
};

// --- a type of the package that scripts make and index --------------------

// The package's tally, which scripts make with TPackageTally.Create() and
// fill through Items(i); Count says how many items it holds.
class TPackageTally : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TPackageTally>("TPackageTally", nullptr)
                                      .Constructor("Create")
                                      .Property("Count", &TPackageTally::GetCount)
                                      .Register();
    return meta;
  }
  std::int32_t GetCount() { return static_cast<std::int32_t>(Items.size()); }
  std::vector<std::string> Items;
};

// Items(i) of a tally: writing past the end appends, reading there raises.
class TTallyItemsAccessor : public TIndexedPropertyAccessor
{
public:
  void SetValue(IInterface& instance, const Platform::Variant& index, const Platform::Variant& value) const override
  {
    std::vector<std::string>& items = dynamic_cast<TPackageTally&>(instance).Items;
    const auto at = static_cast<std::size_t>(index.AsInteger());
    items.resize(std::max(items.size(), at + 1));
    items[at] = value.AsString();
  }
  Platform::Variant GetValue(IInterface& instance, const Platform::Variant& index) const override
  {
    const std::vector<std::string>& items = dynamic_cast<TPackageTally&>(instance).Items;
    const auto at = static_cast<std::size_t>(index.AsInteger());
    if (at >= items.size())
      throw Exception("The tally has no item " + std::to_string(at));
    return Platform::Variant(items[at]);
  }
};

void RegisterTally(ICoreScriptingService& scripting)
{
  scripting.RegisterClass(TPackageTally::ClassMeta());
  scripting.RegisterIndexedPropertyAccessor(TPackageTally::ClassMeta(), "Items",
                                            std::make_shared<TTallyItemsAccessor>());
}

} // namespace

// Nothing to start before registration.
KAVLO_PACKAGE_EXPORT void Initialize() {}

KAVLO_PACKAGE_EXPORT void ZBRegister(IPackageLoadContext&)
{
  ActionService()->RegisterActionClass("Host example", &TStampAction::ClassMeta(), "");
  ActionService()->RegisterActionClass("Host example", &TWaitForStampAction::ClassMeta(), "");
  ActionService()->RegisterActionClass("Host example", &TEchoAction::ClassMeta(), "");
  ActionService()->RegisterPropertyPages(&TStampAction::ClassMeta(), {"TStampPage"});
  TPropertyPageFactories::Register("TStampPage", [] { return std::make_shared<TStampPage>(); });
  TCoreWizardService::RegisterWizardClass(&TStampWizard::ClassMeta(), "Stamp", "Defines ORDER", 0, true);
  HostExamplePackage::RegisterStampOptions();
  const ICoreScriptingServicePtr scripting = CoreScriptingService();
  scripting->RegisterConstant("PACKAGECONSTANT", Platform::Variant("package constant"));
  scripting->RegisterGlobalObject("PackageInfo", std::make_shared<TPackageInfo>());
  RegisterTally(*scripting);
}
