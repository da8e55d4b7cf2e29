/*
 * Keeps three groups of user settings, for variables, validation and scripting, and hands out the
 * live object of each. Registration only tells the options service how to make an object; the
 * service creates it, loads it from its section and finds it again by category and name. Holders
 * of the live object share its fields, so a setter's change is seen by them at once and marks the
 * object modified until the next load or save. RegisterOptionsService has to run before
 * RegisterGeneralOptions, and that before the accessors find anything.
 */
#include "Core/Options/Kavlo.Core.Options.General.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Sets.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"

namespace Kavlo {

// Ties each list type to its name in stored text. A name's position must equal the ordinal of its
// enumerator: olProject, ordinal 2, is the third name. The option file holds these names, so
// renaming one here cuts it off from the values already stored.
template <>
const TEnumMeta& EnumMetaOf<TZBOstrelListType>()
{
  static const TEnumMeta meta{"TZBOstrelListType",
                              {"olLocal", "olParameters", "olProject", "olSystem", "olEnvironment", "olPropertySet",
                               "olFileSet", "olActionListParameters"}};
  return meta;
}

namespace {

// Shared by registration and FindGeneral, which must agree: the service finds an object by
// category plus name, for instance "Quenvale" and "Variables".
constexpr const char* Category = "Quenvale";

class TZBVariableOptions : public TZBOptionsObjectOf<TZBVariableOptions>, public IZBVariableOptions
{
public:
  // The base starts as ktMachine, so without this the settings would live in the machine file. It
  // is set in the constructor because the type must be known before the first load.
  TZBVariableOptions() { SetOptionType(TZBOptionType::ktUser); }

  static std::string GetName() { return "Variables"; }
  static std::string GetCategory() { return Category; }
  std::string GetOptionKey() override { return "Variables"; }

  // Fills the fields directly instead of through the setters, so a load leaves the object
  // unmodified. A missing value gets the default given here, whatever the field held before.
  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    FProjectWidth = reader->ReadInteger("VariablesEditDlgProjectWidth", 0);
    FSystemWidth = reader->ReadInteger("VariablesEditDlgSystemWidth", 0);
    FCommentPos = reader->ReadInteger("VariablesEditDlgCommentPos", 85);
    FEnableOstrel = reader->ReadBool("EnableOstrel", true);
    FResetSelected = reader->ReadBool("ResetVarsOnRunSelected", true);
    FResetSelectedAndChild = reader->ReadBool("ResetVarsOnRunSelectedAndChild", true);
    FResetFromCurrent = reader->ReadBool("ResetVarsOnRunFromCurrent", true);
    FShowCurrentValue = reader->ReadBool("ShowCurrentValueInToolTips", false);
    std::string listTypes = reader->ReadString(
      "OstrelListTypes", "[olLocal,olProject,olSystem,olEnvironment,olPropertySet,olFileSet,olActionListParameters]");
    // Earlier versions had a list type that no longer exists.
    listTypes = SuperFastStringReplace(listTypes, "olUser,", "", {TReplaceFlag::rfReplaceAll});
    // The pass above takes the name together with its comma, turning "[olUser,olLocal]" into
    // "[olLocal]"; this one catches a name with no comma after it, so "[olUser]" becomes "[]". Run
    // first, it would leave the comma of the first example behind.
    listTypes = SuperFastStringReplace(listTypes, "olUser", "", {TReplaceFlag::rfReplaceAll});
    FListTypes = TZBOstrelListTypes::FromBits(TSetUtils::StringToSetZB(EnumMetaOf<TZBOstrelListType>(), listTypes));
  }

  // Writes the same value names that LoadOptions reads; a name changed on one side alone would
  // make the next load fall back to the default. The list types go out as names, not as a number.
  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteBool("ResetVarsOnRunSelected", FResetSelected);
    writer->WriteBool("ResetVarsOnRunSelectedAndChild", FResetSelectedAndChild);
    writer->WriteBool("ResetVarsOnRunFromCurrent", FResetFromCurrent);
    writer->WriteBool("ShowCurrentValueInToolTips", FShowCurrentValue);
    writer->WriteInteger("VariablesEditDlgProjectWidth", FProjectWidth);
    writer->WriteInteger("VariablesEditDlgSystemWidth", FSystemWidth);
    writer->WriteInteger("VariablesEditDlgCommentPos", FCommentPos);
    writer->WriteBool("EnableOstrel", FEnableOstrel);
    writer->WriteString(
      "OstrelListTypes",
      TSetUtils::SetToStringZB(EnumMetaOf<TZBOstrelListType>(), static_cast<std::uint32_t>(FListTypes.Bits())));
  }

