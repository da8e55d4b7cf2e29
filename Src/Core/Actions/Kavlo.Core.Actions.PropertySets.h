/*
 * Declares one action that defines a named property set and a family of actions that later work on
 * such a set. The name is the link between the two sides: the define action registers its set
 * under it, and the others look the set up by it. The family shares the Execute of
 * TPropertySetBaseAction, and its concrete classes put only their own step into
 * DoPropertySetOperation, which is handed the set already found. The load branch also carries
 * lists of default values with helpers to apply them, while the save branch adds fields only in
 * its concrete classes.
 */
#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ProjectObjectOwner.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// A forward declaration is enough because this header only passes the set around through shared
// pointers; code that calls a method on the set needs the full definition.
class IPropertySet;
using IPropertySetPtr = std::shared_ptr<IPropertySet>;

// Registry roots as their handle values.
inline constexpr std::uint32_t HKEY_CURRENT_USER_ROOT = 0x80000001;
inline constexpr std::uint32_t HKEY_LOCAL_MACHINE_ROOT = 0x80000002;

// Defines a property set: owns the set and registers it under the action's
// property-set name.
class TZBPropertySetDefineAction : public TZBAction
{
public:
  ~TZBPropertySetDefineAction() override;
  // Static, so it is picked by the class name and not by the object's real type. A derived class
  // that left out its own ClassMeta would still compile, but the name would then resolve to the
  // parent's metadata.
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  IPropertySetPtr GetPropertySet();
  // The name has no field of its own here; it is read from the owned project object, so there is
  // no second copy to keep in step.
  std::string GetPropertySetName() { return FPropertySet.Name(); }
  void SetPropertySetName(const std::string& value);
  // Returns the member itself, so edits by the caller change this action at once, and the
  // reference is valid only as long as the action lives.
  Platform::TStringList& ExcludedProperties() { return FExcludedProperties; }

private:
  void CopyExcludedProperties();

  TOwnedProjectObject FPropertySet{"PropertySetObject"};
  Platform::TStringList FExcludedProperties;
};

// Base of the actions that work on a defined property set: finds it by
// name, holds its project-object lock for the operation and releases it.
class TPropertySetBaseAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  // None of the derived actions below overrides this. An override would also take over the lookup,
  // the lock and its release, so new work belongs in DoPropertySetOperation.
  bool Execute() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;

  // The one step that a concrete action must supply. The pointer arrives by reference, so an
  // override that needs the set after the call has to take its own copy of the shared pointer.
  virtual bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) = 0;

  std::string PropertySetName;

protected:
  // "PropertySet  [ name ]" and what follows it in the descriptions.
  std::string DescriptionOf(const std::string& rest);

  std::string FExpandedName;
};

// Still abstract, as it leaves DoPropertySetOperation open; it gives the save actions a common
// type and a parent for their metadata.
class TZBPropertySetSaveAction : public TPropertySetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
};

class TZBPropertySetSaveToINIBaseAction : public TZBPropertySetSaveAction
{
public:
  static const TClassMeta& ClassMeta();
};

class TZBPropertySetSaveToINIAction : public TZBPropertySetSaveToINIBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet save to INI file"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4700; }

  std::string Section;
  std::string INIFilename;
};

class TZBPropertySetSaveToRegAction : public TZBPropertySetSaveAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet save to Registry"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4710; }

  // Starts at 0, which matches neither root constant at the top, so a new action has no root
  // chosen yet.
  std::uint32_t RegRoot = 0;
  std::string RegKey;
};

class TZBPropertySetSaveToZBDAction : public TZBPropertySetSaveAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet save to proj info"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4720; }
};

// Base of the loaders: default values for chosen properties.
class TZBPropertySetLoadAction : public TPropertySetBaseAction
{
public:
  // This class leaves DoPropertySetOperation open too. A concrete loader can reach the defaults
  // through LoadDefaults or ask for a single one with GetDefaultValue, where an empty result does
  // not tell a missing default from an empty one.
  static const TClassMeta& ClassMeta();

  // Applies the chosen default values; false when one fails.
  bool SetDefaultValues(const IPropertySetPtr& PropertySet);
  // The chosen default of that property expanded, or "".
  std::string GetDefaultValue(const std::string& Name);

  Platform::TStringList& SetValuesTo() { return FSetValuesTo; }
  Platform::TStringList& ValuesToSet() { return FValuesToSet; }

protected:
  // "Loading default values", then the defaults.
  bool LoadDefaults(const IPropertySetPtr& PropertySet);

  Platform::TStringList FSetValuesTo;
  Platform::TStringList FValuesToSet;
};

class TZBPropertySetLoadFromINIBaseAction : public TZBPropertySetLoadAction
{
public:
  static const TClassMeta& ClassMeta();

  // On by default here, whereas the proj info loader declares its own flag of the same name that
  // starts off. Code handling both kinds of loader cannot assume one default.
  bool FailIfFileMissing = true;
};

class TZBPropertySetLoadFromINIAction : public TZBPropertySetLoadFromINIBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet load from INI file"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4730; }

  std::string INIFilename;
  std::string Section;
};

class TZBPropertySetLoadFromRegAction : public TZBPropertySetLoadAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet load from registry"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4740; }

  std::uint32_t RegRoot = 0;
  std::string RegKey;
  bool FailIfRegKeyMissing = true;
};

class TZBPropertySetLoadFromZBDAction : public TZBPropertySetLoadAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet load from proj info"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4750; }

  bool FailIfFileMissing = false;
};

class TZBPropertySetIncAction : public TPropertySetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet increment value"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4760; }

  // Signed, so a negative step can be held as well; an action left unchanged has a step of 1.
  std::int32_t IncrementBy = 1;
  std::string TheProperty;
};

class TZBPropertySetLogAction : public TPropertySetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet log current values"; }
  int GetHelpTopicID() override { return 4770; }
};

// Derives straight from the common base and not from the load action, so it has its own pair of
// lists, and LoadDefaults and SetDefaultValues are not available to it.
class TZBPropertySetSetValuesAction : public TPropertySetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  std::string GetActionName() override { return "PropertySet assign properties"; }
  int GetHelpTopicID() override { return 4780; }

  Platform::TStringList& ValuesToSet() { return FValuesToSet; }
  Platform::TStringList& SetValuesTo() { return FSetValuesTo; }

private:
  Platform::TStringList FValuesToSet;
  Platform::TStringList FSetValuesTo;
};

class TZBPropertySetToVariableAction : public TPropertySetBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoPropertySetOperation(const IPropertySetPtr& PropertySet) override;
  // The only action working on an existing set that adds its own validation; the others in that
  // family keep the inherited one.
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override { return "PropertySet to Variable"; }
  std::string GetFormattedDescription() override;
  int GetHelpTopicID() override { return 4790; }

  Platform::TStringList& ChosenProperties() { return FChosenProperties; }

  std::string Prefix;
  std::string Suffix;
  std::string Separator;
  TVariableName ZBVariable;
  // Held as text, not as a number, so it has to be converted before it can serve as a length.
  std::string PadLength;
  std::string PadCharacter;

private:
  Platform::TStringList FChosenProperties;
};

// Registers the property-set actions with the action type registry.
void RegisterPropertySetActions();

} // namespace Kavlo
