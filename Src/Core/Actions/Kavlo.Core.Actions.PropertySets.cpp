/*
 * Implements the actions that define a property set and load, save, change, log or join its
 * values. The define action owns a set and keeps it registered through TOwnedProjectObject. The
 * others share TPropertySetBaseAction::Execute, which finds the set by name, stores the expanded
 * name, calls DoPropertySetOperation and turns most exceptions into a logged failure.
 * ApplyChosenValues pairs two lists line by line and serves both the set-values action and the
 * defaults of the loaders. RegisterPropertySetActions makes the concrete classes known to the
 * action service.
 */
#include "Core/Actions/Kavlo.Core.Actions.PropertySets.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Rtl/Kavlo.Core.Rtl.Registry.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace Kavlo {

using Platform::Variant;

namespace {

constexpr const char* PropertySetActionsCategory = "Property Sets";

// Names that saving, loading and logging never touch (compared exactly).
bool IsSkipped(const std::string& name)
{
  return name == "ObjectID" || name == "Name";
}

// The set's property names less the skipped ones, in the set's order.
std::vector<std::string> PropertyNames(IPropertySet& set)
{
  Platform::TStringList names;
  // The set gives its names as one comma text, which the list splits into entries.
  names.SetCommaText(set.GetPropertyList());
  std::vector<std::string> result;
  for (int i = 0; i < names.Count(); ++i)
    if (!IsSkipped(names.Strings(i)))
      result.push_back(names.Strings(i));
  return result;
}

// Whether the line "Name=Boolean" is switched on. A value that cannot be read as a Boolean counts
// as off rather than as an error.
bool Chosen(const Platform::TStringList& valuesToSet, int line)
{
  bool chosen = false;
  return Platform::TryStrToBool(valuesToSet.ValueFromIndex(line), chosen) && chosen;
}

std::string ValueOfLine(const Platform::TStringList& setValuesTo, int line)
{
  // The value list may be shorter than the list of names; a missing line stands for an empty
  // value.
  return line < setValuesTo.Count() ? setValuesTo.Strings(line) : std::string();
}

// Walks the Name=Boolean lines and sets each chosen property to the
// expanded value of the same line; false when an expansion or a setter fails.
bool ApplyChosenValues(TZBAction& action, IPropertySet& set, const Platform::TStringList& valuesToSet,
                       const Platform::TStringList& setValuesTo)
{
  for (int line = 0; line < valuesToSet.Count(); ++line) {
    if (!Chosen(valuesToSet, line))
      continue;
    const std::string name = valuesToSet.Names(line);
    std::string value;
    // Expanded before the name is checked, so a bad expression fails the action even when the set
    // lacks the property.
    if (!action.TryExpandExpression(name, ValueOfLine(setValuesTo, line), value, false))
      return false;
    // A name the set does not have is passed over silently, so lines left from another set type do
    // no harm to the result.
    if (IsSkipped(name) || !set.HasProperty(name))
      continue;
    try {
      // Properties set by earlier lines keep their new values when a later line fails.
      set.SetPropertyAsString(name, value, true);
    } catch (const std::exception& e) {
      action.SendMessage("Error setting " + name + " to " + value, TStatusTag::Error);
      action.SendMessage(e.what(), TStatusTag::Error);
      return false;
    }
    action.SendMessage("Property " + name + " set to " + value, TStatusTag::Information);
  }
  return true;
}

// Logs the context first and the exception's text second, and returns false so that a caller can
// end with "return SendFailure(...)".
bool SendFailure(TZBAction& action, const std::string& text, const std::exception& e)
{
  action.SendMessage(text, TStatusTag::Error);
  action.SendMessage(e.what(), TStatusTag::Error);
  return false;
}

// The registry stand-in's root for a root handle; none for others.
std::optional<TRegistryRoot> RegistryRootOf(std::uint32_t root)
{
  if (root == HKEY_CURRENT_USER_ROOT)
    return TRegistryRoot::CurrentUser;
  if (root == HKEY_LOCAL_MACHINE_ROOT)
    return TRegistryRoot::LocalMachine;
  // The callers treat an empty result like a key that cannot be opened or found.
  return std::nullopt;
}

std::string ValuePath(const std::string& key, const std::string& name)
{
  // The registry helpers take key and value name as one path: "Software\App" and "Color" give
  // "Software\App\Color".
  return key + "\\" + name;
}

// Starts the class description that the ClassMeta functions below complete. Base classes pass
// nullptr and so get no serialize name of their own.
template <class A>
TClassBuilder<A> ActionClass(const char* className, const TClassMeta& parent, const char* serializeName)
{
  TClassBuilder<A> builder(className, &parent);
  if (serializeName)
    builder.SerializeAs(serializeName);
  return builder;
}

} // namespace