  std::int32_t GetVariablesEditDlgProjectWidth() override { return FProjectWidth; }
  // Change compares first, so storing the width already held, say 300 over 300, does not mark the
  // object modified; 300 over 0 does.
  void SetVariablesEditDlgProjectWidth(std::int32_t value) override { Change(FProjectWidth, value); }
  std::int32_t GetVariablesEditDlgSystemWidth() override { return FSystemWidth; }
  void SetVariablesEditDlgSystemWidth(std::int32_t value) override { Change(FSystemWidth, value); }
  std::int32_t GetVariablesEditDlgCommentPos() override { return FCommentPos; }
  void SetVariablesEditDlgCommentPos(std::int32_t value) override { Change(FCommentPos, value); }
  void SetResetVarsOnRunSelected(bool value) override { Change(FResetSelected, value); }
  bool GetResetVarsOnRunSelected() override { return FResetSelected; }
  void SetResetVarsOnRunSelectedAndChild(bool value) override { Change(FResetSelectedAndChild, value); }
  bool GetResetVarsOnRunSelectedAndChild() override { return FResetSelectedAndChild; }
  void SetResetVarsOnRunFromCurrent(bool value) override { Change(FResetFromCurrent, value); }
  bool GetResetVarsOnRunFromCurrent() override { return FResetFromCurrent; }
  TZBOstrelListTypes GetOstrelListTypes() override { return FListTypes; }
  void SetOstrelListTypes(TZBOstrelListTypes value) override { Change(FListTypes, value); }
  bool GetEnableOstrel() override { return FEnableOstrel; }
  void SetEnableOstrel(bool value) override { Change(FEnableOstrel, value); }
  void SetShowCurrentValueInTooltips(bool value) override { Change(FShowCurrentValue, value); }
  bool GetShowCurrentValueInTooltips() override { return FShowCurrentValue; }

private:
  std::int32_t FProjectWidth = 0;
  std::int32_t FSystemWidth = 0;
  std::int32_t FCommentPos = 0;
  bool FEnableOstrel = true;
  bool FResetSelected = true;
  bool FResetSelectedAndChild = true;
  bool FResetFromCurrent = false;
  bool FShowCurrentValue = false;
  // All eight list types less olParameters, the same seven that LoadOptions takes when nothing is
  // stored.
  TZBOstrelListTypes FListTypes =
    TZBOstrelListTypes::FromBits(0xFF) - TZBOstrelListTypes{TZBOstrelListType::olParameters};
};

// Three of the four flags are stored. FValidateOnRunFrom is left out of both load and save, so it
// starts true in a new object and a reload keeps its current value.
class TZBValidateOptions : public TZBOptionsObjectOf<TZBValidateOptions>, public IZBValidateOptions
{
public:
  TZBValidateOptions() { SetOptionType(TZBOptionType::ktUser); }

  static std::string GetName() { return "Validation"; }
  static std::string GetCategory() { return Category; }
  std::string GetOptionKey() override { return "Validation"; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    FAutoValidation = reader->ReadBool("AutoValidation", true);
    FValidateOnRun = reader->ReadBool("ValidateOnRun", true);
    FValidateOnRunSel = reader->ReadBool("ValidateOnRunSel", true);
  }

  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteBool("AutoValidation", FAutoValidation);
    writer->WriteBool("ValidateOnRun", FValidateOnRun);
    writer->WriteBool("ValidateOnRunSel", FValidateOnRunSel);
  }

  bool GetAutoValidation() override { return FAutoValidation; }
  bool GetValidateOnRun() override { return FValidateOnRun; }
  bool GetValidateOnRunFrom() override { return FValidateOnRunFrom; }
  bool GetValidateOnRunSel() override { return FValidateOnRunSel; }
  void SetAutoValidation(bool value) override { Change(FAutoValidation, value); }
  void SetValidateOnRun(bool value) override { Change(FValidateOnRun, value); }
  void SetValidateOnRunFrom(bool value) override { Change(FValidateOnRunFrom, value); }
  void SetValidateOnRunSel(bool value) override { Change(FValidateOnRunSel, value); }

