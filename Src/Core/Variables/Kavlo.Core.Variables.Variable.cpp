/*
 * Holds a variable's value in a variant slot and in one field per type, and resets, converts,
 * formats and mirrors it into the process environment. A reset expands the default text and stores
 * the result in both the slot and the typed field; a macro is reset again on reading unless the
 * thread's reset pass already did so. FDataLock guards the data and is released before expansion,
 * environment calls and notices to TVariableDefinitions. TVariableProxy forwards to a wrapped
 * variable but keeps its own expander, scope and namespace.
 */
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Variants.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Core/Variables/Kavlo.Core.Variables.ResetPass.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cstring>
#include <functional>

namespace Kavlo {

using Platform::TEnvironment;
using Platform::Variant;

namespace {

const char* const CRLF = "\r\n";

[[noreturn]] void RaiseTypeError(const std::string& name, TVariableType type, const std::string& reason)
{
  throw EVariableTypeException("Variable " + name + " Is of Type " + VariableTypeName(type) + CRLF +
                               "Failed to set the value : " + reason);
}

// Sets the environment variable to text, deleting it when text is empty.
void WriteEnvironment(const std::string& name, const std::string& text)
{
  if (text.empty()) {
    TEnvironment::DeleteVariable(name);
    return;
  }
  try {
    TEnvironment::SetVariable(name, text);
  } catch (const Platform::EOSError& e) {
    // Turns the platform error into a variable error that carries the variable's name and the
    // system's text for the error code.
    throw EVariableException("Unable to set environment variable " + name + CRLF + std::strerror(e.ErrorCode()) + CRLF +
                             "NOTE : This may indicate that the value is too large to fit in an eviroment variable "
                             "(the windows error message is uninformative!");
  }
}

// Mirrors a value into the environment: its text, or no variable when it
// has none.
void MirrorValue(const std::string& name, bool canConvertToString, const Variant& value)
{
  if (canConvertToString)
    WriteEnvironment(name, Platform::VarToStr(value));
  else
    TEnvironment::DeleteVariable(name);
}

// The variant form of a read, shared by variables and proxies: a macro is
// reset (by resetMacro) and read; an environment-backed variable reads the
// live environment and keeps what it read; any other gives its slot.
Variant ReadAsVariant(IVariable& variable, IVariableInternals& internals, TVariableScope scope,
                      const std::function<void()>& resetMacro)
{
  // Macros are tested first, so a macro that is also mirrored is computed and then written to the
  // environment, not read from it.
  if (variable.GetIsMacro()) {
    // Within a reset pass a macro that was already reset keeps its value, which saves evaluating a
    // chain of macros again from every link.
    if (!TMacroResetPass::WasReset(&internals))
      resetMacro();
    Variant value = internals.InternalGetValue();
    if (variable.GetMakeEnv())
      MirrorValue(variable.GetName(), variable.CanConvertToString(), value);
    return value;
  }
  if (variable.GetMakeEnv() || scope == TVariableScope::vtEnvironment) {
    const std::string text = TEnvironment::GetVariable(variable.GetName());
    const std::string lower = Platform::FoldName(text);
    // "TRUE" in any case becomes a Boolean; any other text, such as "42", stays text.
    Variant result = lower == "false" ? Variant(false) : lower == "true" ? Variant(true) : Variant(text);
    // The typed field gets the converted value while the caller gets the unconverted one: an
    // integer variable whose environment text is "42" stores 42 and returns the text "42". A text
    // that does not convert raises the type error from here.
    internals.InternalSetValue(result);
    return result;
  }
  return internals.InternalGetValue();
}

// A script's date object: its date and time parts read late-bound.
bool TryReadDateObject(const Variant& value, Platform::TDateTime& result)
{
  // An object without these members, or one whose parts form no date, gives false rather than an
  // error, and ToDateTime then tries the ordinary conversion.
  try {
    const Platform::IDispatchPtr object = value.AsDispatch();
    if (!object)
      return false;
    const auto part = [&](std::string_view member) {
      // Both flags are passed so that the object may offer the part either as a method or as a
      // property.
      return Platform::DispatchInvoke(*object, member, Platform::DISPATCH_METHOD | Platform::DISPATCH_PROPERTYGET)
        .AsInteger();
    };
    const int day = part("getDate");
    const int month = part("getMonth");
    const int year = part("getFullYear");
    const int hours = part("getHours");
    const int minutes = part("getMinutes");
    const int seconds = part("getSeconds");
    const int milliseconds = part("getMilliseconds");
    // A script's getMonth counts from 0 and EncodeDate from 1, so January arrives as 0 and is
    // passed as 1.
    result = Platform::ComposeDateTime(Platform::EncodeDate(year, month + 1, day),
                                       Platform::EncodeTime(hours, minutes, seconds, milliseconds));
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A text "date T time" read with a blank in place of the first T.
Variant WithoutIsoSeparator(const Variant& value)
{
  // "2024-03-05T10:20:00" becomes "2024-03-05 10:20:00" for the date conversion. A value that is
  // not text, or has no capital T, is returned unchanged.
  if (!Platform::VarIsStr(value))
    return value;
  std::string text = value.AsString();
  if (text.find('T') == std::string::npos)
    return value;
  text[text.find_first_of("Tt")] = ' ';
  return Variant(text);
}

Platform::TDateTime ToDateTime(const Variant& value)
{
  Platform::TDateTime result = 0;
  // The date object is tried first; every other value, and an object that could not be read, goes
  // through the variant's own date conversion.
  if (value.VarType() == Platform::varDispatch && TryReadDateObject(value, result))
    return result;
  return WithoutIsoSeparator(value).AsDate();
}

IVariableAntiRecursionPtr GuardOrNew(const IVariableAntiRecursionPtr& antiRecursion)
{
  // A call without a guard starts a new chain; a call made during an expansion must pass the guard
  // on, or a circle of references would not be noticed.
  return antiRecursion ? antiRecursion : TVariableAntiRecursion::Create();
}

// The folded full name of a variable without a name or a namespace yet.
constexpr const char* EmptyFoldedFullName = ".";

} // namespace

// TCustomVariable

TCustomVariable::TCustomVariable()
  : FValue(std::string()),
    FDefaultValue(std::string()),
    FFoldedFullName(EmptyFoldedFullName),
    FDateTimeValue(Platform::Now())
{}

// Copies value and settings under the source's lock. The namespace, its name and the expander are
// not taken, so the copy must be given a namespace and expander before a default can be expanded
// in it.
TCustomVariable::TCustomVariable(const TCustomVariable& variable) : TSerializableObject()
{
  std::lock_guard lock(variable.FDataLock);
  FValue = variable.FValue;
  FStringValue = variable.FStringValue;
  FIntValue = variable.FIntValue;
  FDateTimeValue = variable.FDateTimeValue;
  FDoubleValue = variable.FDoubleValue;
  FBoolValue = variable.FBoolValue;
  // The texts are copied into an object of the copy's own, so later changes to a comment or format
  // do not reach the source.
  if (variable.FSeldomTexts)
    FSeldomTexts = std::make_unique<TSeldomTexts>(*variable.FSeldomTexts);
  FDefaultValue = variable.FDefaultValue;
  FName = variable.FName;
  // Must follow the copy of FName. FNameSpace was not copied, so the folded name is built without
  // the source's namespace.
  RefoldFullName();
  FMakeEnv = variable.FMakeEnv;
  FIsMacro = variable.FIsMacro;
  FIsPersistent = variable.FIsPersistent;
  FLiteralValue = variable.FLiteralValue;
  FVariableType = variable.FVariableType;
  FCanonicalizePath = variable.FCanonicalizePath;
  FVariableScope = variable.FVariableScope;
}

const TClassMeta& TCustomVariable::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TCustomVariable>("TCustomVariable", &TSerializableObject::ClassMeta()).Register();
  return meta;
}

void TCustomVariable::CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass)
{
  TSerializableObject::CreateEx(parentObject, originalClass);
  // Attaches a variable created under a project to that project's variables. SetEncryptedValue
  // depends on it, since the crypto algorithm is looked up through the namespace.
  if (const auto project = Supports<IVariableProject>(parentObject))
    SetVariableNamespace(project->GetVariables());
}

std::string TCustomVariable::GetRenamedProperty(const std::string& name)
{
  // Lets stored data that uses the property name "BasicType" set VariableType; other names pass
  // through unchanged.
  return Platform::SameName(name, "BasicType") ? "VariableType" : name;
}

IVariablePtr TCustomVariable::Proxify()
{
  return std::make_shared<TVariableProxy>(AsInterface<IVariable>());
}

void TCustomVariable::Reset()
{
  Reset(GetExpander(), TVariableAntiRecursion::Create(), true);
}

std::string TCustomVariable::GetEncryptedValue()
{
  // Works on the default value, not the current one. SetEncryptedValue reverses it, and both must
  // find the same project algorithm for the text to survive a round trip.
  return TCryptoUtils::EncryptString(GetProjectCryptoAlgorithm(), GetDefaultValue());
}

void TCustomVariable::SetEncryptedValue(const std::string& Value)
{
  SetDefaultValue(TCryptoUtils::DecryptString(GetProjectCryptoAlgorithm(), Value));
}

bool TCustomVariable::GetDefaultStored()
{
  // The complement of GetEncryptedStored: a password is stored through EncryptedValue only and
  // other types through DefaultValue only, so a password's default is not written in plain text.
  return GetVariableType() != TVariableType::btPassword;
}

bool TCustomVariable::GetEncryptedStored()
{
  return GetVariableType() == TVariableType::btPassword;
}

IVariableNameSpacePtr TCustomVariable::GetVariableNamespace()
{
  std::lock_guard lock(FDataLock);
  // The reference is weak: the variable does not keep its namespace alive, and callers must expect
  // null once it is gone.
  return FVariableNamespace.Data();
}

TCryptoAlgorithm TCustomVariable::GetProjectCryptoAlgorithm()
{
  if (const IVariableNameSpacePtr nameSpace = GetVariableNamespace())
    if (const auto project = std::dynamic_pointer_cast<IVariableProject>(nameSpace->GetProject()))
      return project->GetCryptoAlgorithm();
  // Used when there is no namespace, or when its project is not an IVariableProject.
  return TCryptoAlgorithm::Blowfish;
}

Variant TCustomVariable::GetValue()
{
  return Locked(FValue);
}

void TCustomVariable::SetValue(const Variant& Value)
{
  // Writes the variant slot alone; the typed fields are filled by InternalSetValue. A new value
  // also ends the literal state set by SetAsLiteralString.
  std::lock_guard lock(FDataLock);
  FValue = Value;
  FLiteralValue = false;
}

Variant TCustomVariable::GetDefaultVariantValue()
{
  return Locked(FDefaultValue);
}

void TCustomVariable::SetDefaultVariantValue(const Variant& Value)
{
  // Decided under the lock together with the new default, but acted on after its release, so
  // TVariableDefinitions is not called while the variable is locked. Only a macro in a living
  // namespace gives the notice, because its value follows from its default at each read.
  bool macroInNamespace;
  {
    std::lock_guard lock(FDataLock);
    FDefaultValue = Value;
    macroInNamespace = FIsMacro && FVariableNamespace.IsAlive();
  }
  if (macroInNamespace)
    TVariableDefinitions::MacroChanged();
}

TVariableExpanderFunc TCustomVariable::GetExpander()
{
  return Locked(FExpanderFunc);
}

void TCustomVariable::SetExpander(const TVariableExpanderFunc& Value)
{
  Store(FExpanderFunc, Value);
}

void TCustomVariable::InternalSetValue(const Variant& Value)
{
  // Type and name are read first and each conversion runs without the lock, which is taken only
  // for the final store. A failed conversion therefore leaves the typed field as it was.
  const TVariableType type = GetVariableType();
  const std::string name = GetName();
  switch (type) {
  // A variant variable has no typed field; its value lives in the slot that SetValue writes.
  case TVariableType::btVariant:
    SetValue(Value);
    return;
  case TVariableType::btString:
  case TVariableType::btPassword: {
    if (!TVariantUtils::VarCanConvertToString(Value))
      RaiseTypeError(name, type, "Cannot convert value to string");
    std::string text = Platform::VarToStr(Value);
    // Path compression applies to string variables that ask for it, not to passwords, and an empty
    // text is left empty.
    if (type == TVariableType::btString && !text.empty() && GetCanonicalizePath())
      text = TPathUtils::CompressRelativePath(text);
    std::lock_guard lock(FDataLock);
    FStringValue = std::move(text);
    FLiteralValue = false;
    return;
  }
  default:
    break;
  }
  // An error of any of these conversions, such as "abc" given to an integer variable, is raised
  // again as EVariableTypeException with the variable's name and type.
  try {
    switch (type) {
    case TVariableType::btInteger: {
      const std::int64_t number = Value.AsInt64();
      std::lock_guard lock(FDataLock);
      FIntValue = number;
      break;
    }
    case TVariableType::btDouble: {
      const double number = Value.AsDouble();
      std::lock_guard lock(FDataLock);
      FDoubleValue = number;
      break;
    }
    case TVariableType::btDateTime: {
      const Platform::TDateTime date = ToDateTime(Value);
      std::lock_guard lock(FDataLock);
      FDateTimeValue = date;
      break;
    }
    case TVariableType::btBoolean: {
      const bool flag = Value.AsBoolean();
      std::lock_guard lock(FDataLock);
      FBoolValue = flag;
      break;
    }
    default:
      break;
    }
  } catch (const Exception& e) {
    RaiseTypeError(name, type, e.Message());
  }
}

Variant TCustomVariable::InternalGetValue()
{
  std::lock_guard lock(FDataLock);
  // Reads back the field that InternalSetValue fills for the current type. A change of type alone
  // converts nothing, so the new type's field shows what it last held.
  switch (FVariableType) {
  case TVariableType::btString:
  case TVariableType::btPassword:
    return Variant(FStringValue);
  case TVariableType::btInteger:
    return Variant(FIntValue);
  case TVariableType::btDouble:
    return Variant(FDoubleValue);
  case TVariableType::btDateTime:
    return Variant::FromDate(FDateTimeValue);
  case TVariableType::btBoolean:
    return Variant(FBoolValue);
  default:
    return FValue;
  }
}

std::string TCustomVariable::GetName()
{
  return Locked(FName);
}

void TCustomVariable::SetName(const std::string& newValue)
{
  bool renamed = false;
  {
    std::lock_guard lock(FDataLock);
    // Compared before the store. Setting the same name again gives only the general notice below,
    // not the one for a rename.
    renamed = FName != newValue;
    FName = newValue;
    // The folded name is derived from FName and must change under the same lock, or
    // TryReadPlainText could pair a value with an outdated name.
    RefoldFullName();
  }
  // Lists of variables by name follow a rename.
  if (renamed)
    TVariableDefinitions::NameChanged();
  TVariableDefinitions::Changed();
}

std::string TCustomVariable::GetGroupName()
{
  std::lock_guard lock(FDataLock);
  return SeldomText(&TSeldomTexts::GroupName);
}

void TCustomVariable::SetGroupName(const std::string& newValue)
{
  std::lock_guard lock(FDataLock);
  StoreSeldomText(&TSeldomTexts::GroupName, newValue);
}

std::string TCustomVariable::GetDefaultValue()
{
  // The default is kept as a variant; this is its text form, which resets and encryption work
  // from.
  return Platform::VarToStr(GetDefaultVariantValue());
}

void TCustomVariable::SetDefaultValue(const std::string& newValue)
{
  SetDefaultVariantValue(Variant(newValue));
}

TVariableScope TCustomVariable::GetVariableScope()
{
  return Locked(FVariableScope);
}

void TCustomVariable::SetVariableScope(TVariableScope value)
{
  Store(FVariableScope, value);
  TVariableDefinitions::Changed();
}

Variant TCustomVariable::GetAsVariant()
{
  return GetAsVariant(GetExpander(), TVariableAntiRecursion::Create(), true);
}

Variant TCustomVariable::GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  return GetAsVariant(GetExpander(), antiRecursion, raiseExceptions);
}