// Define

TZBPropertySetDefineAction::~TZBPropertySetDefineAction()
{
  // Takes the set out of the service, which would otherwise still list it after its owning action
  // is gone.
  FPropertySet.Detach(GetProjectObjectService());
}

const TClassMeta& TZBPropertySetDefineAction::ClassMeta()
{
  using A = TZBPropertySetDefineAction;
  // A local static, so the class is described and registered once, at the first call; naming the
  // parent's ClassMeta as an argument makes sure that the parent is described before it. The other
  // ClassMeta functions here work the same way.
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetDefineAction", TZBAction::ClassMeta(), "action.propertyset.define")
      .Property("PropertySetName", &A::GetPropertySetName, &A::SetPropertySetName)
      .StringList("ExcludedProperties", &A::ExcludedProperties)
      .Register();
  return meta;
}

IPropertySetPtr TZBPropertySetDefineAction::GetPropertySet()
{
  // Null when no set is attached, so callers have to test the result.
  return std::dynamic_pointer_cast<IPropertySet>(FPropertySet.Object());
}

void TZBPropertySetDefineAction::SetPropertySetName(const std::string& value)
{
  // The name in effect may differ from value: TOwnedProjectObject puts "Copy_of_" before a name
  // that is already taken.
  FPropertySet.SetName(GetProjectObjectService(), value);
}

// Replaces the set's own list of excluded properties by the action's list, which is the one that
// is stored with the action.
void TZBPropertySetDefineAction::CopyExcludedProperties()
{
  const IPropertySetPtr set = GetPropertySet();
  if (!set)
    return;
  const IStringsObjectPtr excluded = set->Get_ExcludedProperties();
  // Cleared first, since this runs both after loading and at each execution and would otherwise
  // add the names again.
  excluded->Clear();
  for (int i = 0; i < FExcludedProperties.Count(); ++i)
    excluded->Add(FExcludedProperties.Strings(i));
}

void TZBPropertySetDefineAction::GetChildren(const TSerializeChildProc& proc)
{
  TZBAction::GetChildren(proc);
  // Offers the owned set as a child next to those of the base class; AddChildObject is the
  // counterpart that takes it back.
  if (const auto set = std::dynamic_pointer_cast<ISerializable>(FPropertySet.Object()))
    proc(set);
}

void TZBPropertySetDefineAction::AddChildObject(const ISerializablePtr& child)
{
  if (const auto set = std::dynamic_pointer_cast<IPropertySet>(child)) {
    // A property set is taken over by this action and not passed to the base class; attaching
    // replaces and unregisters a different set held before.
    FPropertySet.Attach(GetProjectObjectService(), set);
    return;
  }
  TZBAction::AddChildObject(child);
}

void TZBPropertySetDefineAction::Loaded()
{
  TZBAction::Loaded();
  if (!FPropertySet.Object())
    return;
  // The set is brought in line with the action's name before Register, which files the object
  // under the name it carries.
  FPropertySet.Object()->Set_Name(GetPropertySetName());
  FPropertySet.Register(GetProjectObjectService());
  CopyExcludedProperties();
}

// Reports no errors; the name and the set are checked in Execute instead.
bool TZBPropertySetDefineAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  return true;
}

