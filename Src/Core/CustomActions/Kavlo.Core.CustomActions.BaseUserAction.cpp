// The base user action: construction, binding to the definition, the
// property values and their persistence, names and description. The run
// flows are in BaseUserAction.Run.cpp, the iterator flow in
// BaseUserAction.Iterator.cpp.
#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Kavlo {

using Platform::Variant;

namespace {

// Ties an action to its package's definition and carries its property values through unbinding,
// package updates and saving. BindDefinition rebuilds the store, names and event scripts, then
// applies the kept values; Rebind puts the current values there first, so they survive the rebuild
// or wait until a definition is back. FIsValid decides where a value that is read goes: into the
// store when bound, into FKeptValues when not. The encrypted-values mark has to be known before
// values are interpreted, so it is written ahead of them. A reload during a run is postponed to
// EndAction under FBindLock.
constexpr const char* InvalidActionName = "Invalid Action (Action Definition Not Found)";

TCustomPropType StoredType(const IPropertyPtr& property)
{
  return ConstToXMLPropType(property->ValueType());
}

// The custom property that lists, before the values, the properties whose
// values are stored encrypted; ";" alone when none is. Readers that do not
// know it skip it as a property the action does not have.
constexpr std::string_view EncryptedValuesMark = "kavlo.storedencrypted";
constexpr char MarkSeparator = ';';

// Control characters other than tab and line breaks, C1 controls included:
// what no typed value holds but random bytes do.
bool HoldsControlCharacter(std::string_view text)
{
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
      return true;
    // In UTF-8 the C1 controls are the byte C2 followed by 80 to 9F. C2 A0, the no-break space, is
    // ordinary text and passes.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// Whether a conditional tag's property counts as true.
bool PropertyIsTrue(IPropertyStore& store, const std::string& name)
{
  // An unknown property counts as false. Text counts as true when it is not empty, so the string
  // "0" or "false" is true as well; numbers and dates are true when not zero.
  const IPropertyPtr property = store.ByName(name);
  if (!property)
    return false;
  const std::string text = property->GetValueAsString();
  try {
    switch (property->ValueType()) {
    case TPropertyValueType::pvString:
    case TPropertyValueType::pvStrings:
      return !text.empty();
    case TPropertyValueType::pvBoolean:
      return property->GetAsBoolean();
    case TPropertyValueType::pvInteger:
    case TPropertyValueType::pvDateTime:
    case TPropertyValueType::pvFloat:
      return property->GetAsFloat() != 0;
    }
  } catch (const std::exception&) {
    // A value that does not read as its type is not true.
  }
  return false;
}

// Replaces every tag between open and close by what replace makes of its
// inner text; text without a closing mark stays.
template <class F>
std::string ReplaceTags(const std::string& text, std::string_view open, std::string_view close, F replace)
{
  // Works in one pass from left to right. What replace returns is appended and not searched again,
  // so a value that itself contains tag marks is not expanded by the same call.
  std::string result;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = text.find(open, from);
    // Both searches end in npos alike: when no opening mark is left, or when one has no closing
    // mark. The rest of the text is then copied unchanged.
    const std::size_t end = start == std::string::npos ? start : text.find(close, start + open.size());
    if (end == std::string::npos)
      break;
    result.append(text, from, start - from);
    result += replace(text.substr(start + open.size(), end - start - open.size()));
    from = end + close.size();
  }
  result.append(text, from);
  return result;
}

// Reads a tag of the form name:true text:false text. "On:yes:no" has its colons at 2 and 6, so the
// true text is the 3 characters from 3, "yes", and the false text is "no". Without a second colon
// the false text is empty, later colons belong to the false text, and a tag without a colon is
// returned as it is.
std::string ConditionalTag(IPropertyStore& store, const std::string& tag)
{
  const std::size_t first = tag.find(':');
  if (first == std::string::npos)
    return tag;
  const std::size_t second = tag.find(':', first + 1);
  const std::string trueText =
    tag.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  const std::string falseText = second == std::string::npos ? std::string() : tag.substr(second + 1);
  return PropertyIsTrue(store, tag.substr(0, first)) ? trueText : falseText;
}

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with)
{
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // does not loop forever.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Whether the action's class carries out the definition's kind: an action
// read in place of a class this process never registered may be of another.
bool CarriesOut(const IInterface& action, IZBUserActionDef& def)
{
  // Passes when either class is unknown; only two known classes that do not fit lead to a refusal.
  const TClassMeta* runtime = CustomActionClass(def.GetActionImplType());
  const TClassMeta* own = ClassMetaOf(action);
  return !runtime || !own || own->InheritsFrom(*runtime);
}

} // namespace