Variant TCustomVariable::GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                                      const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  TVariableScope scope;
  {
    std::lock_guard lock(FDataLock);
    scope = FVariableScope;
  }
  // Passes itself both as the variable and as its internals. The reset is handed over as a
  // callback, so it runs only for a macro that the pass has not yet reset.
  return ReadAsVariant(*this, *this, scope, [&] { Reset(variableExpanderFunc, antiRecursion, raiseExceptions); });
}

void TCustomVariable::SetAsVariant(const Variant& newValue)
{
  // An assignment to a macro is ignored without an error, since its value comes from its default.
  if (GetIsMacro())
    return;
  InternalSetValue(newValue);
  MirrorIntoEnvironment();
}

void TCustomVariable::SetAsString(const std::string& value)
{
  if (GetIsMacro())
    return;
  const TVariableType type = GetVariableType();
  // Text is stored as given, without the path compression that InternalSetValue applies. Other
  // types need converting and go through InternalSetValue, which may raise a type error.
  if (type == TVariableType::btString || type == TVariableType::btPassword) {
    std::lock_guard lock(FDataLock);
    FStringValue = value;
    FLiteralValue = false;
  } else {
    InternalSetValue(Variant(value));
  }
  MirrorIntoEnvironment();
}

void TCustomVariable::MirrorIntoEnvironment()
{
  // Called after the new value is stored. The flag is read under the lock, but the environment is
  // written without it, because the calls below take the lock themselves.
  bool mirrored;
  {
    std::lock_guard lock(FDataLock);
    mirrored = FMakeEnv || FVariableScope == TVariableScope::vtEnvironment;
  }
  if (mirrored)
    MirrorValue(GetName(), CanConvertToString(), InternalGetValue());
}