bool TZBPropertySetDefineAction::Execute()
{
  // The checks go from the plainest cause to the most specific, so that the log names the first
  // thing to put right.
  if (GetPropertySetName().empty()) {
    SendMessage("Property set name is blank", TStatusTag::Error);
    return false;
  }
  if (!GetPropertySet()) {
    SendMessage("Property set object is nil - have you set the property set name?", TStatusTag::Error);
    return false;
  }
  if (GetPropertySetName().find(' ') != std::string::npos) {
    SendMessage("PropertySet names cannot contain spaces.", TStatusTag::Error);
    return false;
  }
  // A set kept while its package is missing binds once the package is loaded.
  if (const auto kept = std::dynamic_pointer_cast<TZBCustomPropertySetObject>(GetPropertySet());
      kept && !kept->Bind()) {
    SendMessage("Property set type missing: no loaded package declares \"" + kept->GetSerializeAs() + "\"",
                TStatusTag::Error);
    return false;
  }
  // Copied again because the action's list may have changed since Loaded.
  CopyExcludedProperties();
  return true;
}

std::string TZBPropertySetDefineAction::GetActionName()
{
  return "PropertySet define";
}

std::string TZBPropertySetDefineAction::GetFormattedDescription()
{
  return InternalGetActionName() + " [ " + GetPropertySetName() + " ]";
}

std::string TZBPropertySetDefineAction::GetQuickHelpFilename()
{
  return "PropertySets.html";
}

int TZBPropertySetDefineAction::GetHelpTopicID()
{
  return 4690;
}

// Base of the users

const TClassMeta& TPropertySetBaseAction::ClassMeta()
{
  static const TClassMeta& meta =
    ActionClass<TPropertySetBaseAction>("TPropertySetBaseAction", TZBAction::ClassMeta(), nullptr)
      .Field("PropertySetName", &TPropertySetBaseAction::PropertySetName)
      .Register();
  return meta;
}

// Frame of the actions that use an existing set: a subclass supplies only DoPropertySetOperation,
// and its return value becomes the action's result.
bool TPropertySetBaseAction::Execute()
{
  if (PropertySetName.empty()) {
    SendMessage("Property set name is not set", TStatusTag::Error);
    return false;
  }
  try {
    TAcquiredProjectObject<IPropertySet> set(GetProjectObjectService(), PropertySetName, PropertySetCategory);
    if (!set) {
      SendMessage("Property set object not found: " + PropertySetName, TStatusTag::Error);
      return false;
    }
    // Has to be set before the operation, since the project information actions use the expanded
    // name as their section name.
    FExpandedName = ExpandExpression(PropertySetName, true);
    const bool result = DoPropertySetOperation(set.Get());
    // Released inside the try block, so that an exception from the release would still be logged
    // and fail the action.
    set.Release();
    return result;
  } catch (const EFailAction&) {
    // Passed on untouched, while other standard exceptions become an Error message and a false
    // result.
    throw;
  } catch (const std::exception& e) {
    SendMessage(std::string("An error occured : ") + e.what(), TStatusTag::Error);
    return false;
  }
}

// Builds the description shared by several subclasses: for the set "Cfg" and the rest "Log" it
// gives "PropertySet  [ Cfg ] Log".
std::string TPropertySetBaseAction::DescriptionOf(const std::string& rest)
{
  return "PropertySet  [ " + PropertySetName + " ] " + rest;
}

std::string TPropertySetBaseAction::GetFormattedDescription()
{
  return InternalGetActionName() + " [ " + PropertySetName + " ]";
}

std::string TPropertySetBaseAction::GetQuickHelpFilename()
{
  return "PropertySets.html";
}

const TClassMeta& TZBPropertySetSaveAction::ClassMeta()
{
  static const TClassMeta& meta =
    ActionClass<TZBPropertySetSaveAction>("TZBPropertySetSaveAction", TPropertySetBaseAction::ClassMeta(), nullptr)
      .Register();
  return meta;
}

const TClassMeta& TZBPropertySetSaveToINIBaseAction::ClassMeta()
{
  static const TClassMeta& meta = ActionClass<TZBPropertySetSaveToINIBaseAction>(
                                    "TZBPropertySetSaveToINIBaseAction", TZBPropertySetSaveAction::ClassMeta(), nullptr)
                                    .Register();
  return meta;
}

// Save to INI file

