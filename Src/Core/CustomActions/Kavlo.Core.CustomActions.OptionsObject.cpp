/*
 * Turns a package's options definition into a live property store and moves the values between
 * that store and the option store. SetOptionTypeID has to come first: it finds the definition,
 * takes the title as name and key, and adds the properties that loading, saving and comparing then
 * walk through. Late-bound script calls reach the same property store, so a value set by a script
 * is what SaveOptions writes and IsModified compares.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsObject.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string_view>

namespace Kavlo {

using Platform::Variant;

namespace {

// How a line break of a text option is kept on its one line of the store.
constexpr std::string_view LineBreakMarker = "##_1310_##";

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as an empty one is found at every
// position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// CR LF, LF and CR each become one marker.
std::string ToStoredText(const std::string& text)
{
  // The pair has to go first: "a\r\nb" then gives one marker, whereas replacing single characters
  // first would give two.
  return ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", LineBreakMarker), "\n", LineBreakMarker), "\r",
                    LineBreakMarker);
}

std::string FromStoredText(const std::string& text)
{
  // The kind of break is not kept: "a\nb" is stored with one marker and comes back as "a\r\nb".
  return ReplaceAll(text, LineBreakMarker, "\r\n");
}

// Whether the property holds what the store holds; a value that does not
// read as its type differs from every stored value.
bool SameValue(const IPropertyPtr& property, const Variant& stored)
{
  try {
    switch (property->ValueType()) {
    case TPropertyValueType::pvInteger:
      return property->GetAsInteger() == stored.AsInt64();
    case TPropertyValueType::pvBoolean:
      return property->GetAsBoolean() == stored.AsBoolean();
    // Compared exactly, without a tolerance.
    case TPropertyValueType::pvFloat:
      return property->GetAsFloat() == stored.AsDouble();
    case TPropertyValueType::pvDateTime:
      // The property gives its date as text, which is converted here the same way as in
      // SaveOptions.
      return Variant(property->GetValueAsString()).AsDate() == stored.AsDate();
    case TPropertyValueType::pvString:
    case TPropertyValueType::pvStrings:
      break;
    }
  } catch (const Exception&) {
    return false;
  }
  return property->GetValueAsString() == stored.AsString();
}

} // namespace

TZBUserOptionsObject::TZBUserOptionsObject() : FPropertyStore(CoPropertyStoreImpl::Create()) {}

void TZBUserOptionsObject::SetOptionTypeID(const std::string& optionTypeID)
{
  // Kept even when no definition is found, so GetOptionTypeID still answers with the ID that was
  // asked for.
  FOptionTypeID = optionTypeID;
  FOptionDef = TCoreCustomActions::Services()->FindOptionsDef(optionTypeID);
  if (!FOptionDef)
    return; // its package was unloaded: an object without options
  FName = FOptionDef->GetTitle();
  FCategory = FOptionDef->GetCategory();
  // Properties can be added only through the builder interface. Nothing empties the store first,
  // so an object should be given its ID once.
  if (const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore))
    for (int i = 0; i < FOptionDef->GetPropertyCount(); ++i) {
      const IZBUserActionPropertyDefPtr property = FOptionDef->GetProperty(i);
      // The definition's default becomes the starting value, and it stays when LoadOptions finds
      // nothing stored under the name.
      builder->AddProperty(property->GetName(), UserPropTypeToConst(property->GetPropertyType()),
                           Variant(property->GetDefaultValue()));
    }
}

std::string TZBUserOptionsObject::GetSearchKeyWords()
{
  // Asked of the definition on each call, while name and category are copies taken in
  // SetOptionTypeID.
  return FOptionDef ? FOptionDef->GetSearchKeyWords() : std::string();
}

Platform::IDispatch& TZBUserOptionsObject::StoreDispatch()
{
  return *Platform::InterfaceCast<Platform::IDispatch>(FPropertyStore);
}

// The IDs given out here belong to the property store, so GetMemberKind and Invoke must go to that
// same store.
Platform::HRESULT TZBUserOptionsObject::GetIDsOfNames(std::span<const std::string> names,
                                                      std::span<Platform::DISPID> ids)
{
  return StoreDispatch().GetIDsOfNames(names, ids);
}

Platform::TDispMemberKind TZBUserOptionsObject::GetMemberKind(Platform::DISPID member)
{
  return StoreDispatch().GetMemberKind(member);
}

Platform::HRESULT TZBUserOptionsObject::Invoke(Platform::DISPID member, Platform::TDispatchFlags flags,
                                               Platform::TDispParams& params, Platform::Variant* result,
                                               Platform::TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  return StoreDispatch().Invoke(member, flags, params, result, excepInfo, argErr);
}

bool TZBUserOptionsObject::IsEncrypted(const std::string& propertyName) const
{
  if (!FOptionDef)
    return false;
  const IZBUserActionPropertyDefPtr property = FOptionDef->FindProperty(propertyName);
  return property && property->GetEncrypted();
}

// Both callers check ValueExists first, so the fallbacks passed to the reader do not stand in for
// a property's default from the definition.
Variant TZBUserOptionsObject::ReadStored(const IZBOptionsReaderPtr& reader, const IPropertyPtr& property, bool decrypt)
{
  const std::string name = property->Name();
  switch (property->ValueType()) {
  case TPropertyValueType::pvInteger:
    return Variant(reader->ReadInteger(name, 0));
  case TPropertyValueType::pvBoolean:
    return Variant(reader->ReadBool(name, true));
  case TPropertyValueType::pvDateTime:
    return Variant::FromDate(reader->ReadDateTime(name, Platform::Now()));
  case TPropertyValueType::pvFloat:
    return Variant(reader->ReadFloat(name, 0));
  case TPropertyValueType::pvString:
  case TPropertyValueType::pvStrings:
    break;
  }
  std::string text = reader->ReadString(name, {});
  // Decrypting comes before the markers are turned back, the reverse of SaveOptions, because the
  // markers lie inside the encrypted text.
  if (decrypt && IsEncrypted(name))
    text = DecryptString(text);
  return Variant(FromStoredText(text));
}

void TZBUserOptionsObject::LoadOptions(const IZBOptionsReaderPtr& reader)
{
  TZBOptionsObject::LoadOptions(reader);
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    const IPropertyPtr property = FPropertyStore->Item(i);
    // A property that is not stored keeps its present value, which on a second load need not be
    // its default.
    if (reader->ValueExists(property->Name()))
      property->SetValue(ReadStored(reader, property, true));
  }
}

void TZBUserOptionsObject::SaveOptions(const IZBOptionsWriterPtr& writer)
{
  TZBOptionsObject::SaveOptions(writer);
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    const IPropertyPtr property = FPropertyStore->Item(i);
    const std::string name = property->Name();
    switch (property->ValueType()) {
    case TPropertyValueType::pvInteger:
      writer->WriteInteger(name, property->GetAsInteger());
      // Goes on to the next property; only the two text kinds leave the switch and reach the
      // string writing below.
      continue;
    case TPropertyValueType::pvBoolean:
      writer->WriteBool(name, property->GetAsBoolean());
      continue;
    case TPropertyValueType::pvDateTime:
      writer->WriteDateTime(name, Variant(property->GetValueAsString()).AsDate());
      continue;
    case TPropertyValueType::pvFloat:
      writer->WriteFloat(name, property->GetAsFloat());
      continue;
    case TPropertyValueType::pvString:
    case TPropertyValueType::pvStrings:
      break;
    }
    const std::string text = ToStoredText(property->GetValueAsString());
    writer->WriteString(name, IsEncrypted(name) ? EncryptString(text) : text);
  }
}

bool TZBUserOptionsObject::IsModified()
{
  if (FPropertyStore->Count() == 0)
    return false;
  const IZBOptionsReaderPtr reader = NewOptionsReader(FCustomOptionType);
  reader->SetKey(GetOptionKey(), false);
  for (int i = 0; i < FPropertyStore->Count(); ++i) {
    const IPropertyPtr property = FPropertyStore->Item(i);
    // The existence test comes first, so ReadStored is not asked for a missing value. A page that
    // was never saved therefore counts as modified even with all its defaults unchanged.
    if (!reader->ValueExists(property->Name()) || !SameValue(property, ReadStored(reader, property, true)))
      return true;
  }
  return false;
}

} // namespace Kavlo