bool TCustomVariable::GetMakeEnv()
{
  return Locked(FMakeEnv);
}

void TCustomVariable::SetMakeEnv(bool value)
{
  Store(FMakeEnv, value);
  TVariableDefinitions::Changed();
}

bool TCustomVariable::GetIsMacro()
{
  return Locked(FIsMacro);
}

void TCustomVariable::SetIsMacro(bool value)
{
  bool turnedInNamespace;
  {
    std::lock_guard lock(FDataLock);
    // Compared before FIsMacro changes, so only a real switch in a living namespace counts as a
    // macro change; the general notice goes out either way.
    turnedInNamespace = FIsMacro != value && FVariableNamespace.IsAlive();
    FIsMacro = value;
  }
  TVariableDefinitions::Changed();
  if (turnedInNamespace)
    TVariableDefinitions::MacroChanged();
}

bool TCustomVariable::GetIsPersistent()
{
  return Locked(FIsPersistent);
}

void TCustomVariable::SetIsPersistent(bool value)
{
  Store(FIsPersistent, value);
}

bool TCustomVariable::GetIsPassword()
{
  return GetVariableType() == TVariableType::btPassword;
}

bool TCustomVariable::GetCanonicalizePath()
{
  return Locked(FCanonicalizePath);
}

void TCustomVariable::SetCanonicalizePath(bool value)
{
  Store(FCanonicalizePath, value);
}