// The order of the passes matters. Conditional tags go first, as their texts may hold property
// tags, and the action name goes before the property pass, which would look it up as a property
// and blank it. With Deep true, Path "src" and the name Copy, "{Action Name}: {?Deep:all of
// :?}{Path}" becomes "Copy: all of src". Unknown and encrypted properties yield nothing, so a
// description does not show an encrypted value.
std::string FormatUserActionDescription(const std::string& format, const std::string& actionName, IPropertyStore& store)
{
  std::string text =
    ReplaceTags(format, "{?", "?}", [&](const std::string& tag) { return ConditionalTag(store, tag); });
  text = ReplaceAll(text, "{Action Name}", actionName);
  text = ReplaceTags(text, "{", "}", [&](const std::string& name) {
    const IPropertyPtr property = store.ByName(name);
    return property && !property->GetEncrypted() ? property->GetValueAsString() : std::string();
  });
  return ReplaceAll(text, "\r\n", " ");
}

// TZBBaseUserAction

TZBBaseUserAction::TZBBaseUserAction() : FPropertyStore(CoPropertyStoreImpl::Create()) {}

TZBBaseUserAction::~TZBBaseUserAction() = default;

const TClassMeta& TZBBaseUserAction::ClassMeta()
{
  using A = TZBBaseUserAction;
  // A function-local static: the properties are registered once, on the first call, even when
  // several threads arrive together.
  static const TClassMeta& meta =
    TClassBuilder<A>("TZBBaseUserAction", &TZBAction::ClassMeta())
      .Property("EnableTimeout", &A::GetEnableTimeout, &A::SetEnableTimeout)
      .Default(0)
      .Property("TimeoutLength", &A::GetTimeoutLength, &A::SetTimeoutLength)
      .Default(2)
      .Property("TerminateOnTimeout", &A::GetTerminateOnTimeout, &A::SetTerminateOnTimeout)
      .Default(1)
      .Property("CustomActionName", &A::InternalGetActionName,
                [](A& self, const std::string& value) {
                  // The setter fills only the fallback name, while the getter prefers the name
                  // from the definition. A name read from a project is thus shown as long as no
                  // definition has supplied one.
                  const std::lock_guard names(self.FNamesLock);
                  self.FInternalCustomActionName = value;
                })
      .Property(
        "ImpersonateUser", [](A& self) { return self.Impersonation().User; },
        [](A& self, bool value) { self.ImpersonationForWrite().User = value; })
      .Default(0)
      .Property(
        "ImpersonateToken", [](A& self) { return self.Impersonation().Token; },
        [](A& self, const std::string& value) { self.ImpersonationForWrite().Token = value; })
      .EncryptedWithSetting(&TZBAction::ImpersonationTokenKey)
      .Property(
        "ImpersonateUserName", [](A& self) { return self.Impersonation().UserName; },
        [](A& self, const std::string& value) { self.ImpersonationForWrite().UserName = value; })
      .Property(
        "ImpersonateUseNetCredOnly", [](A& self) { return self.Impersonation().UseNetCredOnly; },
        [](A& self, bool value) { self.ImpersonationForWrite().UseNetCredOnly = value; })
      .Default(0)
      .Register();
  return meta;
}

// Binding

IZBUserActionDefPtr TZBBaseUserAction::GetActionDef()
{
  // For callers that cannot go on without a definition: throws where CurrentActionDef returns
  // null.
  const IZBUserActionDefPtr def = CurrentActionDef();
  if (!def)
    throw Exception("ActionDef not found for type " + GetActionTypeID());
  return def;
}

IZBUserActionDefPtr TZBBaseUserAction::CurrentActionDef()
{
  {
    // While the action runs it keeps the definition it was bound to, even if the package is
    // reloaded meanwhile. The lock is released before the services are asked.
    const std::lock_guard lock(FBindLock);
    if (FRunning && FBoundDef)
      return FBoundDef;
  }
  return TCoreCustomActions::Services()->FindActionDef(GetActionTypeID());
}