const TClassMeta& TZBPropertySetSaveToINIAction::ClassMeta()
{
  using A = TZBPropertySetSaveToINIAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetSaveToINIAction", TZBPropertySetSaveToINIBaseAction::ClassMeta(),
                   "action.propertyset.savetoini")
      .Field("Section", &A::Section)
      .Field("INIFilename", &A::INIFilename)
      .Register();
  return meta;
}

std::string TZBPropertySetSaveToINIAction::GetFormattedDescription()
{
  return DescriptionOf("Save To [ " + INIFilename + " ]");
}

bool TZBPropertySetSaveToINIAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string file;
  std::string section;
  // Both expressions are expanded before the file is opened, so a failing one leaves it untouched.
  if (!TryExpandExpression("INI File name", INIFilename, file, true) ||
      !TryExpandExpression("Section", Section, section, true))
    return false;
  try {
    TMemIniFile ini(file);
    // Keys of properties that the set no longer has would otherwise stay in the section. Other
    // sections are not touched.
    ini.EraseSection(section);
    for (const std::string& name : PropertyNames(*PropertySet))
      ini.WriteString(section, name, PropertySet->GetPropertyAsString(name, false));
    // Comes after the last value, so that an exception while reading a property skips the update.
    ini.UpdateFile();
  } catch (const std::exception& e) {
    return SendFailure(*this, "An error occured trying to save the property set : ", e);
  }
  SendMessage("PropertySet saved.", TStatusTag::Success);
  return true;
}

// Save to registry

const TClassMeta& TZBPropertySetSaveToRegAction::ClassMeta()
{
  using A = TZBPropertySetSaveToRegAction;
  static const TClassMeta& meta = ActionClass<A>("TZBPropertySetSaveToRegAction", TZBPropertySetSaveAction::ClassMeta(),
                                                 "action.propertyset.savetoregistry")
                                    .Field("RegRoot", &A::RegRoot)
                                    .Default(0)
                                    .Field("RegKey", &A::RegKey)
                                    .Register();
  return meta;
}

std::string TZBPropertySetSaveToRegAction::GetFormattedDescription()
{
  return DescriptionOf("Save To [ " + RegKey + " ]");
}

bool TZBPropertySetSaveToRegAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string key;
  if (!TryExpandExpression("Key", RegKey, key, true))
    return false;
  try {
    const std::optional<TRegistryRoot> root = RegistryRootOf(RegRoot);
    // One message serves both an unsupported root and a value that could not be written; the throw
    // ends in the handler below.
    const auto cannotOpen = [&] { return Exception("Unable to open registry key " + key); };
    if (!root)
      throw cannotOpen();
    // Nothing is cleared beforehand, unlike in the INI save, so values in the key that match no
    // property of the set remain.
    for (const std::string& name : PropertyNames(*PropertySet))
      if (!RegSetString(*root, ValuePath(key, name), PropertySet->GetPropertyAsString(name, false)))
        throw cannotOpen();
  } catch (const std::exception& e) {
    return SendFailure(*this, "An error occurred trying to save to the registry : ", e);
  }
  SendMessage("PropertySet saved", TStatusTag::Success);
  return true;
}

// Save to project information

const TClassMeta& TZBPropertySetSaveToZBDAction::ClassMeta()
{
  static const TClassMeta& meta =
    ActionClass<TZBPropertySetSaveToZBDAction>("TZBPropertySetSaveToZBDAction", TZBPropertySetSaveAction::ClassMeta(),
                                               "action.propertyset.savetozbd")
      .Register();
  return meta;
}

std::string TZBPropertySetSaveToZBDAction::GetFormattedDescription()
{
  return DescriptionOf("Save to Proj Info");
}

bool TZBPropertySetSaveToZBDAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  const IZBProjectPtr project = GetProject();
  try {
    if (!project)
      throw Exception("The action belongs to no project");
    // Removes the values of an earlier save under this name, so that dropped properties do not
    // come back at the next load.
    project->ProjectInfoPropertySetClearValues(FExpandedName);
    for (const std::string& name : PropertyNames(*PropertySet))
      project->ProjectInfoPropertySetPersistValue(FExpandedName, name, PropertySet->GetPropertyAsString(name, false));
  } catch (const std::exception& e) {
    return SendFailure(*this, "An error occurred trying to save the property set : ", e);
  }
  // Reached only after the values were stored without an exception, which also means that project
  // is not null. An exception from the saving itself goes to the handler in
  // TPropertySetBaseAction::Execute.
  project->SaveProjectInfo();
  SendMessage("PropertySet saved.", TStatusTag::Success);
  return true;
}