void TCustomVariable::Reset(const TVariableExpanderFunc& expandExpressionFunc,
                            const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  // One guard serves the whole chain of expansions below, and the folded full name is this
  // variable's key in it, so the same name in two namespaces does not count as recursion.
  const IVariableAntiRecursionPtr guard = GuardOrNew(antiRecursion);
  const std::string name = GetName();
  const std::string key = Platform::FoldName(GetFullName());
  // When A reads macro B and B reads macro A, the second reset of A finds its key present and
  // throws. The test stands before the try block, so this failure does not pop the key that the
  // outer reset of A still owns.
  if (!guard->TryPushVariable(key))
    throw Exception("Reset variable caught recursive variable reference " + name);
  try {
    // Expanding reads other macros, which take their own monitors: this one
    // is taken only to store the result, so no reset waits on another while
    // it holds its own.
    const Variant value = ResetValue(expandExpressionFunc, guard, raiseExceptions);
    // Keeps two resets of this variable from mixing their stores, so that the slot and the typed
    // field come from the same one.
    std::lock_guard monitor(FResetMonitor);
    // The slot keeps the value as it was expanded and the typed field its converted form: a double
    // whose default expands to "1.50" holds that text in the slot and 1.5 in FDoubleValue.
    SetValue(value);
    InternalSetValue(value);
    // Noted only after both stores succeeded; a macro whose reset failed is evaluated again at the
    // next read in the pass.
    if (GetIsMacro())
      TMacroResetPass::NoteReset(this);
  } catch (const Exception& e) {
    // The key leaves the guard on every way out. Left behind, it would make a later reset in the
    // same chain look like a recursion.
    guard->TryPopVariable(key);
    // Adds this variable's name to the message, so a failure deep in a chain passes through one
    // such exception for each variable it crosses.
    throw EVariableResetException(name, e.Message());
  } catch (...) {
    // Exceptions of other kinds pass through unchanged once the key is removed.
    guard->TryPopVariable(key);
    throw;
  }
  bool mirrored;
  {
    std::lock_guard lock(FDataLock);
    mirrored = FMakeEnv || FVariableScope == TVariableScope::vtEnvironment;
  }
  if (mirrored) {
    try {
      // Writes the slot, not the typed field, so the environment receives the text as expanded:
      // "1.50" rather than "1.5". An empty text deletes the environment variable.
      WriteEnvironment(name, Platform::VarToStr(GetValue()));
    } catch (const Exception&) {
      // The value is set; the environment keeps what it had.
    }
  }
  guard->TryPopVariable(key);
}

