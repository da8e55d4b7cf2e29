/*
 * Implements the actions that define, set, append to, reset and test variables during a run, with
 * the name tables they rely on. Setting a variable looks it up, obtains a text by expansion or
 * from another variable, applies a modifier, converts to the forced type, stores the value and
 * then logs it. Defining one works on the project's own namespace and also records the new
 * variable with the project as made by the run. Set actions share one modifier key behind a mutex,
 * and each keeps a cached lookup that is checked against the variable definitions' generation
 * before its result is used.
 */
#include "Core/Actions/Kavlo.Core.Actions.Variables.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <mutex>

namespace Kavlo {

using Platform::Variant;

namespace {

constexpr const char* VariableActionsCategory = "Variables";
constexpr const char* PasswordMask = "****";

// Texts of one modifier. Name appears in the action's description, Description is handed out by
// SetVariableModifierDescription, and Message is logged by ApplyModifier once the value has been
// changed.
struct TModifierText
{
  const char* Name;
  const char* Description;
  const char* Message;
};

// Name, description and log message of each modifier, in enumeration order.
constexpr std::array<TModifierText, 21> ModifierTexts{{
  {"", "", ""},
  {"Trim", "Trim whitespace from both sides of string", "Value trimmed."},
  {"TrimLeft", "Trim whitespace from left side of string", "Value left trimmed."},
  {"TrimRight", "Trim whitespace from right side of string", "Value right trimmed."},
  {"IncludeTrailingBackSlash", "Include Trailing Backslash - adds a \\ if not already there",
   "Included trailing path delimiter on value."},
  {"ExcludeTrailingBackSlash", "Exclude Trailing Backslash - removes \\ if it exists",
   "Excluded trailing path delimiter on value."},
  {"ExtractFileName", "Extract the Filename portion from a path/filename", "Extracted filename from value."},
  {"ExtractFilePath", "Extract the path portion from a path/filename", "Extracted file path from value."},
  {"ExtractFileDrive", "Extract the drive letter portion from a path", "Extracted file drive from value."},
  {"ExtractFileExt", "Extract the extension from a filename", "Extracted file extension from value."},
  {"ShortFileName", "Convert a path to a DOS 8.3 short filename", "Converted to short file name."},
  {"AddQuotes", "Add single quotes to a string", "Quoted value."},
  {"AddDoubleQuotes", "Add double quotes to a string", "Double quoted value."},
  {"StripQuotes", "Strip single and double quotes surrounding a string", "Quotes stripped from value."},
  {"Increment", "Increment an integer value", "Value incremented."},
  {"Deincrement", "Decrement an integer value", "Value decremented."},
  {"LowerCase", "Convert string to lowercase", "Converted value to lower case."},
  {"UpperCase", "Convert string to UPPERCASE", "Converted value to upper case."},
  {"Encrypt", "Encrypt string using blowfish", "Encrypted value."},
  {"Decrypt", "Decrypt string using blowfish", "Decrypted value."},
  {"RemoveFileExt", "Remove the file extension from a filename", "Removed file extension from value."},
}};

// Key of the Encrypt and Decrypt modifiers, shared by the set actions of the process. Hold Lock
// both to read and to replace Key, since a string being assigned cannot be copied at the same
// time.
struct TModifierKey
{
  std::mutex Lock;
  std::string Key = "k3mvq8trz1wb@hq5n2x";
};

TModifierKey& ModifierKeySetting()
{
  // A function-local static is built on first use, and C++ makes that happen once even if several
  // threads arrive together.
  static TModifierKey key;
  return key;
}

// The variable name of a text that is one whole reference, %NAME% or
// $(NAME), whose name holds none of "%", ".", "!" and ")".
bool SingleReference(const std::string& text, std::string& name)
{
  // start is the length of the opening mark and so also the place where the name begins: 1 for
  // "%NAME%", 2 for "$(NAME)".
  std::size_t start = 0;
  if (text.starts_with('%'))
    start = 1;
  else if (text.starts_with("$("))
    start = 2;
  else
    return false;
  // At least one character must stand between the marks. "%%" has size 2 and start 1, so 2 <= 2
  // refuses it, while "%A%" has size 3 and goes on.
  if (text.size() <= start + 1 || (text.back() != '%' && text.back() != ')'))
    return false;
  name = text.substr(start, text.size() - start - 1);
  // A mark inside the name means the text is more than one plain reference. "%A%%B%" yields "A%%B"
  // and is refused, so Execute expands it as ordinary text instead of looking up a variable of
  // that name.
  return name.find_first_of("%.!)") == std::string::npos;
}

std::string ShortFileNames(const std::string& value)
{
  // A value without a semicolon is taken as one path and passed on as it is, with any quotes left
  // in place.
  if (value.find(';') == std::string::npos)
    return TPathUtils::GetShortPath(value);
  std::string result;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = value.find(';', start);
    // start is above zero once a semicolon has been passed, so the separator goes between items
    // and not before the first. An empty item keeps its place: "a;;b" is handled as "a", "" and
    // "b".
    if (start > 0)
      result += ';';
    // Quotes around a list item are removed before the path is converted. For the last item end is
    // npos, and substr cuts the oversized count down to the rest of the text.
    result += TPathUtils::GetShortPath(StripQuotes(value.substr(start, end - start)));
    if (end == std::string::npos)
      return result;
    start = end + 1;
  }
}

void AddLines(Platform::TStringList& list, std::initializer_list<const char*> lines)
{
  for (const char* line : lines)
    list.Add(line);
}

// The variable of that name visible from the namespace; nullptr when none.
IVariablePtr FindVariable(const IVariableNameSpacePtr& nameSpace, const std::string& name)
{
  IVariablePtr variable;
  if (nameSpace && !name.empty() && nameSpace->TryResolveVariable(name, variable))
    return variable;
  return nullptr;
}

} // namespace