void TZBBaseUserAction::StartAction(const IZBActionContextPtr& context)
{
  TZBAction::StartAction(context);
  // Set only after the base class has started the action, so a start that throws does not leave it
  // marked as running.
  const std::lock_guard lock(FBindLock);
  FRunning = true;
}

void TZBBaseUserAction::EndAction(bool ActionResult)
{
  TZBAction::EndAction(ActionResult);
  const std::lock_guard lock(FBindLock);
  FRunning = false;
  // The flag is cleared before the attempt, so a rebind that fails is not repeated at the end of
  // the next run. The lock stays held throughout, which keeps a reload or a start from cutting in.
  if (!std::exchange(FRebindPending, false))
    return;
  try {
    Rebind();
  } catch (const std::exception& error) {
    // The run goes on; the host hears why the action kept its definition.
    ReportGlobalErrorNoThrow("The action " + InternalGetActionName() +
                             " could not be bound to its package's new version: " + error.what());
  }
}

void TZBBaseUserAction::SetActionTypeID(const std::string& value)
{
  const IZBCustomActionServicesPtr services = TCoreCustomActions::Services();
  const std::string resolved = services->ResolveActionTypeID(value);
  // An unchanged ID is skipped only when already bound. Setting the same ID on an unbound action
  // tries the binding again, which Rebind relies on.
  if (resolved == GetActionTypeID() && FIsValid)
    return;
  TZBAction::SetActionTypeID(resolved);
  // The cached package name belongs to the old type ID and has to be looked up again.
  FActionPackageKnown = false;
  if (const IZBUserActionDefPtr def = services->FindActionDef(resolved); def && CarriesOut(*this, *def))
    BindDefinition(def);
}

void TZBBaseUserAction::BindDefinition(const IZBUserActionDefPtr& def)
{
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore);
  if (!builder)
    return;
  // From here on the old values are gone. Those that are to survive must already be in
  // FKeptValues, which is why Rebind calls KeepStoreValues beforehand.
  builder->Clear();
  FBoundDef = def;
  ActionDefLoaded(def);
  for (int index = 0; index < def->GetPropertyCount(); ++index) {
    const IZBUserActionPropertyDefPtr source = def->GetProperty(index);
    // Each property starts with its default; a kept value replaces it afterwards.
    const IPropertyPtr property = builder->AddProperty(
      source->GetName(), UserPropTypeToConst(source->GetPropertyType()), Variant(source->GetDefaultValue()));
    property->SetHidden(source->GetIsHidden());
    property->SetReadOnly(source->GetIsReadOnly());
    property->SetCategory(source->GetCategory());
    property->SetDescription(source->GetDescription());
    property->SetAlias(source->GetAlias());
    property->SetStringSubType(static_cast<std::int32_t>(source->GetStringPropertySubtype()));
    property->SetFileFilter(source->GetFileFilter());
    property->SetEncrypted(source->GetEncrypted());
  }
  AddEventScripts(def);
  // The kept values come last because they can only go into properties that already exist, and
  // they must win over the defaults.
  FIsValid = true;
  ApplyKeptValues();
}

void TZBBaseUserAction::AddEventScripts(const IZBUserActionDefPtr& def)
{
  // Taken before the loop, while only the base class's scripts are there, so it marks where the
  // definition's events begin.
  FBaseEventCount = TZBAction::GetScriptCount();
  for (int index = 0; index < def->GetEventCount(); ++index) {
    const IZBUserActionEventDefPtr event = def->GetEvent(index);
    const IZBActionScriptParamsPtr params = AddScript(event->GetName())->GetParams();
    // Starts from an empty list, so Action and ActionProperties come first and the event's own
    // parameters follow in the definition's order.
    params->Clear();
    params->AddParam("Action", TScriptParamType::ptConst);
    params->AddParam("ActionProperties", TScriptParamType::ptConst);
    for (int p = 0; p < event->GetParameterCount(); ++p) {
      const IZBUserActionScriptParamDefPtr param = event->GetParameter(p);
      params->AddParam(param->GetName(),
                       param->GetParamType() == TZBEventParamType::ptInOut ? TScriptParamType::ptVar
                                                                           : TScriptParamType::ptConst);
    }
  }
}