Variant TCustomVariable::ResetValue(const TVariableExpanderFunc& expander,
                                    const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  // Computes the value a reset would store but stores nothing, so it can run before FResetMonitor
  // is taken.
  const TVariableScope scope = Locked(FVariableScope);
  if (scope == TVariableScope::vtInvalid)
    throw Exception("Invalid variable scope.");
  const std::string defaultText = GetDefaultValue();
  const TVariableType type = GetVariableType();
  // The default of an environment variable is typed as it stands, without expanding references in
  // it, and so needs no expander.
  if (scope == TVariableScope::vtEnvironment)
    return CreateDefaultValue(type, Variant(defaultText));
  // A password keeps its default as written: expanding it could only fail
  // on its characters or show it in an error.
  if (type == TVariableType::btPassword)
    return Variant(defaultText);
  if (!expander)
    throw Exception("Variable " + GetName() + " has no expander to reset it with: it belongs to no variable namespace");
  // The guard travels into the expander, which is how macros read during the expansion come to
  // share it.
  const Variant expanded(expander(false, GetVariableNamespace(), antiRecursion, defaultText, raiseExceptions));
  // A variant variable takes the most specific type its text allows: "12" becomes an integer and
  // "true" a Boolean. For other types a non-empty text is returned as it is and converted by
  // InternalSetValue.
  if (type == TVariableType::btVariant)
    return CreateDefaultValue(expanded);
  // An empty default stands for the type's zero.
  return Platform::VarToStr(expanded).empty() ? CreateDefaultValue(type, expanded) : expanded;
}

Platform::TVarType TCustomVariable::GetVariantType()
{
  std::lock_guard lock(FDataLock);
  // Reports the type of the variant slot. For a typed variable this can differ from its own type,
  // as a reset may leave text in the slot.
  return FValue.VarType();
}

bool TCustomVariable::CanConvertToString()
{
  std::lock_guard lock(FDataLock);
  // Each typed field has a text form; only what a variant variable holds has to be examined.
  return FVariableType != TVariableType::btVariant || TVariantUtils::VarCanConvertToString(FValue);
}

std::string TCustomVariable::GetComment()
{
  std::lock_guard lock(FDataLock);
  return SeldomText(&TSeldomTexts::Comment);
}

void TCustomVariable::SetComment(const std::string& Value)
{
  std::lock_guard lock(FDataLock);
  StoreSeldomText(&TSeldomTexts::Comment, Value);
}

TVariableType TCustomVariable::GetVariableType()
{
  return Locked(FVariableType);
}

void TCustomVariable::SetVariableType(TVariableType value)
{
  Store(FVariableType, value);
  TVariableDefinitions::Changed();
}

std::string TCustomVariable::GetFormatString()
{
  std::lock_guard lock(FDataLock);
  return SeldomText(&TSeldomTexts::FormatString);
}

void TCustomVariable::SetFormatString(const std::string& value)
{
  {
    std::lock_guard lock(FDataLock);
    StoreSeldomText(&TSeldomTexts::FormatString, value);
  }
  TVariableDefinitions::Changed();
}

const std::string& TCustomVariable::SeldomText(std::string TSeldomTexts::*field) const
{
  // Most of the rarely used texts cost no memory until one is set. The reference returned may
  // point into FSeldomTexts, so the caller must hold FDataLock for as long as it uses it.
  static const std::string none;
  return FSeldomTexts ? (*FSeldomTexts).*field : none;
}

void TCustomVariable::StoreSeldomText(std::string TSeldomTexts::*field, const std::string& value)
{
  // Storing an empty text where none exists must not create the holder, since a missing holder
  // already reads as empty. The caller holds FDataLock.
  if (value.empty() && !FSeldomTexts)
    return;
  if (!FSeldomTexts)
    FSeldomTexts = std::make_unique<TSeldomTexts>();
  (*FSeldomTexts).*field = value;
}

void TCustomVariable::SetNamespace(const std::string& value)
{
  std::lock_guard lock(FDataLock);
  // Sets only the namespace's name, used for the full name; the link to the namespace object is
  // set by SetVariableNamespace.
  FNameSpace = value;
  RefoldFullName();
}

void TCustomVariable::RefoldFullName()
{
  // The caller holds FDataLock. Both SetName and SetNamespace must come through here, as the
  // folded form is kept rather than computed at each read.
  FFoldedFullName = Platform::FoldName(FNameSpace + "." + FName);
}

bool TCustomVariable::TryReadPlainText(std::string& text, std::string* foldedFullName)
{
  // A quick read for a plain string variable, taking value and folded name under one lock. False
  // means that the value needs more than a copy, for instance a format, an expansion or the
  // environment; both outputs are then left untouched and the caller must read it another way.
  std::lock_guard lock(FDataLock);
  if (FVariableType != TVariableType::btString || !SeldomText(&TSeldomTexts::FormatString).empty() || FIsMacro ||
      FMakeEnv || FLiteralValue || FVariableScope == TVariableScope::vtEnvironment)
    return false;
  text = FStringValue;
  if (foldedFullName)
    *foldedFullName = FFoldedFullName;
  return true;
}
void TCustomVariable::SetAsLiteralString(const std::string& value)
{
  // The order matters: SetAsString clears the flag for a text, so the flag is set after it. A
  // macro ignores the assignment and is not marked literal.
  SetAsString(value);
  Store(FLiteralValue, !GetIsMacro());
}