// Loaders

const TClassMeta& TZBPropertySetLoadAction::ClassMeta()
{
  using A = TZBPropertySetLoadAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetLoadAction", TPropertySetBaseAction::ClassMeta(), nullptr)
      .StringList("SetValuesTo", &A::SetValuesTo)
      .StringList("ValuesToSet", &A::ValuesToSet)
      .Register();
  return meta;
}

bool TZBPropertySetLoadAction::SetDefaultValues(const IPropertySetPtr& PropertySet)
{
  return ApplyChosenValues(*this, *PropertySet, FValuesToSet, FSetValuesTo);
}

// The expanded default for one property, taken from the first chosen line with that name. A
// property without a chosen line gives an empty string, the same as one whose default is empty.
std::string TZBPropertySetLoadAction::GetDefaultValue(const std::string& Name)
{
  for (int line = 0; line < FValuesToSet.Count(); ++line)
    if (Platform::SameName(FValuesToSet.Names(line), Name) && Chosen(FValuesToSet, line))
      return ExpandExpression(ValueOfLine(FSetValuesTo, line), false);
  return {};
}

// Announces and applies the defaults; the result is false when an expansion or a setter failed.
bool TZBPropertySetLoadAction::LoadDefaults(const IPropertySetPtr& PropertySet)
{
  SendMessage("Loading default values", TStatusTag::Information);
  return SetDefaultValues(PropertySet);
}

const TClassMeta& TZBPropertySetLoadFromINIBaseAction::ClassMeta()
{
  using A = TZBPropertySetLoadFromINIBaseAction;
  // FailIfFileMissing is declared with default 1, so a missing file or section is meant to fail
  // the action unless the option is switched off.
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetLoadFromINIBaseAction", TZBPropertySetLoadAction::ClassMeta(), nullptr)
      .Field("FailIfFileMissing", &A::FailIfFileMissing)
      .Default(1)
      .Register();
  return meta;
}

const TClassMeta& TZBPropertySetLoadFromINIAction::ClassMeta()
{
  using A = TZBPropertySetLoadFromINIAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetLoadFromINIAction", TZBPropertySetLoadFromINIBaseAction::ClassMeta(),
                   "action.propertyset.loadfromini")
      .Field("INIFilename", &A::INIFilename)
      .Field("Section", &A::Section)
      .Register();
  return meta;
}

std::string TZBPropertySetLoadFromINIAction::GetFormattedDescription()
{
  return DescriptionOf("Load From [ " + INIFilename + " ]");
}

bool TZBPropertySetLoadFromINIAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string file;
  std::string section;
  if (!TryExpandExpression("INI File name", INIFilename, file, true) ||
      !TryExpandExpression("Section", Section, section, true))
    return false;
  std::error_code error;
  // The overload with an error code does not throw for a path that cannot be examined; such a path
  // simply counts as missing.
  if (!std::filesystem::is_regular_file(file, error)) {
    SendMessage("INI file not found: " + file, TStatusTag::Error);
    // With FailIfFileMissing set, the test stops before LoadDefaults and the set stays unchanged.
    // Otherwise the outcome of the defaults decides, although the missing file is still logged as
    // an Error.
    return !FailIfFileMissing && LoadDefaults(PropertySet);
  }
  TMemIniFile ini(file);
  // A missing section is handled like a missing file and is governed by the same option.
  if (!ini.SectionExists(section)) {
    SendMessage("Section not found: " + section, TStatusTag::Error);
    return !FailIfFileMissing && LoadDefaults(PropertySet);
  }
  // Applied before the keys are read, so that a value from the file wins over the default while
  // properties absent from the file get theirs.
  LoadDefaults(PropertySet);
  Platform::TStringList keys;
  ini.ReadSection(section, keys);
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string& key = keys.Strings(i);
    // Keys in the file that the set does not know are ignored, so a section may hold more than the
    // set's properties.
    if (IsSkipped(key) || !PropertySet->HasProperty(key))
      continue;
    // The default is expanded for each key whether it is needed or not, so a failing expression
    // can end the load here through the handler in Execute.
    PropertySet->SetPropertyAsString(key, ini.ReadString(section, key, GetDefaultValue(key)), false);
    SendMessage("[" + key + "]", TStatusTag::Information);
  }
  SendMessage("PropertySet loaded", TStatusTag::Success);
  return true;
}