void TZBBaseUserAction::ActionDefLoaded(const IZBUserActionDefPtr& def)
{
  const IZBUserActionPackageDefPtr package = TCoreCustomActions::Services()->FindActionPackage(def->GetActionID());
  // Rebind compares this stamp with the package's to tell whether a newer version was loaded.
  // Without a package it is 0.
  FLastLoadedFromActionDef = package ? package->GetLastLoaded() : 0;
  FEncryptedPackage = package && package->GetIsEncrypted();
  {
    // These two texts are shared with InternalGetActionName and GetFormattedDescription, which
    // read them under the same lock.
    const std::lock_guard names(FNamesLock);
    FActionName = def->GetActionName();
    FDescriptionFormat = def->GetDescriptionFormat();
  }
  FQuickHelpFilename = def->GetQuickHelpFilename();
  FHelpTopicID = def->GetHelpTopicID();
  FCustomActionCopyright = def->GetCopyright();
  FSerializeAs = def->GetSerializeAs();
  FBaseType = def->GetBaseType();
  // Only actions that start a program can time out or run as another user; GetHiddenProperties
  // hides the timeout settings of the others.
  FCanTimeout = FBaseType == TZBUserActionBaseType::ExecuteProgramAction;
  FCanImpersonateUser = FCanTimeout;
}

void TZBBaseUserAction::ReloadFromActionDef()
{
  const std::lock_guard lock(FBindLock);
  // A running action must not lose its store and scripts halfway, so the request is only noted and
  // EndAction carries it out.
  if (FRunning) {
    FRebindPending = true;
    return;
  }
  Rebind();
}

// Both callers hold FBindLock and have made sure that the action is not running. Ends in one of
// three ways: unbound when no fitting definition exists, unchanged when the loaded version is not
// newer, or bound afresh with values and scripts carried over.
void TZBBaseUserAction::Rebind()
{
  const IZBCustomActionServicesPtr services = TCoreCustomActions::Services();
  const IZBUserActionPackageDefPtr package = services->FindActionPackage(GetActionTypeID());
  const IZBUserActionDefPtr def = package ? services->FindActionDef(GetActionTypeID()) : nullptr;
  if (!def || !CarriesOut(*this, *def)) {
    // The type ID and the values stay, to be written back and bound again
    // once the package is back.
    if (FIsValid)
      KeepStoreValues();
    // The values were saved just before, while the store still matched its definition. From now on
    // reading and writing go through the kept list.
    FIsValid = false;
    FBoundDef.reset();
    const std::lock_guard names(FNamesLock);
    FActionName = InvalidActionName;
    return;
  }
  // An equal stamp means the action already has this version. An unbound action goes on in any
  // case, as it has nothing current to keep.
  if (FIsValid && package->GetLastLoaded() <= FLastLoadedFromActionDef)
    return;
  if (FIsValid)
    KeepStoreValues();
  // These pointers keep the old scripts alive after ClearScripts, so that their text can be copied
  // to the new ones.
  std::vector<IZBActionScriptPtr> scripts;
  for (int index = 0; index < TZBAction::GetScriptCount(); ++index)
    scripts.push_back(TZBAction::GetScript(index));
  ClearScripts();
  // Clearing the flag and the ID stops SetActionTypeID from treating the same ID as nothing to do.
  // The ID was copied first, since it is blanked here.
  FIsValid = false;
  const std::string typeID = GetActionTypeID();
  TZBAction::SetActionTypeID({});
  SetActionTypeID(typeID);
  for (const IZBActionScriptPtr& old : scripts) {
    // Scripts are matched by event name. Code for an event that the new definition lacks is
    // dropped, and a script that is still the same object needs no copy.
    const IZBActionScriptPtr script = TZBAction::GetScriptByName(old->GetName());
    if (!script || script == old)
      continue;
    script->SetScriptLanguage(old->GetScriptLanguage());
    script->SetScript(old->GetScript());
    script->SetBreakPointsStore(old->GetBreakPointsStore());
  }
  if (const ICoreActionImageManagerPtr images = FindActionImageManager())
    SetimageIndex(images->GetImageIndexByTypeID(typeID));
}

// Property values

std::string TZBBaseUserAction::StoredText(const IPropertyPtr& property)
{
  // The property's present encryption flag decides the form, the same flag from which
  // WriteProperties builds the mark, so mark and text agree.
  const std::string value = property->GetValueAsString();
  return property->GetEncrypted() ? EncryptString(value) : value;
}

