#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Variables/Kavlo.Core.Variables.ResolvedVariable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo {

// The type Set Variable gives the value it stores.
enum class TZBSetVariableForceType : std::uint8_t {
  ftDefault,
  ftString,
  ftInteger,
  ftFloat,
  ftBoolean,
  ftDateTime,
  ftPassword
};

// The change Set Variable applies to the value text.
enum class TZBSetVariableModifier : std::uint8_t {
  smNone,
  smTrim,
  smTrimLeft,
  smTrimRight,
  smIncludeTrailingBackSlash,
  smExcludeTrailingBackSlash,
  smExtractFileName,
  smExtractFilePath,
  smExtractFileDrive,
  smExtractFileExt,
  smShortFileName,
  smAddQuotes,
  smAddDoubleQuotes,
  smStripQuotes,
  smIncrement,
  smDeincrement,
  smLowerCase,
  smUpperCase,
  smEncrypt,
  smDecrypt,
  smRemoveFileExt
};

// Where Append To Variable puts a separator.
enum class TAppendSeparator : std::uint8_t { sepNone, sepCRLF, sepTab };

template <>
const TEnumMeta& EnumMetaOf<TZBSetVariableForceType>();
template <>
const TEnumMeta& EnumMetaOf<TZBSetVariableModifier>();
template <>
const TEnumMeta& EnumMetaOf<TAppendSeparator>();

// The names shown for the force types ("Default" ... "Password").
const std::string& SetVariableForceType(TZBSetVariableForceType type);
// The name and description of a modifier; both "" for smNone.
const std::string& SetVariableModifierName(TZBSetVariableModifier modifier);
const std::string& SetVariableModifierDescription(TZBSetVariableModifier modifier);

// The everyday assignment: a value (expanded, modified, typed) into a
// variable the action sees.
class TSetVariableAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  // The key of the Encrypt and Decrypt modifiers: a setting whose default
  // reads the values stored so far. Never logged.
  static std::string ModifierKey();
  static void SetModifierKey(const std::string& key);

  TSetVariableAction() = default;
  ~TSetVariableAction() override;
  TSetVariableAction(const TSetVariableAction&) = delete;
  TSetVariableAction& operator=(const TSetVariableAction&) = delete;

  bool Execute() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  // The value text after the modifier; sends the modifier's message.
  std::string ApplyModifier(const std::string& value);

  TVariableName VariableName;
  std::string NewValue;
  TZBSetVariableModifier Modifier = TZBSetVariableModifier::smNone;
  bool ApplyToExisting = false;
  TZBSetVariableForceType ForceType = TZBSetVariableForceType::ftDefault;
  bool DoExpandExpression = true;

private:
  // Set by the first execution; the later ones remember what they find
  // (FVariable). Here, it takes the padding after the settings above.
  std::atomic<bool> FHasRun{false};

public:
  // NewValue encrypted under the project's algorithm and built-in key.
  std::string GetToken();
  void SetToken(const std::string& value);

private:
  bool IsNewValueStored();
  bool IsTokenStored();
  // Whether NewValue is a secret wherever it goes: forced to a password, or
  // meant for a password variable. It is then stored only as the encrypted
  // Token, and neither logged nor described.
  bool HoldsSecret();
  // Whether the value being set must never be shown: it holds a secret (the
  // answer of HoldsSecret), or is the clear text of a decryption.
  bool IsSecret(bool holdsSecret) const;
  // Converts the text as ForceType says and stores it.
  // The variable one execution found, and TVariableDefinitions::Generation()
  // as it read before the look-up: while the count stays, it is still the
  // variable the name finds.
  struct TFoundVariable
  {
    IVariablePtr Variable;
    std::uint64_t Generation = 0;
  };
  TFoundVariable FindVariable(const IVariableNameSpacePtr& nameSpace);
  // Stores the text as the forced type; Store's report.
  std::string SetVariableValue(const IVariableNameSpacePtr& nameSpace, const TFoundVariable& found,
                               const std::string& valueText, bool secret);
  // Sets the variable of the namespace and answers the line that says so,
  // typeText ("(string)" ...) and text describing the value; a secret goes
  // in through SetVariableToSecret and its line shows the mask. The
  // variable found is set unless the definitions changed since it was found.
  std::string Store(const IVariableNameSpacePtr& nameSpace, const TFoundVariable& found, const Platform::Variant& value,
                    const std::string& typeText, const std::string& text, bool secret);

  // The variable VariableName named when last looked up, made by the second
  // execution: an action that runs once carries none. Threads that race to
  // make it keep the first one made.
  TResolvedVariable& ResolvedVariable();
  std::atomic<TResolvedVariable*> FVariable{nullptr};
};

// Appends a text to a variable's text, with an optional separator.
class TAppendToVariableAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  void Loaded() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  void GetHiddenProperties(Platform::TStringList& props) override;

  TVariableName VariableName;
  std::string NewValue;
  TAppendSeparator Separator = TAppendSeparator::sepNone;
  bool SeparateWithCRLF = false; // read from older projects only
  bool SeparateWithTAB = false;  // read from older projects only
  bool ExpandVariables = true;

protected:
  // NewValue too, when it goes into a password variable.
  bool IsSecretProperty(const TPropertyMeta& property) override;
};

// Sets a variable back to its default value.
class TZBResetVariableAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  TVariableName ZBVariable;
};

// Runs its children only when a variable is defined (or, inverted, when it
// is not).
class TZBIfVariableDefined : public TZBAction, public virtual IDecisionAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  bool TestResult() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  bool FailIfNotDefined = false;
  TVariableName ZBVariable;
  bool Invert = false;

private:
  bool FDefined = false;
};

// Adds a variable to the project's runtime-defined variables.
class TZBDefineVariableAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  std::string ZBVariable;
  std::string DefaultValue;
  bool Persistent = false;
  bool Macro = false;
  bool EnvironmentVariable = false;
  bool FailIfAlreadyDefined = false;
  bool SetDefaultIfUndefined = true;
  bool ExpandExpressionBeforeSetting = false;
  bool SetOptionsIfDefined = false;
  TVariableType BasicType = TVariableType::btVariant;
  std::string FormatString;

protected:
  // DefaultValue too, when it is a password's.
  bool IsSecretProperty(const TPropertyMeta& property) override;

private:
  // The project's variables, where the action defines: the namespace the
  // actions that follow resolve in.
  IVariableNameSpacePtr DefinedVariables();
  // Whether the default is a password's: the type defined is a password,
  // or the variable already defined under the name is one.
  bool DefinesPassword(const std::string& name);
  // A new persistent variable takes the value the project's side file keeps
  // for its name, if any.
  static void TakeKeptValue(const IZBProjectPtr& project, const IVariableNameSpacePtr& nameSpace,
                            const IVariablePtr& variable);
  void UpdateExisting(const IVariableNameSpacePtr& nameSpace, const std::string& name, const std::string& value);
};

// Registers the five variable actions with the action type registry.
void RegisterVariableActions();

} // namespace Kavlo