const TClassMeta& TZBPropertySetLoadFromRegAction::ClassMeta()
{
  using A = TZBPropertySetLoadFromRegAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetLoadFromRegAction", TZBPropertySetLoadAction::ClassMeta(),
                   "action.propertyset.loadfromreg")
      .Field("RegRoot", &A::RegRoot)
      .Default(0)
      .Field("RegKey", &A::RegKey)
      .Field("FailIfRegKeyMissing", &A::FailIfRegKeyMissing)
      .Default(1)
      .Register();
  return meta;
}

std::string TZBPropertySetLoadFromRegAction::GetFormattedDescription()
{
  return DescriptionOf("Load From [ " + RegKey + " ]");
}

bool TZBPropertySetLoadFromRegAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string key;
  if (!TryExpandExpression("Key", RegKey, key, true))
    return false;
  const std::optional<TRegistryRoot> root = RegistryRootOf(RegRoot);
  std::string names;
  // An unsupported root and a key whose values cannot be listed lead to the same branch; the root
  // is tested first because it is dereferenced in the call.
  if (!root || !RegEnumValues(*root, key, names)) {
    SendMessage("Registry key not found: " + key, TStatusTag::Error);
    return !FailIfRegKeyMissing && LoadDefaults(PropertySet);
  }
  Platform::TStringList valueNames;
  valueNames.SetText(names);
  // Goes through the set's properties, not the key's values, so extra values in the key are never
  // read.
  for (const std::string& name : PropertyNames(*PropertySet)) {
    std::string value;
    // A property without a value in the key, or whose value cannot be read as a string, keeps what
    // it held before.
    if (valueNames.IndexOf(name) >= 0 && RegGetString(*root, ValuePath(key, name), value))
      PropertySet->SetPropertyAsString(name, value, false);
  }
  SendMessage("PropertySet loaded", TStatusTag::Success);
  return true;
}

const TClassMeta& TZBPropertySetLoadFromZBDAction::ClassMeta()
{
  using A = TZBPropertySetLoadFromZBDAction;
  // The option is declared with default 0 here, against 1 for the INI and registry loaders: a set
  // that was never saved then starts from its defaults instead of failing.
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetLoadFromZBDAction", TZBPropertySetLoadAction::ClassMeta(),
                   "action.propertyset.loadfromzbd")
      .Field("FailIfFileMissing", &A::FailIfFileMissing)
      .Default(0)
      .Register();
  return meta;
}

std::string TZBPropertySetLoadFromZBDAction::GetFormattedDescription()
{
  return DescriptionOf("Load From Proj Info");
}

bool TZBPropertySetLoadFromZBDAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  const IZBProjectPtr project = GetProject();
  // Uses the expanded name, the same one under which TZBPropertySetSaveToZBDAction stores the
  // values. An action without a project takes this branch too.
  if (!project || !project->ProjectInfoPropertySetSectionExists(FExpandedName)) {
    SendMessage("Section not found: " + PropertySet->Get_Name(), TStatusTag::Error);
    return !FailIfFileMissing && LoadDefaults(PropertySet);
  }
  Platform::TStringList names;
  project->ProjectInfoPropertySetGetNames(FExpandedName, names);
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names.Strings(i);
    // Stored names that the set no longer has are passed over, so old project information still
    // loads after a property was removed.
    if (!IsSkipped(name) && PropertySet->HasProperty(name))
      PropertySet->SetPropertyAsString(name, project->ProjectInfoPropertySetRetrieveValue(FExpandedName, name), false);
  }
  SendMessage("PropertySet loaded", TStatusTag::Success);
  return true;
}