// Returns a notice about a value whose stored form and definition disagree, or an empty string
// when there is nothing to tell. In each case a value is set, either the decrypted text or the
// text as written.
std::string TZBBaseUserAction::SetStoreValue(const IPropertyPtr& property, const std::string& storedText)
{
  // A package update may turn a property's encryption on or off. The mark
  // this engine writes says how each value was stored; a file without it
  // is read under the definition, and a value that does not decrypt to
  // plausible text is kept as written, never dropped for the default.
  const std::string quotedName = "\"" + property->Name() + "\"";
  const std::optional<bool> storedEncrypted = StoredEncrypted(property->Name());
  // The mark has the first word; the definition decides only when no mark was read.
  if (storedEncrypted.value_or(property->GetEncrypted())) {
    if (const std::optional<std::string> plain = DecryptedPlausibly(storedText)) {
      property->SetValueAsString(*plain);
      if (property->GetEncrypted())
        return {};
      return "The value of the property " + quotedName +
        " was stored encrypted, which its definition no longer asks for; it is stored in plain text from the "
        "next save.";
    }
    property->SetValueAsString(storedText);
    // With a mark the text was certainly meant to be encrypted, so the notice speaks of the key.
    // Without one, encryption was only assumed from the definition, and the text may simply be
    // plain.
    if (storedEncrypted.has_value())
      return "The value of the property " + quotedName +
        " was stored encrypted but does not decrypt under the project's key; it was kept as written.";
    return "The value of the property " + quotedName +
      " does not read as encrypted text, as its definition asks; it was kept as written and is stored "
      "encrypted from the next save.";
  }
  property->SetValueAsString(storedText);
  // Reached only when a mark says the value was stored plain; without a mark, a property defined
  // as encrypted takes the branch above.
  if (property->GetEncrypted())
    return "The value of the property " + quotedName +
      " was not stored encrypted, as its definition now asks; it was kept as written and is stored encrypted "
      "from the next save.";
  // When a mark says plain, text that happens to look encrypted is no cause for a notice. Only
  // without a mark is it tried, and even if it decrypts, the value set above stays as written.
  if (storedEncrypted.has_value() || !DecryptedPlausibly(storedText))
    return {};
  return "The value of the property " + quotedName +
    " reads as encrypted text, which its definition does not ask for; it was kept as written.";
}

std::optional<std::string> TZBBaseUserAction::DecryptedPlausibly(const std::string& text)
{
  try {
    std::string plain = DecryptString(text);
    // A text that merely decodes gives control characters as often as not.
    if (HoldsControlCharacter(plain))
      return std::nullopt;
    return plain;
  } catch (const ECryptoError&) {
    return std::nullopt;
  }
}

// Has three answers: empty when no mark was read, otherwise whether the name is in the list. A
// mark with an empty list therefore says false, not unknown.
std::optional<bool> TZBBaseUserAction::StoredEncrypted(const std::string& name) const
{
  if (!FStoredEncrypted)
    return std::nullopt;
  return std::ranges::any_of(*FStoredEncrypted,
                             [&](const std::string& encrypted) { return Platform::SameName(encrypted, name); });
}

void TZBBaseUserAction::ReadEncryptedValuesMark(const std::string& text)
{
  // Creates the list even if no name follows, which records that a mark was seen. For ";" both
  // pieces are empty and the list stays empty; "A;B" gives A and B.
  FStoredEncrypted.emplace();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(MarkSeparator, start), text.size());
    if (end > start)
      FStoredEncrypted->push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void TZBBaseUserAction::WriteEncryptedValuesMark(const std::shared_ptr<ICustomPropertyWriter>& writer,
                                                 const std::vector<std::string>& encryptedNames)
{
  // Names are joined without a trailing separator, so Token and Key give "Token;Key".
  std::string text;
  for (const std::string& name : encryptedNames)
    text += (text.empty() ? "" : std::string(1, MarkSeparator)) + name;
  writer->WriteProperty(std::string(EncryptedValuesMark), TCustomPropType::ptString,
                        text.empty() ? std::string(1, MarkSeparator) : text);
}

void TZBBaseUserAction::KeepStoreValues()
{
  for (int index = 0; index < FPropertyStore->Count(); ++index) {
    const IPropertyPtr property = FPropertyStore->Item(index);
    // The text is kept in its stored form together with the flag that says which form that is, so
    // an encrypted value does not lie in the kept list as plain text.
    KeepValue({property->Name(), StoredType(property), StoredText(property), property->GetEncrypted()});
  }
}