bool TCustomVariable::GetIsLiteralValue()
{
  return Locked(FLiteralValue);
}

std::string TCustomVariable::GetFullName()
{
  std::lock_guard lock(FDataLock);
  return FNameSpace + "." + FName;
}

// The text reading shared by the three GetAsString overloads, which differ in how a macro is read
// and in whether a password gives its current value.
template <class ReadMacro>
std::string TCustomVariable::TextForm(const ReadMacro& readMacro, bool passwordCurrent)
{
  std::unique_lock lock(FDataLock);
  // The environment comes before everything else here: the live text is returned without a format,
  // and the stored value is not updated as it is in ReadAsVariant.
  if (FMakeEnv || FVariableScope == TVariableScope::vtEnvironment) {
    const std::string name = FName;
    lock.unlock();
    return TEnvironment::GetVariable(name);
  }
  if (FIsMacro) {
    // Released before the macro is read, because that read resets the variable and comes back to
    // accessors that take the same lock.
    lock.unlock();
    const Variant value = readMacro();
    return value.IsEmpty() || value.IsNull() ? std::string() : Platform::VarToStr(value);
  }
  // A reference into the rarely used texts, valid because the lock stays held through the switch
  // below.
  const std::string& format = SeldomText(&TSeldomTexts::FormatString);
  switch (FVariableType) {
  case TVariableType::btVariant:
    // What has no text form, such as an object, reads as empty text instead of raising an error.
    // Formats are not applied to variant variables.
    return TVariantUtils::VarCanConvertToString(FValue) ? Platform::VarToStr(FValue) : std::string();
  case TVariableType::btString:
    return format.empty() ? FStringValue : Platform::Format(format, {FStringValue});
  case TVariableType::btInteger:
    return format.empty() ? Platform::IntToStr(FIntValue) : Platform::Format(format, {FIntValue});
  case TVariableType::btDouble:
    return format.empty() ? Platform::FloatToStr(FDoubleValue) : Platform::Format(format, {FDoubleValue});
  case TVariableType::btDateTime:
    // The format is passed on even when it is empty, unlike for strings and numbers, where an
    // empty format selects the plain conversion.
    return Platform::FormatDateTime(format, FDateTimeValue);
  case TVariableType::btBoolean:
    return Platform::BoolToStr(FBoolValue, true);
  case TVariableType::btPassword:
    // The current value is given only on request; otherwise the text is the password's default.
    return passwordCurrent ? FStringValue : Platform::VarToStr(FDefaultValue);
  }
  return {};
}

std::string TCustomVariable::GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                                         const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  // Both overloads that take a guard ask for a password's current value.
  return TextForm([&] { return GetAsVariant(variableExpanderFunc, antiRecursion, raiseExceptions); }, true);
}

std::string TCustomVariable::GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  return TextForm([&] { return GetAsVariant(antiRecursion, raiseExceptions); }, true);
}

std::string TCustomVariable::GetAsString()
{
  // The overload without arguments gives a password's default, so its result can differ from the
  // other overloads after a password was assigned during a run.
  return TextForm([&] { return GetAsVariant(); }, false);
}

void TCustomVariable::SetVariableNamespace(const IVariableNameSpacePtr& value)
{
  // The project is asked for before the lock is taken and the root is set after its release, so
  // neither call runs under FDataLock. A null namespace clears both the link and the root.
  ISerializablePtr root;
  if (value)
    root = Supports<ISerializable>(value->GetProject());
  {
    std::lock_guard lock(FDataLock);
    FVariableNamespace = value ? TWeakReference<IVariableNameSpace>(value) : TWeakReference<IVariableNameSpace>();
  }
  SetRootObject(root);
}

bool TCustomVariable::GetIsProxy()
{
  return false;
}

std::string TCustomVariable::GetVariableTypeName()
{
  return VariableTypeName(GetVariableType());
}

// TVariable

const TClassMeta& TVariable::ClassMeta()
{
  // The names given here are the ones stored data uses, so a renamed property needs an entry in
  // GetRenamedProperty. Each Stored test belongs to the property just before it and lets only one
  // of DefaultValue and EncryptedValue be written.
  static const TClassMeta& meta =
    TClassBuilder<TVariable>("TVariable", &TCustomVariable::ClassMeta())
      .SerializeAs("variable")
      .Property("Name", &TVariable::GetName, &TVariable::SetName)
      .Property("GroupName", &TVariable::GetGroupName, &TVariable::SetGroupName)
      .Property("DefaultValue", &TVariable::GetDefaultValue, &TVariable::SetDefaultValue)
      .Stored(&TVariable::GetDefaultStored)
      .Property("EncryptedValue", &TVariable::GetEncryptedValue, &TVariable::SetEncryptedValue)
      .Stored(&TVariable::GetEncryptedStored)
      .Property("VariableScope", &TVariable::GetVariableScope, &TVariable::SetVariableScope)
      .Property("IsMacro", &TVariable::GetIsMacro, &TVariable::SetIsMacro)
      .Property("MakeEnv", &TVariable::GetMakeEnv, &TVariable::SetMakeEnv)
      .Property("IsPersistent", &TVariable::GetIsPersistent, &TVariable::SetIsPersistent)
      .Property("Comment", &TVariable::GetComment, &TVariable::SetComment)
      .Property("VariableType", &TVariable::GetVariableType, &TVariable::SetVariableType)
      .Property("FormatString", &TVariable::GetFormatString, &TVariable::SetFormatString)
      .Property("CanonicalizePath", &TVariable::GetCanonicalizePath, &TVariable::SetCanonicalizePath)
      .Register();
  return meta;
}