template <>
const TEnumMeta& EnumMetaOf<TZBSetVariableForceType>()
{
  // The position in this list stands for the enumerator's value. SetVariableForceType keeps its
  // display names in the same order, so a new type must go in at the same place in both.
  static const TEnumMeta meta{
    "TZBSetVariableForceType",
    {"ftDefault", "ftString", "ftInteger", "ftFloat", "ftBoolean", "ftDateTime", "ftPassword"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TZBSetVariableModifier>()
{
  // Same order as ModifierTexts: index 1 is smTrim here and "Trim" there. A new modifier needs an
  // entry at the same index in both tables and a case in ApplyModifier.
  static const TEnumMeta meta{"TZBSetVariableModifier",
                              {"smNone",
                               "smTrim",
                               "smTrimLeft",
                               "smTrimRight",
                               "smIncludeTrailingBackSlash",
                               "smExcludeTrailingBackSlash",
                               "smExtractFileName",
                               "smExtractFilePath",
                               "smExtractFileDrive",
                               "smExtractFileExt",
                               "smShortFileName",
                               "smAddQuotes",
                               "smAddDoubleQuotes",
                               "smStripQuotes",
                               "smIncrement",
                               "smDeincrement",
                               "smLowerCase",
                               "smUpperCase",
                               "smEncrypt",
                               "smDecrypt",
                               "smRemoveFileExt"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TAppendSeparator>()
{
  static const TEnumMeta meta{"TAppendSeparator", {"sepNone", "sepCRLF", "sepTab"}};
  return meta;
}

const std::string& SetVariableForceType(TZBSetVariableForceType type)
{
  static const std::array<std::string, 7> names{"Default", "String",   "Integer", "Float",
                                                "Boolean", "DateTime", "Password"};
  // at() throws std::out_of_range for a value outside the table instead of reading past its end.
  return names.at(static_cast<std::size_t>(type));
}

const std::string& SetVariableModifierName(TZBSetVariableModifier modifier)
{
  // The constexpr table holds character pointers, but callers receive a reference to a
  // std::string. The names are therefore copied once, on the first call, into strings that last as
  // long as the program.
  static const auto names = [] {
    std::array<std::string, ModifierTexts.size()> result;
    for (std::size_t i = 0; i < result.size(); ++i)
      result[i] = ModifierTexts[i].Name;
    return result;
  }();
  return names.at(static_cast<std::size_t>(modifier));
}

const std::string& SetVariableModifierDescription(TZBSetVariableModifier modifier)
{
  static const auto descriptions = [] {
    std::array<std::string, ModifierTexts.size()> result;
    for (std::size_t i = 0; i < result.size(); ++i)
      result[i] = ModifierTexts[i].Description;
    return result;
  }();
  return descriptions.at(static_cast<std::size_t>(modifier));
}

// Set Variable

const TClassMeta& TSetVariableAction::ClassMeta()
{
  using A = TSetVariableAction;
  // NewValue and Token are two forms of the same value with opposite storage conditions. A plain
  // variable stores NewValue as typed, and one that holds a password stores the encrypted Token
  // instead, so the password is not written in clear text next to it. Keep IsNewValueStored and
  // IsTokenStored exact opposites, or the value would be stored twice or lost.
  static const TClassMeta& meta = TClassBuilder<A>("TSetVariableAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.variable.set")
                                    .Field("VariableName", &A::VariableName)
                                    .TypeName("TVariableName")
                                    .Field("NewValue", &A::NewValue)
                                    .Stored(&A::IsNewValueStored)
                                    .Field("Modifier", &A::Modifier)
                                    .Default(TZBSetVariableModifier::smNone)
                                    .Field("ApplyToExisting", &A::ApplyToExisting)
                                    .Default(0)
                                    .Field("ForceType", &A::ForceType)
                                    .Default(TZBSetVariableForceType::ftDefault)
                                    .Field("DoExpandExpression", &A::DoExpandExpression)
                                    .Default(1)
                                    .Property("Token", &A::GetToken, &A::SetToken)
                                    .Stored(&A::IsTokenStored)
                                    .Register();
  return meta;
}

void TSetVariableAction::RegisterAction()
{
  ActionService()->RegisterActionClass(VariableActionsCategory, &ClassMeta(), "HSETVARIABLE");
}

// Returns a copy made under the lock, so the caller's string stays whole even if another thread
// replaces the key right after.
std::string TSetVariableAction::ModifierKey()
{
  std::lock_guard lock(ModifierKeySetting().Lock);
  return ModifierKeySetting().Key;
}

// Affects the Encrypt and Decrypt modifiers of every set action from its next use on. Text
// encrypted under the former key needs that same key to be decrypted.
void TSetVariableAction::SetModifierKey(const std::string& key)
{
  std::lock_guard lock(ModifierKeySetting().Lock);
  ModifierKeySetting().Key = key;
}

std::string TSetVariableAction::GetToken()
{
  return EncryptString(NewValue);
}

// Reading a stored token fills NewValue, so the rest of the class works with the plain text
// whichever of the two properties was stored.
void TSetVariableAction::SetToken(const std::string& value)
{
  NewValue = DecryptString(value);
}

bool TSetVariableAction::IsNewValueStored()
{
  return !HoldsSecret();
}

bool TSetVariableAction::IsTokenStored()
{
  return HoldsSecret();
}

// Password test used for storage and for the description. The forced type is asked first, which
// spares the lookup by name. Execute repeats this rule with the variable it has already found, so
// a change here belongs there too.
bool TSetVariableAction::HoldsSecret()
{
  return ForceType == TZBSetVariableForceType::ftPassword || IsPasswordVariable(VariableName);
}

// Decrypted text counts as secret even when it goes into a plain variable, because logging it
// would reveal what had been encrypted.
bool TSetVariableAction::IsSecret(bool holdsSecret) const
{
  return Modifier == TZBSetVariableModifier::smDecrypt || holdsSecret;
}

std::string TSetVariableAction::GetActionName()
{
  return "Set Variable";
}

std::string TSetVariableAction::GetActionKeywords()
{
  return "Assign Modify Encrypt Decrypt Trim Quote Increment Decrement Lowercase Uppercase Blowfish";
}

std::string TSetVariableAction::GetQuickHelpFilename()
{
  return "Plugins\\SetVariable.html";
}

int TSetVariableAction::GetHelpTopicID()
{
  return 510;
}

std::string TSetVariableAction::GetFormattedDescription()
{
  // The value is masked before any text is built. Only the last form shows it; the two
  // ApplyToExisting forms leave NewValue out because Execute does not use it then.
  const std::string shown = HoldsSecret() ? "*****" : NewValue;
  if (ApplyToExisting && Modifier != TZBSetVariableModifier::smNone)
    return InternalGetActionName() + " [ " + SetVariableModifierName(Modifier) + " variable " + VariableName + " ]";
  if (ApplyToExisting)
    return "Force variable " + VariableName + " to a " + SetVariableForceType(ForceType);
  // smNone has an empty name, so a plain assignment ends in " to [ 5 ]" and a trimmed one in " to
  // Trim[ 5 ]".
  return InternalGetActionName() + " " + VariableName + " to " + SetVariableModifierName(Modifier) + "[ " + shown +
    " ]";
}

void TSetVariableAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  // In the paired lines the left side is the property name as ClassMeta declares it and the right
  // side is the label, so renaming a property means changing its line here and in GetPropertyHelp.
  AddLines(alias,
           {"[Variable]", "VariableName=Variable Name", "NewValue=New Value", "Modifier=Modifier",
            "ApplyToExisting=Apply To Existing", "ForceType=Force Type", "DoExpandExpression=Expand Expression"});
}

void TSetVariableAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  AddLines(desc,
           {"VariableName=The name of the variable to set",
            "NewValue=The new value to set the variable to, this may include variables (e.g %PROJECTDIR%\\test ",
            "Modifier=Modifiers can change the value in some way - for example the Trim modifier will remove white "
            "space from the variable on both the left and right hand side before setting the value",
            "ApplyToExisting=The modifier is applied to the current value of the variable, rather than using the New "
            "Value",
            "ForceType=Use this to force Quenvale to set the variable as a specific type (eg. Integer, Boolean).  Use "
            "this when the variable is going to be used in a script or the condition property of an action",
            "DoExpandExpression=Variables in the New Value field will be expanded if this option is checked"});
}

// Returns the value as changed by the chosen modifier and logs what was done. Only the text is
// worked on here; Execute converts and stores it afterwards. An exception from a case passes to
// Execute, which fails the action before anything is stored.
std::string TSetVariableAction::ApplyModifier(const std::string& value)
{
  using M = TZBSetVariableModifier;
  std::string result;
  switch (Modifier) {
  case M::smNone:
    // Returns early so that no message is logged for a value that was not modified.
    return value;
  case M::smTrim:
    result = Platform::Trim(value);
    break;
  case M::smTrimLeft:
    result = Platform::TrimLeft(value);
    break;
  case M::smTrimRight:
    result = Platform::TrimRight(value);
    break;
  case M::smIncludeTrailingBackSlash:
    result = Platform::IncludeTrailingPathDelimiter(value);
    break;
  case M::smExcludeTrailingBackSlash:
    result = Platform::ExcludeTrailingPathDelimiter(value);
    break;
  case M::smExtractFileName:
    result = Platform::ExtractFileName(value);
    break;
  case M::smExtractFilePath:
    result = Platform::ExtractFilePath(value);
    break;
  case M::smExtractFileDrive:
    result.clear(); // POSIX paths have no drive
    break;
  case M::smExtractFileExt:
    result = Platform::ExtractFileExt(value);
    break;
  case M::smShortFileName:
    result = ShortFileNames(value);
    break;
  case M::smAddQuotes:
    result = QuoteString(value);
    break;
  case M::smAddDoubleQuotes:
    result = DoubleQuoteString(value);
    break;
  case M::smStripQuotes:
    result = StripQuotes(value);
    break;
  case M::smIncrement:
  case M::smDeincrement: {
    const bool up = Modifier == M::smIncrement;
    std::int32_t number = 0;
    // Text that is not an integer is a warning and not a failure: the value comes back unchanged,
    // and Execute goes on to store it.
    if (!Platform::TryStrToInt(value, number)) {
      SendMessage(up ? "Value not incremented as it does not seem to be an integer"
                     : "Value not decremented as it does not seem to be an integer",
                  TStatusTag::Warning);
      return value;
    }
    // The sum is made in 64 bits so that the ends of the 32-bit range do not overflow: 2147483647
    // becomes 2147483648. Incrementing that result again depends on TryStrToInt accepting it into
    // a 32-bit number.
    result = Platform::IntToStr(static_cast<std::int64_t>(number) + (up ? 1 : -1));
    break;
  }
  case M::smLowerCase:
    result = Platform::Utf8LowerCase(value);
    break;
  case M::smUpperCase:
    result = Platform::Utf8UpperCase(value);
    break;
  case M::smEncrypt:
    result = EncryptStringWithKey(value, ModifierKey());
    break;
  case M::smDecrypt:
    // The key is fetched when the modifier runs, so it must be the one that was set when the text
    // was encrypted.
    result = DecryptStringWithKey(value, ModifierKey());
    break;
  case M::smRemoveFileExt:
    // An empty new extension drops the old one together with its dot, so "app.exe" becomes "app".
    result = Platform::ChangeFileExt(value, "");
    break;
  }
  // Reached only when a modifier has done its work, since smNone and a failed increment have
  // already returned. The message is found by the modifier's value, which is why ModifierTexts
  // must keep enumeration order.
  SendMessage(ModifierTexts.at(static_cast<std::size_t>(Modifier)).Message, TStatusTag::Information);
  return result;
}

// Converts the text to the forced type and passes it to Store. A conversion that throws leaves
// before Store is called, so the variable keeps its old value and Execute reports the reason. The
// text itself goes along as well, because the log line shows it and not the converted value.
std::string TSetVariableAction::SetVariableValue(const IVariableNameSpacePtr& nameSpace, const TFoundVariable& found,
                                                 const std::string& valueText, bool secret)
{
  using F = TZBSetVariableForceType;
  Variant value;
  std::string typeText;
  switch (ForceType) {
  case F::ftDefault:
    // typeText stays empty here, which makes Store leave the type out of its message.
    value = CreateDefaultValue(Variant(valueText));
    break;
  case F::ftString:
    value = Variant(valueText);
    typeText = "(string)";
    break;
  case F::ftInteger:
    value = Variant(Platform::StrToInt(valueText));
    typeText = "(integer)";
    break;
  case F::ftFloat:
    value = Variant(Platform::StrToFloat(valueText));
    typeText = "(float)";
    break;
  case F::ftBoolean:
    value = Variant(Platform::StrToBool(valueText));
    typeText = "(boolean)";
    break;
  case F::ftDateTime:
    value = Variant::FromDate(Platform::StrToDateTime(valueText));
    typeText = "(datetime)";
    break;
  case F::ftPassword:
    // A password is an ordinary string value. What sets it apart is the secret flag, which Execute
    // has already made true for this forced type.
    value = Variant(valueText);
    typeText = "(password)";
    break;
  }
  return Store(nameSpace, found, value, typeText, valueText, secret);
}

TSetVariableAction::~TSetVariableAction()
{
  // The action owns the object made by ResolvedVariable. Deleting a null pointer does nothing,
  // which covers an action that never needed one.
  delete FVariable.load(std::memory_order_acquire);
}

// Creates the lookup cache on first demand without a lock. Threads running the same action may
// each build one, but a single object is published and all of them get that one.
TResolvedVariable& TSetVariableAction::ResolvedVariable()
{
  if (TResolvedVariable* const made = FVariable.load(std::memory_order_acquire))
    return *made;
  auto fresh = std::make_unique<TResolvedVariable>();
  TResolvedVariable* made = nullptr;
  // The exchange succeeds only while FVariable is still null, and release() then gives ownership
  // to the action. If another thread was first, made receives its pointer and fresh deletes the
  // surplus object on return.
  if (FVariable.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
    return *fresh.release();
  return *made;
}

// Looks the variable up and returns it with the definitions' generation, so that Store can tell
// later whether the result still holds. An empty name or a missing namespace gives a null
// Variable, which Execute turns into an error.
TSetVariableAction::TFoundVariable TSetVariableAction::FindVariable(const IVariableNameSpacePtr& nameSpace)
{
  TFoundVariable found;
  // The generation must be read before the lookup. If definitions change during it, the recorded
  // number is already out of date and Store looks again; read afterwards, it could vouch for an
  // old result.
  found.Generation = TVariableDefinitions::Generation();
  if (VariableName.empty() || !nameSpace)
    return found;
  // The first run asks the namespace directly, so an action that runs once never allocates the
  // cache; repeated runs, as in a loop, use it. Relaxed order is enough because the flag only
  // picks between two ways to the same answer.
  if (FHasRun.load(std::memory_order_relaxed)) {
    found.Variable = ResolvedVariable().Resolve(nameSpace, VariableName);
  } else {
    FHasRun.store(true, std::memory_order_relaxed);
    found.Variable = nameSpace->ResolveVariable(VariableName);
  }
  return found;
}

// Writes the value and returns the log line for it without sending it. Execute sends the line
// later, so an exception from logging is kept apart from a failure to set.
std::string TSetVariableAction::Store(const IVariableNameSpacePtr& nameSpace, const TFoundVariable& found,
                                      const Variant& value, const std::string& typeText, const std::string& text,
                                      bool secret)
{
  // Expanding the value or sending a modifier's message can come between the lookup and this
  // point. If the generation has moved since then, the earlier result is dropped and the variable
  // is looked up afresh.
  const IVariablePtr variable =
    found.Generation == TVariableDefinitions::Generation() ? found.Variable : FindVariable(nameSpace).Variable;
  TVariableNamespace* const variables = TVariableNamespace::Of(nameSpace.get());
  // Secrecy is tested first so that a secret value goes through SetVariableToSecret even when the
  // variable is already resolved. The second branch reuses the resolved variable, which needs a
  // namespace that is a TVariableNamespace; otherwise the value is set by name.
  if (secret)
    SetVariableToSecret(VariableName, value);
  else if (variable && variables)
    variables->SetResolvedVariableValue(variable, VariableName, value);
  else
    SetVariable(VariableName, value);
  // For the name N and the text 5 this gives "Variable N set to (integer): 5" with a forced
  // integer and "Variable N set to: 5" with the default type. A secret value shows the mask in
  // place of the text.
  std::string message = "Variable " + VariableName + " set to";
  if (!typeText.empty())
    message.append(" ").append(typeText);
  message.append(": ").append(secret ? PasswordMask : text);
  return message;
}

// Runs in two stages. The first obtains, modifies and stores the value, and any exception there is
// logged as a failure to set the variable. The second only logs, after the value is in place, so a
// failure there returns false without undoing the assignment.
bool TSetVariableAction::Execute()
{
  // Declared outside the try block, like secret below, because the handler needs both to mask the
  // value in the error text.
  std::string valueText;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  const TFoundVariable found = FindVariable(nameSpace);
  const IVariablePtr& variable = found.Variable;
  // HoldsSecret as the variable found tells it.
  const bool holdsSecret = ForceType == TZBSetVariableForceType::ftPassword || (variable && variable->GetIsPassword());
  // Starts from what the target and the modifier say and is only ever raised later, never lowered.
  // It is settled before the value is expanded, so an error during expansion is already reported
  // with the mask.
  bool secret = IsSecret(holdsSecret);
  std::string stored;      // the line that says the value is set
  bool copiedDate = false; // a date copied as it is, which says no "Success"
  try {
    if (VariableName.empty())
      throw Exception("No Variable specified");
    // The action sets variables that exist and does not create them.
    if (!variable)
      throw Exception("Variable " + VariableName + " no longer defined.");
    // The variable's current value is read through a reference to itself, so that ApplyToExisting
    // goes through normal expansion.
    const std::string existing = "%" + VariableName + "%";
    // A value that reads a password is as secret as the password.
    if (ApplyToExisting || DoExpandExpression)
      secret = secret || ExpansionReadsPassword(ApplyToExisting ? existing : NewValue);
    std::string referenced;
    // The first matching source wins. ApplyToExisting ignores NewValue altogether; a NewValue such
    // as "%A%" is read straight from the variable A; "%A%\\bin" is expanded as text; and with
    // expansion off, NewValue is taken literally, percent signs included.
    if (ApplyToExisting) {
      valueText = ExpandExpression(existing, true);
    } else if (DoExpandExpression && SingleReference(NewValue, referenced)) {
      const Variant value = GetVariableValue(referenced);
      // A date going into a forced date is stored as the variant it is. Turning it into text and
      // parsing it back would make the result depend on the date format. Neither the modifier nor
      // the type conversion is applied on this path.
      copiedDate = value.VarType() == Platform::varDate && ForceType == TZBSetVariableForceType::ftDateTime;
      if (copiedDate)
        stored = Store(nameSpace, found, value, "(datetime)", GetVariableAsString(referenced), secret);
      else
        valueText = GetVariableAsString(referenced);
    } else if (DoExpandExpression) {
      valueText = ExpandValueText(NewValue, holdsSecret);
    } else {
      valueText = NewValue;
    }
    // A copied date has already been stored above. Everything else is still text and takes the
    // modifier first, then the conversion, so " 5 " with Trim reaches the integer conversion as
    // "5".
    if (!copiedDate) {
      valueText = ApplyModifier(valueText);
      stored = SetVariableValue(nameSpace, found, valueText, secret);
    }
  } catch (const std::exception& e) {
    std::string reason = e.what();
    // A conversion error may quote the text it could not read, so occurrences of a secret value
    // are replaced in the reason. The empty check keeps the replacement from searching for an
    // empty string.
    if (secret && !valueText.empty())
      reason = FastReplace(reason, valueText, PasswordMask, true);
    SendMessage("Unable to Set Variable : " + VariableName + " to : " + (secret ? PasswordMask : NewValue),
                TStatusTag::Error);
    SendMessage(reason, TStatusTag::Error);
    return false;
  }
  // The value is set: what fails from here (an OnStatusMessage script)
  // fails the action with its own reason.
  try {
    SendMessage(stored, TStatusTag::Information);
    // A copied date ends with its "set to" line alone.
    if (!copiedDate)
      SendMessage("Success", TStatusTag::Success);
  } catch (const std::exception& e) {
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
  return true;
}

// Append To Variable

const TClassMeta& TAppendToVariableAction::ClassMeta()
{
  using A = TAppendToVariableAction;
  // SeparateWithCRLF, SeparateWithTAB and TheVariable are accepted when read but not written back.
  // TheVariable fills the same member as VariableName, and Loaded turns the two flags into
  // Separator.
  static const TClassMeta& meta = TClassBuilder<A>("TAppendToVariableAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.variable.append")
                                    .Field("VariableName", &A::VariableName)
                                    .TypeName("TVariableName")
                                    .Field("NewValue", &A::NewValue)
                                    .Field("Separator", &A::Separator)
                                    .Default(TAppendSeparator::sepNone)
                                    .Field("SeparateWithCRLF", &A::SeparateWithCRLF)
                                    .NotStored()
                                    .Field("SeparateWithTAB", &A::SeparateWithTAB)
                                    .NotStored()
                                    .Field("ExpandVariables", &A::ExpandVariables)
                                    .Default(1)
                                    .Field("TheVariable", &A::VariableName)
                                    .TypeName("TVariableName")
                                    .NotStored()
                                    .Register();
  return meta;
}

void TAppendToVariableAction::RegisterAction()
{
  ActionService()->RegisterActionClass(VariableActionsCategory, &ClassMeta(), "HSETVARIABLE");
}

std::string TAppendToVariableAction::GetActionName()
{
  return "Append To Variable";
}

std::string TAppendToVariableAction::GetActionKeywords()
{
  return "Assign Modify Set Variable";
}

std::string TAppendToVariableAction::GetQuickHelpFilename()
{
  return "Plugins\\AppendVariable.html";
}

std::string TAppendToVariableAction::GetFormattedDescription()
{
  return InternalGetActionName() + "[" + VariableName + "]";
}

void TAppendToVariableAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  // The three names that are only read are kept out of view, as Separator and VariableName stand
  // for them.
  AddLines(props, {"SeparateWithCRLF", "SeparateWithTAB", "TheVariable"});
}

void TAppendToVariableAction::Loaded()
{
  TZBAction::Loaded();
  // Runs after the properties are read, because the flags may override whatever Separator holds.
  // If both flags are set, CR LF wins; if neither is, Separator stays as it was read.
  if (SeparateWithCRLF)
    Separator = TAppendSeparator::sepCRLF;
  else if (SeparateWithTAB)
    Separator = TAppendSeparator::sepTab;
}

bool TAppendToVariableAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  // The base result is kept and the checks go on after a failure, so an action lacking both the
  // variable and the text reports both errors at once.
  bool valid = TZBAction::Validate(errors);
  if (VariableName.empty()) {
    errors->AddError("VariableName", "No variable Selected");
    valid = false;
  }
  if (NewValue.empty()) {
    errors->AddError("Text to Append", "No text provided.");
    valid = false;
  }
  return valid;
}

// Checks the target, builds the text and leaves the joining to the namespace, so the current value
// is not read and written back in separate steps here. Any exception is logged as two error lines
// and fails the action.
bool TAppendToVariableAction::Execute()
{
  try {
    if (VariableName.empty())
      throw Exception("No Variable specified");
    if (!IsVariableDefined(VariableName))
      throw Exception("Variable " + VariableName + " is not defined or in scope.");
    // With ExpandVariables off, "%A%" is appended as those three characters. With it on,
    // ExpandValueText is also told whether the target is a password variable.
    const std::string value = ExpandVariables ? ExpandValueText(NewValue, IsPasswordVariable(VariableName)) : NewValue;
    // sepNone and any value other than the two named ones give an empty separator, so the text
    // follows on directly: "a" and "b" become "ab", or "a\tb" with sepTab.
    const char* separator = Separator == TAppendSeparator::sepCRLF ? "\r\n"
      : Separator == TAppendSeparator::sepTab                      ? "\t"
                                                                   : "";
    GetVariableNameSpace()->AppendToVariable(VariableName, separator, Variant(value));
    SendLogMessage("Value appended to variable : " + VariableName, TStatusTag::Success);
    return true;
  } catch (const std::exception& e) {
    // The value goes through ShownValueFor with the variable's name instead of being put into the
    // log as it stands.
    SendMessage("Unable to Append to Variable : " + VariableName + " to : " + ShownValueFor(VariableName, NewValue),
                TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
}

bool TAppendToVariableAction::IsSecretProperty(const TPropertyMeta& property)
{
  // The text to append is part of the password when the target is a password variable, so the
  // property is treated as secret too. The base class is asked first, and its yes is final.
  return TZBAction::IsSecretProperty(property) || (property.Name == "NewValue" && IsPasswordVariable(VariableName));
}

// Reset Variable to Default

const TClassMeta& TZBResetVariableAction::ClassMeta()
{
  using A = TZBResetVariableAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBResetVariableAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.variable.reset")
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .TypeName("TVariableName")
                                    .Register();
  return meta;
}

void TZBResetVariableAction::RegisterAction()
{
  ActionService()->RegisterActionClass(VariableActionsCategory, &ClassMeta(), "RESETVARIABLE");
}

std::string TZBResetVariableAction::GetActionName()
{
  return "Reset Variable to Default";
}

std::string TZBResetVariableAction::GetFormattedDescription()
{
  return "Reset variable " + ZBVariable + " to default";
}

std::string TZBResetVariableAction::GetQuickHelpFilename()
{
  return "ResetVariable.html";
}

int TZBResetVariableAction::GetHelpTopicID()
{
  return 5250;
}

// Resets by assigning the variable's default value under the same name. Success logs nothing; an
// exception from reading the default or from setting it gives two error lines and false.
bool TZBResetVariableAction::Execute()
{
  try {
    SetVariable(ZBVariable, Variant(GetVariableDefaultValue(ZBVariable)));
    return true;
  } catch (const std::exception& e) {
    SendMessage("An error occured. The variable could not reset : ", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
}

// If Variable Defined

const TClassMeta& TZBIfVariableDefined::ClassMeta()
{
  using A = TZBIfVariableDefined;
  static const TClassMeta& meta = TClassBuilder<A>("TZBIfVariableDefined", &TZBAction::ClassMeta())
                                    .SerializeAs("action.variable.ifdefined")
                                    .Field("FailIfNotDefined", &A::FailIfNotDefined)
                                    .Default(0)
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .TypeName("TVariableName")
                                    .Field("Invert", &A::Invert)
                                    .Default(0)
                                    .Register();
  return meta;
}

void TZBIfVariableDefined::RegisterAction()
{
  ActionService()->RegisterActionClass(VariableActionsCategory, &ClassMeta(), "IFVARDEFINED");
}

std::string TZBIfVariableDefined::GetActionName()
{
  return "If Variable Defined";
}

std::string TZBIfVariableDefined::GetFormattedDescription()
{
  return InternalGetActionName() + " [" + ZBVariable + "]";
}

std::string TZBIfVariableDefined::GetQuickHelpFilename()
{
  return "IfVariableDefined.html";
}

int TZBIfVariableDefined::GetHelpTopicID()
{
  return 5190;
}

TZBActionType TZBIfVariableDefined::GetActionType()
{
  // Marks the action as one with child actions that run on a condition; GetNextActionSource below
  // makes the choice.
  return TZBActionType::atIfThenAction;
}

bool TZBIfVariableDefined::TestResult()
{
  // Inequality serves as the inversion: defined with Invert off is true, defined with Invert on is
  // false, and undefined with Invert on is true. FDefined comes from Execute, so the answer is
  // meaningful only after it has run.
  return FDefined != Invert;
}

bool TZBIfVariableDefined::Execute()
{
  std::string name;
  if (!TryExpandExpression("Variable Name", ZBVariable, name, true))
    return false;
  // Kept in a member because GetNextActionSource asks for the result after Execute has returned.
  FDefined = IsVariableDefined(name);
  SendMessage("Variable " + name + (FDefined ? " is defined." : " is not defined."), TStatusTag::Information);
  // Two ways to treat an unmet condition. With FailIfNotDefined the action itself fails; without
  // it the action succeeds, is marked as skipped, and its children are passed over. Invert applies
  // to both, so the failure text has to say which state was not wanted.
  if (FailIfNotDefined) {
    if (TestResult())
      return true;
    SendMessage(Invert ? "Failing because variable is already defined." : "Failing because variable is not defined.",
                TStatusTag::Error);
    return false;
  }
  if (!TestResult())
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  return true;
}

void TZBIfVariableDefined::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  // Only the step before the children is redirected, and only when the condition is not met; in
  // every other case next keeps the value the caller gave it.
  if (state == TZBNextActionSourceState::nsBeforeChildren && !TestResult())
    next = TZBNextAction::naParentNextSibling;
}

// Define Variable

const TClassMeta& TZBDefineVariableAction::ClassMeta()
{
  using A = TZBDefineVariableAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBDefineVariableAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.variable.define")
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .Field("DefaultValue", &A::DefaultValue)
                                    .Field("Persistent", &A::Persistent)
                                    .Default(0)
                                    .Field("Macro", &A::Macro)
                                    .Default(0)
                                    .Field("EnvironmentVariable", &A::EnvironmentVariable)
                                    .Default(0)
                                    .Field("FailIfAlreadyDefined", &A::FailIfAlreadyDefined)
                                    .Default(0)
                                    .Field("SetDefaultIfUndefined", &A::SetDefaultIfUndefined)
                                    .Default(1)
                                    .Field("ExpandExpressionBeforeSetting", &A::ExpandExpressionBeforeSetting)
                                    .Default(0)
                                    .Field("SetOptionsIfDefined", &A::SetOptionsIfDefined)
                                    .Default(0)
                                    .Field("BasicType", &A::BasicType)
                                    .Default(TVariableType::btVariant)
                                    .Field("FormatString", &A::FormatString)
                                    .Register();
  return meta;
}

void TZBDefineVariableAction::RegisterAction()
{
  ActionService()->RegisterActionClass(VariableActionsCategory, &ClassMeta(), "DEFINEVARIABLE");
}

std::string TZBDefineVariableAction::GetActionName()
{
  return "Define Variable (Deprecated)";
}

std::string TZBDefineVariableAction::GetFormattedDescription()
{
  return InternalGetActionName() + " [ Project : " + ZBVariable + "]";
}

std::string TZBDefineVariableAction::GetQuickHelpFilename()
{
  return "DefineVariable.html";
}

int TZBDefineVariableAction::GetHelpTopicID()
{
  return 5240;
}

void TZBDefineVariableAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  AddLines(alias,
           {"[Define Variable]", "ZBVariable=New Variable Name", "VariableType=Variable Type",
            "DefaultValue=Default Value", "EnvironmentVariable=Environment Variable", "Macro=Is Macro",
            "Persistent=Is Persistent", "FailIfAlreadyDefined=Fail if already defined",
            "SetDefaultIfUndefined=Set default if defined",
            "ExpandExpressionBeforeSetting=Expand expression before setting"});
}

void TZBDefineVariableAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  AddLines(desc,
           {"ZBVariable=The name of the new variable to define",
            "DefaultValue=The default value to assign to the variable",
            "EnvironmentVariable=Make available as an Windows Environment Variable",
            "Macro=Macro variables are fully re-evaluated ever time they are used",
            "Persistent=The value of a persistent variable is automatically saved and loaded when the project is "
            "closed and opened",
            "FailIfAlreadyDefined=Fail the action if the variable is already defined",
            "SetDefaultIfUndefined=If the variable is already defined, then set it's value to the default value "
            "specified",
            "ExpandExpressionBeforeSetting=Determins if the variable value will be expanded or not"});
}

// Applies the action to a variable that already exists. The default and the options are updated
// independently, each under its own switch, so with both off nothing changes. The variable's type
// and format string are left alone in either case.
void TZBDefineVariableAction::UpdateExisting(const IVariableNameSpacePtr& nameSpace, const std::string& name,
                                             const std::string& value)
{
  const IVariablePtr variable = FindVariable(nameSpace, name);
  if (!variable)
    return;
  if (SetDefaultIfUndefined) {
    SendMessage("Setting default to " + (DefinesPassword(name) ? PasswordMask : value), TStatusTag::Information);
    // Both the current value and the old default must be read before either is replaced, because
    // comparing them is how a value changed during the run is recognised.
    const Variant current = variable->GetAsVariant();
    Variant existing(variable->GetDefaultValue());
    // String variants of different kinds count as the same kind here, so two strings are compared
    // by content and not set apart by their type codes.
    const auto sameKind = [](const Variant& a, const Variant& b) {
      return (Platform::VarIsStr(a) && Platform::VarIsStr(b)) || a.VarType() == b.VarType();
    };
    // The default is kept in another form than a typed value, so it is converted before the
    // comparison when the kinds differ.
    if (!sameKind(current, existing))
      existing = CreateDefaultValue(existing);
    // Decides whether the current value gives way to the new default. A value equal to the old
    // default does, as do empty, array and object values and those whose kind still differs. With
    // the strings "5" and "5" the new value is set; with "7" against an old default of "5", the
    // "7" stays and only the default changes.
    const bool unchanged = current.IsNull() || current.IsEmpty() || current.IsArray() ||
      current.VarType() == Platform::varDispatch || current.VarType() == Platform::varUnknown ||
      !sameKind(current, existing) || current == existing;
    if (unchanged)
      nameSpace->SetVariableValue(name, Variant(value));
    variable->SetDefaultValue(value);
  }
  if (SetOptionsIfDefined) {
    const auto flag = [](bool on) { return std::string(on ? "True" : "False"); };
    SendMessage("Setting variable options...", TStatusTag::Information);
    SendMessage("Setting Macro to " + flag(Macro), TStatusTag::Information);
    variable->SetIsMacro(Macro);
    SendMessage("Setting Persistent to " + flag(Persistent), TStatusTag::Information);
    variable->SetIsPersistent(Persistent);
    SendMessage("Setting \"Make Available as Environment\" to " + flag(EnvironmentVariable), TStatusTag::Information);
    variable->SetMakeEnv(EnvironmentVariable);
  }
}

// Defines the variable in the project's namespace, or updates it if the name is taken and
// FailIfAlreadyDefined is off. The checks come before any change, so a failed check leaves the
// project as it was.
bool TZBDefineVariableAction::Execute()
{
  const IZBActionContextPtr context = GetActionContext();
  const IZBProjectPtr project = context ? context->GetProject() : nullptr;
  const IVariableNameSpacePtr nameSpace = DefinedVariables();
  // DefinedVariables returns null when there is no context or no project, so this check also
  // covers the uses of project further down.
  if (!nameSpace) {
    SendMessage("No project to define the variable in", TStatusTag::Error);
    return false;
  }
  std::string name;
  if (!TryExpandExpression("Variable Name", ZBVariable, name, true))
    return false;
  // Without ExpandExpressionBeforeSetting the default goes in as written, references included.
  std::string value = DefaultValue;
  if (ExpandExpressionBeforeSetting && !TryExpandExpression("Default Value", DefaultValue, value, false))
    return false;

  if (const IPropertySetServicePtr propertySets = project->GetPropertySetService())
    if (propertySets->GetPropertySetByName(name)) {
      // Property sets and variables share one space of names in a project, so a name held by a
      // property set is refused before the variables are consulted.
      SendMessage("A project object named " + name + " is already defined in this project.", TStatusTag::Error);
      return false;
    }

  if (nameSpace->IsVariableDefined(name)) {
    if (FailIfAlreadyDefined) {
      SendMessage("Error: Variable " + name + " is already defined.", TStatusTag::Error);
      return false;
    }
    SendMessage("Warning: Variable " + name + " is already defined.", TStatusTag::Warning);
    UpdateExisting(nameSpace, name, value);
    return true;
  }

  const IVariablePtr variable = nameSpace->AddVariable(name, "Runtime Defined", BasicType, FormatString, value,
                                                       EnvironmentVariable, Macro, Persistent, "", "");
  // The value is set as well as passed as the default, so the variable can be read at once.
  nameSpace->SetVariableValue(name, Variant(value));
  // Comes after the default is in place, so that a value kept from an earlier session replaces it
  // and not the other way round.
  if (Persistent)
    TakeKeptValue(project, nameSpace, variable);
  SendMessage("New project variable " + name + " defined.", TStatusTag::Success);
  if (!value.empty())
    SendMessage("Default value : " + (DefinesPassword(name) ? PasswordMask : value), TStatusTag::Success);
  // Recorded as defined by the run: no save writes it, and an including
  // project takes it over when the include ends.
  project->AddRuntimeDefinedVariable(variable->Clone());
  return true;
}

void TZBDefineVariableAction::TakeKeptValue(const IZBProjectPtr& project, const IVariableNameSpacePtr& nameSpace,
                                            const IVariablePtr& variable)
{
  // The side file's values are read into a namespace's variables: a copy
  // of this one alone, so no other variable goes back to its kept value
  // and the variable itself stays where the run finds it.
  const IVariablePtr copy = variable->Clone();
  const auto alone = std::make_shared<TVariableNamespace>();
  alone->SetNameSpaceScope(TVariableScope::vtProject);
  alone->AddVariable(copy);
  project->ProjectInfoLoadPersistentVariables(alone);
  // If loading left the copy as it was, nothing is set. Otherwise the value is written through the
  // namespace, by name, like any other assignment.
  if (copy->GetAsString() != variable->GetAsString())
    nameSpace->SetVariableValue(variable->GetName(), copy->GetAsVariant());
}

// The project's own variables, not the namespace the action runs in, so a variable defined here
// belongs to the whole project. Null when the action has no context or the context has no project.
IVariableNameSpacePtr TZBDefineVariableAction::DefinedVariables()
{
  const IZBActionContextPtr context = GetActionContext();
  const IZBProjectPtr project = context ? context->GetProject() : nullptr;
  return project ? project->GetVariables() : nullptr;
}

// True when the action would create a password variable or when the name already belongs to one.
// Messages use it to mask the value, and IsSecretProperty uses it to treat DefaultValue as secret.
bool TZBDefineVariableAction::DefinesPassword(const std::string& name)
{
  if (BasicType == TVariableType::btPassword)
    return true;
  const IVariablePtr existing = FindVariable(DefinedVariables(), name);
  return existing && existing->GetIsPassword();
}

bool TZBDefineVariableAction::IsSecretProperty(const TPropertyMeta& property)
{
  return TZBAction::IsSecretProperty(property) || (property.Name == "DefaultValue" && DefinesPassword(ZBVariable));
}

// A new action class in this group needs its own line here, or the action service will not learn
// of it from this function.
void RegisterVariableActions()
{
  TSetVariableAction::RegisterAction();
  TAppendToVariableAction::RegisterAction();
  TZBResetVariableAction::RegisterAction();
  TZBIfVariableDefined::RegisterAction();
  TZBDefineVariableAction::RegisterAction();
}

} // namespace Kavlo