void TZBBaseUserAction::KeepValue(const TKeptPropertyValue& value)
{
  KeepPropertyValue(FKeptValues, value);
}

void TZBBaseUserAction::ApplyKeptValues()
{
  // Values of properties the definition no longer has are dropped, and so
  // are values its types do not take, as reading drops them. A value kept
  // from the store before a package update is taken back to its plain text
  // under the definition that stored it, so turning a property's
  // encryption on or off keeps the value.
  FStoredEncrypted.reset();
  // A pass of its own, because every value kept from a file depends on the mark, wherever it
  // stands in the list.
  for (const TKeptPropertyValue& kept : FKeptValues)
    if (Platform::SameName(kept.Name, EncryptedValuesMark))
      ReadEncryptedValuesMark(kept.Text);
  for (const TKeptPropertyValue& kept : FKeptValues) {
    const IPropertyPtr property = FPropertyStore->ByName(kept.Name);
    try {
      if (!property)
        continue;
      // The flag is set for values taken from a store and missing for values read while unbound.
      // The first are decrypted by what was recorded; the others need the mark and the checks of
      // SetStoreValue, whose notice is not passed on here.
      if (kept.Encrypted.has_value())
        property->SetValueAsString(*kept.Encrypted ? DecryptString(kept.Text) : kept.Text);
      else
        SetStoreValue(property, kept.Text); // kept as written when it does not fit
    } catch (const std::exception&) {
    }
  }
  // The store now owns the values. Left in the list, they would overwrite later edits at the next
  // binding.
  FKeptValues.clear();
}

std::string TZBBaseUserAction::UpdateProperty(const std::string& name, const std::string& value)
{
  return UpdatePropertyOfType(name, TCustomPropType::ptString, value);
}

std::string TZBBaseUserAction::UpdatePropertyOfType(const std::string& name, TCustomPropType type,
                                                    const std::string& value)
{
  // While unbound, each name is kept, the mark's included, with its type for writing it back. No
  // flag is given, since it is not known how the value was stored.
  if (!FIsValid) {
    KeepValue({name, type, value, std::nullopt});
    return {};
  }
  // Caught before the lookup, as the mark is not a property. It affects only the values read after
  // it. A name the definition does not have is passed over without a notice.
  if (Platform::SameName(name, EncryptedValuesMark)) {
    ReadEncryptedValuesMark(value);
    return {};
  }
  const IPropertyPtr property = FPropertyStore->ByName(name);
  return property ? SetStoreValue(property, value) : std::string();
}

bool TZBBaseUserAction::HasProperty(const std::string& name)
{
  // An unbound action claims to have any property, so that a reader hands over all values instead
  // of dropping them. The mark is claimed as well, or it would not reach UpdatePropertyOfType.
  return !FIsValid || FPropertyStore->IndexOf(name) >= 0 || Platform::SameName(name, EncryptedValuesMark);
}

void TZBBaseUserAction::WriteProperties(const std::shared_ptr<ICustomPropertyWriter>& writer)
{
  std::vector<std::string> encryptedNames;
  if (!FIsValid) {
    // Values taken from a bound store know how they are stored; values
    // read while unbound are written back as read, their mark with them.
    const bool storedFormsKnown =
      std::ranges::any_of(FKeptValues, [](const TKeptPropertyValue& kept) { return kept.Encrypted.has_value(); });
    if (storedFormsKnown) {
      // A value without a flag is not listed. If a store left Token encrypted and Path plain, the
      // mark is "Token".
      for (const TKeptPropertyValue& kept : FKeptValues)
        if (kept.Encrypted.value_or(false))
          encryptedNames.push_back(kept.Name);
      WriteEncryptedValuesMark(writer, encryptedNames);
    }
    WriteKeptPropertyValues(FKeptValues, *writer);
    return;
  }
  if (FPropertyStore->Count() == 0)
    return;
  for (int index = 0; index < FPropertyStore->Count(); ++index)
    if (const IPropertyPtr property = FPropertyStore->Item(index); property->GetEncrypted())
      encryptedNames.push_back(property->Name());
  // Goes out ahead of the values, because reading them depends on it. An action without properties
  // writes no mark either.
  WriteEncryptedValuesMark(writer, encryptedNames);
  for (int index = 0; index < FPropertyStore->Count(); ++index) {
    const IPropertyPtr property = FPropertyStore->Item(index);
    writer->WriteProperty(property->Name(), StoredType(property), StoredText(property));
  }
}