void TVariable::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IVariable, TVariable>(false);
  TSerializationRegistry::RegisterClass<TVariable>();
  // Stored data may name the class "TZBVariable"; it is then read as a TVariable.
  TSerializationRegistry::RegisterClassAlias(ClassMeta(), "TZBVariable");
  // The conversions below change only the type name; the value's text is carried over as it is.
  const auto unchanged = [](const std::string& value) { return value; };
  TSerializationRegistry::RegisterTypeConversion("TBasicType", "TVariableType", unchanged);
  TSerializationRegistry::RegisterTypeConversion("TZBVariableScope", "TVariableScope", unchanged);
  TSerializationRegistry::RegisterTypeConversion("TZBVariableType", "TVariableType", unchanged);
}

IVariablePtr TVariable::Clone()
{
  // The clone comes from the copy constructor and so belongs to no namespace yet.
  return std::make_shared<TVariable>(*this);
}

// TVariableProxy

TVariableProxy::TVariableProxy(const IVariablePtr& AVariable)
  : FVariable(AVariable), FVariableScope(AVariable->GetVariableScope())
{}

TVariableProxy::TVariableProxy(const TVariableProxy& proxy) : TSerializableObject(), FVariable(proxy.FVariable)
{
  // The copy wraps the same variable as the source, so both proxies read and write one value; only
  // scope and expander become its own.
  std::lock_guard lock(proxy.FDataLock);
  FVariableScope = proxy.FVariableScope;
  FExpanderFunc = proxy.FExpanderFunc;
}

IVariablePtr TVariableProxy::Proxify()
{
  // Wraps this proxy rather than the variable inside it, so proxies can form a chain;
  // ValueKeeperOf follows such a chain to its end.
  return std::make_shared<TVariableProxy>(AsInterface<IVariable>());
}

void TVariableProxy::Reset()
{
  // Resets the wrapped variable with the proxy's expander, so the default is expanded by the
  // proxy's rules but the result is stored in the shared variable.
  FVariable->Reset(OwnExpander(), TVariableAntiRecursion::Create(), true);
}

IVariableInternalsPtr TVariableProxy::VariableInternals()
{
  // Throws rather than returning null, so the forwarding methods can use the result without a
  // test.
  IVariableInternalsPtr internals = std::dynamic_pointer_cast<IVariableInternals>(FVariable);
  if (!internals)
    throw Exception("Interface not supported: variable " + FVariable->GetName() + " gives no IVariableInternals");
  return internals;
}

TSerializableObject* TVariableProxy::GetImplementation()
{
  const auto serializable = std::dynamic_pointer_cast<ISerializable>(FVariable);
  // Gives the wrapped variable's object, not the proxy. The pointer does not own it and is valid
  // only while the variable lives; null means that the wrapped variable is not serializable.
  return serializable ? serializable->GetImplementation() : nullptr;
}

TVariableExpanderFunc TVariableProxy::OwnExpander()
{
  return Locked(FExpanderFunc);
}

Variant TVariableProxy::GetValue()
{
  return VariableInternals()->GetValue();
}

void TVariableProxy::SetValue(const Variant& Value)
{
  VariableInternals()->SetValue(Value);
}

Variant TVariableProxy::GetDefaultVariantValue()
{
  return VariableInternals()->GetDefaultVariantValue();
}

void TVariableProxy::SetDefaultVariantValue(const Variant& Value)
{
  VariableInternals()->SetDefaultVariantValue(Value);
}

TVariableExpanderFunc TVariableProxy::GetExpander()
{
  // The proxy's own expander, which may be unset even when the wrapped variable has one.
  return OwnExpander();
}

void TVariableProxy::SetExpander(const TVariableExpanderFunc& Value)
{
  Store(FExpanderFunc, Value);
}

void TVariableProxy::InternalSetValue(const Variant& Value)
{
  VariableInternals()->InternalSetValue(Value);
}

Variant TVariableProxy::InternalGetValue()
{
  return VariableInternals()->InternalGetValue();
}

std::string TVariableProxy::GetName()
{
  return FVariable->GetName();
}

void TVariableProxy::SetName(const std::string& newValue)
{
  FVariable->SetName(newValue);
}

std::string TVariableProxy::GetGroupName()
{
  return FVariable->GetGroupName();
}

void TVariableProxy::SetGroupName(const std::string& newValue)
{
  FVariable->SetGroupName(newValue);
}

std::string TVariableProxy::GetDefaultValue()
{
  return FVariable->GetDefaultValue();
}

void TVariableProxy::SetDefaultValue(const std::string& newValue)
{
  FVariable->SetDefaultValue(newValue);
}

TVariableScope TVariableProxy::GetVariableScope()
{
  // The proxy's own scope, copied from the wrapped variable when the proxy was made. Reads through
  // the proxy still go by the wrapped variable's scope.
  return Locked(FVariableScope);
}

void TVariableProxy::SetVariableScope(TVariableScope value)
{
  // Changes the proxy alone; the wrapped variable keeps its scope, and no notice of a changed
  // definition is given.
  Store(FVariableScope, value);
}