// Increment

const TClassMeta& TZBPropertySetIncAction::ClassMeta()
{
  using A = TZBPropertySetIncAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetIncAction", TPropertySetBaseAction::ClassMeta(), "action.propertyset.incvalue")
      .Field("IncrementBy", &A::IncrementBy)
      .Default(1)
      .Field("TheProperty", &A::TheProperty)
      .Register();
  return meta;
}

std::string TZBPropertySetIncAction::GetFormattedDescription()
{
  return "PropertySet [ " + PropertySetName + " ] increment [ " + TheProperty + " ]";
}

// Reads the property as text, adds IncrementBy and writes the sum back as text: "7" with an
// increment of 1 becomes "8".
bool TZBPropertySetIncAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string name;
  if (!TryExpandExpression("The Property", TheProperty, name, true))
    return false;
  // A property the set does not have is no failure; the action succeeds without a message.
  if (!PropertySet->HasProperty(name))
    return true;
  const std::string value = PropertySet->GetPropertyAsString(name, false);
  std::int64_t number = 0;
  try {
    // Caught here rather than in Execute so that the message can quote the value that is no
    // integer; the property is then left unchanged.
    number = Platform::StrToInt(value);
  } catch (const std::exception& e) {
    SendMessage("Error converting property value \"" + value + "\" to integer: " + e.what(), TStatusTag::Error);
    return false;
  }
  const std::string incremented = Platform::IntToStr(number + IncrementBy);
  PropertySet->SetPropertyAsString(name, incremented, false);
  SendMessage("Property " + name + " is now " + incremented, TStatusTag::Information);
  return true;
}

// Log

const TClassMeta& TZBPropertySetLogAction::ClassMeta()
{
  static const TClassMeta& meta =
    ActionClass<TZBPropertySetLogAction>("TZBPropertySetLogAction", TPropertySetBaseAction::ClassMeta(),
                                         "action.propertyset.logvalues")
      .Register();
  return meta;
}

bool TZBPropertySetLogAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  // PropertyNames leaves out ObjectID and Name, so these two do not appear in the log.
  for (const std::string& name : PropertyNames(*PropertySet))
    SendMessage("Property " + name + " is set to " + PropertySet->GetPropertyAsString(name, false),
                TStatusTag::Information);
  return true;
}

// Assign properties

const TClassMeta& TZBPropertySetSetValuesAction::ClassMeta()
{
  using A = TZBPropertySetSetValuesAction;
  static const TClassMeta& meta =
    ActionClass<A>("TZBPropertySetSetValuesAction", TPropertySetBaseAction::ClassMeta(), "action.propertyset.setvalues")
      .StringList("ValuesToSet", &A::ValuesToSet)
      .StringList("SetValuesTo", &A::SetValuesTo)
      .Register();
  return meta;
}

bool TZBPropertySetSetValuesAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  int count = 0;
  // Counts the chosen lines only for the message. Lines that ApplyChosenValues later passes over
  // are included, so the number can be higher than that of the properties really set.
  for (int line = 0; line < FValuesToSet.Count(); ++line)
    count += Chosen(FValuesToSet, line) ? 1 : 0;
  SendMessage("Setting " + std::to_string(count) + " property values on PropertySet " + PropertySet->Get_Name(),
              TStatusTag::Information);
  return ApplyChosenValues(*this, *PropertySet, FValuesToSet, FSetValuesTo);
}

// To variable

const TClassMeta& TZBPropertySetToVariableAction::ClassMeta()
{
  using A = TZBPropertySetToVariableAction;
  static const TClassMeta& meta = ActionClass<A>("TZBPropertySetToVariableAction", TPropertySetBaseAction::ClassMeta(),
                                                 "action.propertyset.tovariable")
                                    .StringList("ChosenProperties", &A::ChosenProperties)
                                    .Field("Prefix", &A::Prefix)
                                    .Field("Suffix", &A::Suffix)
                                    .Field("Separator", &A::Separator)
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .TypeName("TVariableName")
                                    .Field("PadLength", &A::PadLength)
                                    .Field("PadCharacter", &A::PadCharacter)
                                    .Register();
  return meta;
}