// Names and lists

std::string TZBBaseUserAction::InternalGetActionName()
{
  const std::lock_guard names(FNamesLock);
  return FActionName.empty() ? FInternalCustomActionName : FActionName;
}

std::string TZBBaseUserAction::GetFormattedDescription()
{
  std::string format, name;
  {
    // Both texts are copied under the lock and formatted after it is released, so the property
    // reads do not happen while it is held.
    const std::lock_guard names(FNamesLock);
    format = FDescriptionFormat;
    name = FActionName;
  }
  if (format.empty() || format == "{Action Name}")
    return name;
  return FormatUserActionDescription(format, name, *FPropertyStore);
}

void TZBBaseUserAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  props.Add("ActionTypeID");
  props.Add("PropertyStore");
  if (!FCanTimeout)
    for (const char* name : {"EnableTimeout", "Timeoutlength", "TerminateOnTimeout"})
      props.Add(name);
}

void TZBBaseUserAction::GetNonSearchProperties(Platform::TStringList& props)
{
  TZBAction::GetNonSearchProperties(props);
  props.Add("ActionTypeID");
  props.Add("CustomActionName");
}

void TZBBaseUserAction::GetReadOnlyProperties(Platform::TStringList& props)
{
  TZBAction::GetReadOnlyProperties(props);
  props.Add("CustomActionName");
}

std::string TZBBaseUserAction::GetActionPackage()
{
  if (!FActionPackageKnown) {
    // Set before the lookup, so a failure is remembered too, as an empty name. A new type ID
    // clears the flag.
    FActionPackageKnown = true;
    try {
      FActionPackageName = ActionServiceInternal()->GetPackageByActionTypeID(GetActionTypeID());
    } catch (const std::exception&) {
      FActionPackageName.clear();
    }
  }
  return FActionPackageName;
}

TZBUserActionBaseType TZBBaseUserAction::GetBaseActionType()
{
  // FBaseType may still hold the kind of an earlier definition, so an unbound action answers as a
  // standard one instead.
  return FIsValid ? FBaseType.load() : TZBUserActionBaseType::StandardAction;
}

TZBActionType TZBBaseUserAction::GetActionType()
{
  switch (GetBaseActionType()) {
  case TZBUserActionBaseType::IteratorAction:
    return TZBActionType::atIteratorAction;
  case TZBUserActionBaseType::DecisionAction:
    return TZBActionType::atIfThenAction;
  case TZBUserActionBaseType::StandardAction:
  case TZBUserActionBaseType::ExecuteProgramAction:
    break;
  }
  return TZBActionType::atStandardAction;
}

// Builds the same list as AddEventScripts, but with type names added. A script that matches no
// event of the definition keeps the parameters the base class or the iterator code gave it.
void TZBBaseUserAction::InitialiseScriptParams(const IZBActionScriptPtr& script)
{
  TZBAction::InitialiseScriptParams(script);
  if (!FIsValid)
    return;
  if (IsIteratorAction())
    InitialiseIteratorScriptParams(script);
  const IZBUserActionDefPtr def = TCoreCustomActions::Services()->FindActionDef(GetActionTypeID());
  const IZBUserActionEventDefPtr event = def ? def->FindEvent(script->GetName()) : nullptr;
  if (!event)
    return;
  const IZBActionScriptParamsPtr params = script->GetParams();
  // Drops what was set up before, so that for the definition's own events the two fixed parameters
  // lead the list.
  params->Clear();
  params->AddParam("Action", TScriptParamType::ptConst);
  params->AddParam("ActionProperties", TScriptParamType::ptConst)->SetParamTypeName("PropertyStore");
  for (int index = 0; index < event->GetParameterCount(); ++index) {
    const IZBUserActionScriptParamDefPtr param = event->GetParameter(index);
    params
      ->AddParam(param->GetName(),
                 param->GetParamType() == TZBEventParamType::ptInOut ? TScriptParamType::ptVar
                                                                     : TScriptParamType::ptConst)
      ->SetParamTypeName("OleVariant");
  }
}

} // namespace Kavlo