Variant TVariableProxy::GetAsVariant()
{
  const TVariableExpanderFunc expander = OwnExpander();
  // Asked of every variable, not only of macros, so an expander must be set before this overload
  // is used.
  if (!expander)
    throw Exception("ExpanderFunc not assigned");
  // The internals are a temporary shared pointer that lives until the whole return expression is
  // done, which covers the reset and the read.
  return ReadAsVariant(*FVariable, *VariableInternals(), FVariable->GetVariableScope(),
                       [&] { FVariable->Reset(expander, TVariableAntiRecursion::Create(), true); });
}

Variant TVariableProxy::GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  // The expander is not tested here: a variable that is no macro reads without one, and a macro
  // that needs one fails in the wrapped variable's reset.
  return ReadAsVariant(*FVariable, *VariableInternals(), FVariable->GetVariableScope(),
                       [&] { FVariable->Reset(OwnExpander(), antiRecursion, raiseExceptions); });
}

Variant TVariableProxy::GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                                     const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  // Uses the expander handed in; the proxy's own one plays no part.
  return FVariable->GetAsVariant(variableExpanderFunc, antiRecursion, raiseExceptions);
}

void TVariableProxy::SetAsVariant(const Variant& newValue)
{
  FVariable->SetAsVariant(newValue);
}

bool TVariableProxy::GetMakeEnv()
{
  return FVariable->GetMakeEnv();
}

void TVariableProxy::SetMakeEnv(bool value)
{
  FVariable->SetMakeEnv(value);
}

bool TVariableProxy::GetIsMacro()
{
  return FVariable->GetIsMacro();
}

void TVariableProxy::SetIsMacro(bool value)
{
  FVariable->SetIsMacro(value);
}

bool TVariableProxy::GetIsPersistent()
{
  return FVariable->GetIsPersistent();
}

void TVariableProxy::SetIsPersistent(bool value)
{
  FVariable->SetIsPersistent(value);
}

bool TVariableProxy::GetIsPassword()
{
  return FVariable->GetIsPassword();
}

bool TVariableProxy::GetCanonicalizePath()
{
  return FVariable->GetCanonicalizePath();
}

void TVariableProxy::SetCanonicalizePath(bool value)
{
  FVariable->SetCanonicalizePath(value);
}

void TVariableProxy::Reset(const TVariableExpanderFunc& expandExpressionFunc,
                           const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  FVariable->Reset(expandExpressionFunc, antiRecursion, raiseExceptions);
}

Platform::TVarType TVariableProxy::GetVariantType()
{
  return FVariable->GetVariantType();
}

IVariablePtr TVariableProxy::Clone()
{
  return std::make_shared<TVariableProxy>(*this);
}

bool TVariableProxy::CanConvertToString()
{
  return FVariable->CanConvertToString();
}

std::string TVariableProxy::GetComment()
{
  return FVariable->GetComment();
}

void TVariableProxy::SetComment(const std::string& Value)
{
  FVariable->SetComment(Value);
}

TVariableType TVariableProxy::GetVariableType()
{
  return FVariable->GetVariableType();
}

void TVariableProxy::SetVariableType(TVariableType value)
{
  FVariable->SetVariableType(value);
}

std::string TVariableProxy::GetFormatString()
{
  return FVariable->GetFormatString();
}

void TVariableProxy::SetFormatString(const std::string& value)
{
  FVariable->SetFormatString(value);
}

void TVariableProxy::SetNamespace(const std::string& value)
{
  FVariable->SetNamespace(value);
}

std::string TVariableProxy::GetFullName()
{
  return FVariable->GetFullName();
}

std::string TVariableProxy::GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                                        const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  return FVariable->GetAsString(variableExpanderFunc, antiRecursion, raiseExceptions);
}

std::string TVariableProxy::GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions)
{
  return FVariable->GetAsString(antiRecursion, raiseExceptions);
}

std::string TVariableProxy::GetAsString()
{
  // Forwarded whole, so a macro read as text is expanded by the wrapped variable's expander,
  // whereas GetAsVariant uses the proxy's.
  return FVariable->GetAsString();
}

void TVariableProxy::SetAsString(const std::string& value)
{
  FVariable->SetAsString(value);
}

void TVariableProxy::SetVariableNamespace(const IVariableNameSpacePtr& value)
{
  // Kept in the proxy only: the wrapped variable stays in the namespace it was filed in, and its
  // root object does not change.
  std::lock_guard lock(FDataLock);
  FVariableNamespace = value ? TWeakReference<IVariableNameSpace>(value) : TWeakReference<IVariableNameSpace>();
}

bool TVariableProxy::GetIsProxy()
{
  return true;
}

std::string TVariableProxy::GetVariableTypeName()
{
  return FVariable->GetVariableTypeName();
}

TCustomVariable* ValueKeeperOf(IVariable& variable)
{
  // Finds the object that really holds the value, following proxies around proxies by recursion.
  // Null means that the variable is neither a TCustomVariable nor a proxy leading to one. The
  // result does not own the object, so the caller must keep the variable it passed in alive.
  if (auto* const custom = dynamic_cast<TCustomVariable*>(&variable))
    return custom;
  auto* const proxy = dynamic_cast<TVariableProxy*>(&variable);
  // The proxy keeps the variable it wraps alive.
  const auto wrapped = proxy ? std::dynamic_pointer_cast<IVariable>(proxy->VariableInternals()) : nullptr;
  return wrapped ? ValueKeeperOf(*wrapped) : nullptr;
}

// TVariableFactory

IVariablePtr TVariableFactory::Create()
{
  // Goes through the container, so RegisterTypes must have run to supply TVariable for IVariable.
  return TCoreIoC::Resolve<IVariable>();
}

} // namespace Kavlo