std::string TZBPropertySetToVariableAction::GetFormattedDescription()
{
  return DescriptionOf("To Variable [ " + ZBVariable + " ]");
}

bool TZBPropertySetToVariableAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  // Tests the unexpanded fields, so a pad character given as a variable counts as specified. The
  // base class is asked only when this check passes.
  if (!PadLength.empty() && PadCharacter.empty()) {
    errors->AddError("Pad Character", "A Pad Character must be specified");
    return false;
  }
  return TPropertySetBaseAction::Validate(errors);
}

// Joins the chosen values into one text: prefix "[", separator ",", suffix "]" and the values 1
// and 2 give "[1,2]".
bool TZBPropertySetToVariableAction::DoPropertySetOperation(const IPropertySetPtr& PropertySet)
{
  std::string prefix, separator, suffix, padLengthText, padCharacter;
  if (!TryExpandExpression("Prefix", Prefix, prefix, false) ||
      !TryExpandExpression("Separator", Separator, separator, false) ||
      !TryExpandExpression("Suffix", Suffix, suffix, false) ||
      !TryExpandExpression("Pad Length", PadLength, padLengthText, false) ||
      !TryExpandExpression("Pad Character", PadCharacter, padCharacter, false))
    return false;
  // A blank or non-numeric length becomes -1, which switches padding off instead of failing the
  // action.
  const std::int32_t padLength = Platform::StrToIntDef(padLengthText, -1);
  if (ZBVariable.empty()) {
    SendMessage("ZB Variable has not been set", TStatusTag::Error);
    return false;
  }
  // Only the first character is used, counted in UTF-8 characters rather than bytes, so that one
  // insertion lengthens the value by one.
  const std::string padWith = Platform::Utf8Copy(padCharacter, 1, 1);
  std::string text = prefix;
  for (int i = 0; i < FChosenProperties.Count(); ++i) {
    std::string value = PropertySet->GetPropertyAsString(FChosenProperties.Strings(i), false);
    // Pads on the left: "7" with length 3 and "0" becomes "007". A longer value is not cut. The
    // test for an empty padWith also keeps the loop from running forever, as inserting nothing
    // would never reach the length.
    if (padLength >= 0 && !padWith.empty())
      while (Platform::Utf8Length(value) < static_cast<std::size_t>(padLength))
        value.insert(0, padWith);
    // The separator goes before each value but the first, so none is left over ahead of the
    // suffix.
    text += (i > 0 ? separator : std::string()) + value;
  }
  // Prefix and suffix are added even when no property is chosen; the variable then holds just
  // these two.
  text += suffix;
  SetVariable(ZBVariable, Variant(text));
  // The log gets the text that ShownValueFor returns for the variable, not the joined text
  // directly.
  SendMessage(ZBVariable + " set to " + ShownValueFor(ZBVariable, text), TStatusTag::Information);
  return true;
}

// Registers the concrete actions under one category, each with its own identifier. The
// intermediate base classes are left out, as they exist only to be derived from; a new action has
// to be added here to become known to the service.
void RegisterPropertySetActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetDefineAction::ClassMeta(), "PROPSETDEFINE");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetLoadFromINIAction::ClassMeta(),
                               "PROPSETLOADINI");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetLoadFromRegAction::ClassMeta(),
                               "PROPSETLOADREG");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetLoadFromZBDAction::ClassMeta(),
                               "PROPSETLOADZBD");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetSaveToINIAction::ClassMeta(),
                               "PROPSETSAVEINI");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetSaveToRegAction::ClassMeta(),
                               "PROPSETSAVEREG");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetSaveToZBDAction::ClassMeta(),
                               "PROPSETSAVEZBD");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetIncAction::ClassMeta(), "PROPSETINC");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetLogAction::ClassMeta(), "PROPSETLOG");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetSetValuesAction::ClassMeta(),
                               "PROPSETSETVALS");
  service->RegisterActionClass(PropertySetActionsCategory, &TZBPropertySetToVariableAction::ClassMeta(),
                               "PROPSETTOVAR");
}

} // namespace Kavlo