private:
  bool FAutoValidation = true;
  bool FValidateOnRun = true;
  bool FValidateOnRunFrom = true; // lives only as long as the process
  bool FValidateOnRunSel = true;
};

// The registered name and the section differ: look-ups use "Script Options", the option file uses
// "Scripting".
class TZBScriptDebuggerOptions : public TZBOptionsObjectOf<TZBScriptDebuggerOptions>, public IZBScriptOptions
{
public:
  TZBScriptDebuggerOptions() { SetOptionType(TZBOptionType::ktUser); }

  static std::string GetName() { return "Script Options"; }
  static std::string GetCategory() { return Category; }
  std::string GetOptionKey() override { return "Scripting"; }
  std::string GetOldVersionOptionKey() override { return "Quenvale_General"; }

  void LoadOptions(const IZBOptionsReaderPtr& reader) override
  {
    TZBOptionsObject::LoadOptions(reader);
    const bool displayScriptError = reader->ReadBool("DebugDisplayScriptError", true);
    // DebugDisplayScriptError only supplies the default: a section that holds just that name, set
    // to false, gives false, and with neither name stored the result is true. SaveOptions writes
    // EnableScriptDebugging, which decides from then on.
    FScriptDebugging = reader->ReadBool("EnableScriptDebugging", displayScriptError);
    FOptionExplicit = reader->ReadBool("OptionExplicit", false);
    FPythonLibraryDir = reader->ReadString("PythonLibraryDir", "");
    FAddVariablesToGlobalScope = reader->ReadBool("AddVariablesToGlobalScope", true);
  }

  void SaveOptions(const IZBOptionsWriterPtr& writer) override
  {
    TZBOptionsObject::SaveOptions(writer);
    writer->WriteBool("EnableScriptDebugging", FScriptDebugging);
    writer->WriteBool("OptionExplicit", FOptionExplicit);
    writer->WriteString("PythonLibraryDir", FPythonLibraryDir);
    writer->WriteBool("AddVariablesToGlobalScope", FAddVariablesToGlobalScope);
  }

  bool GetOptionExplicit() override { return FOptionExplicit; }
  void SetOptionExplicit(bool value) override { Change(FOptionExplicit, value); }
  void SetScriptDebugging(bool value) override { Change(FScriptDebugging, value); }
  bool GetScriptDebugging() override { return FScriptDebugging; }
  std::string GetPythonLibraryDir() override { return FPythonLibraryDir; }
  bool GetAddVariablesToGlobalScope() override { return FAddVariablesToGlobalScope; }
  void SetAddVariablesToGlobalScope(bool value) override { Change(FAddVariablesToGlobalScope, value); }
  void SetPythonLibraryDir(const std::string& value) override { Change(FPythonLibraryDir, value); }

private:
  bool FScriptDebugging = false;
  bool FOptionExplicit = false;
  std::string FPythonLibraryDir;
  bool FAddVariablesToGlobalScope = true;
};

// GetOptions makes and loads the whole live list on first use, so the first call can be the costly
// one. Supports then asks the found object for interface I; the result is nullptr while the class
// is not registered.
template <class I>
std::shared_ptr<I> FindGeneral(const std::string& name)
{
  return Supports<I>(OptionsService()->GetOptions(Category, name));
}

} // namespace

// Needs RegisterOptionsService first, since OptionsService raises without it. A repeated call
// changes nothing, because the service keeps the first entry of a class.
void RegisterGeneralOptions()
{
  const std::shared_ptr<IOptionsService> service = OptionsService();
  service->RegisterOptionClass<TZBVariableOptions>("VARIABLESOPT");
  service->RegisterOptionClass<TZBValidateOptions>("VALIDATEOPTS");
  service->RegisterOptionClass<TZBScriptDebuggerOptions>("SCRIPTDEBUGOPT");
}

std::shared_ptr<IZBVariableOptions> VariableOptions()
{
  return FindGeneral<IZBVariableOptions>(TZBVariableOptions::GetName());
}

std::shared_ptr<IZBValidateOptions> ValidateOptions()
{
  return FindGeneral<IZBValidateOptions>(TZBValidateOptions::GetName());
}

std::shared_ptr<IZBScriptOptions> ScriptOptions()
{
  return FindGeneral<IZBScriptOptions>(TZBScriptDebuggerOptions::GetName());
}

} // namespace Kavlo
