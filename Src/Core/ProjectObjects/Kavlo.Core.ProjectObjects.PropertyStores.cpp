/*
 * Implements the objects behind three Create functions: a string list, a single property and a
 * store of such properties. A property keeps its value as text and converts it to its type only
 * when read. The list and the property reach scripts through class metadata registered in
 * ClassMeta, while the store answers scripts itself. For a script access the store turns the
 * property name into an ID with GetIDOfName, then turns the ID back into an index to read or write
 * the value.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <vector>

namespace Kavlo {

using Platform::Variant;

namespace {

// Scripts see Count, Text, Item(index), Add(text), Clear and IndexOf(text).
class TStringsObject : public TWeakReferencedObject, public IStringsObject
{
public:
  // The function-local static makes the builder chain run once, on the first call, and later calls
  // return the same metadata.
  static const TClassMeta& ClassMeta()
  {
    using T = TStringsObject;
    static const TClassMeta& meta = TClassBuilder<T>("TStringsObject", nullptr)
                                      .ExposeMethods(TExposeRule{false, true, true, ""})
                                      .ExposeProperties(TExposeRule{false, true, true, ""})
                                      .Property("Count", &T::Count)
                                      .Property("Text", &T::GetText, &T::SetText)
                                      .Method("Item", &T::Item)
                                      .Method("Add", &T::Add)
                                      .Method("Clear", &T::Clear)
                                      .Method("IndexOf", &T::IndexOf)
                                      .Register();
    return meta;
  }

  int Count() override { return static_cast<int>(FItems.size()); }
  std::string Item(int index) override
  {
    // A bad index raises here, unlike TPropertyStore::Item, which returns null.
    if (index < 0 || index >= Count())
      throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<std::size_t>(index)];
  }
  void Add(const std::string& text) override { FItems.push_back(text); }
  void Clear() override { FItems.clear(); }
  // Gives the first match by SameName, the comparison also used for property names, or -1 when no
  // item matches.
  int IndexOf(const std::string& text) override
  {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (Platform::SameName(FItems[i], text))
        return static_cast<int>(i);
    return -1;
  }
  // Each item gets a line end, the last one too: "a" and "b" give "a\r\nb\r\n", and an empty list
  // gives an empty string.
  std::string GetText() override
  {
    std::string text;
    for (const std::string& item : FItems)
      text += item + "\r\n";
    return text;
  }
  void SetText(const std::string& text) override
  {
    // The text is split into a separate list first, so FItems keeps its old content if the
    // splitting raises.
    Platform::TStringList lines;
    lines.SetText(text);
    FItems.clear();
    for (int i = 0; i < lines.Count(); ++i)
      FItems.push_back(lines.Strings(i));
  }

private:
  std::vector<std::string> FItems;
};

// A value kept as text with the editor attributes of its definition. Scripts
// see every attribute under its own name, the value as Value and AsString,
// and the type's position as PropertyType.
class TStoreProperty : public TWeakReferencedObject, public IProperty
{
public:
  // Name and type are fixed here for the object's life. The store relies on this, since it checks
  // that a name is unique only when the property is added.
  TStoreProperty(std::string name, TPropertyValueType type) : FName(std::move(name)), FType(type) {}

  static const TClassMeta& ClassMeta()
  {
    using T = TStoreProperty;
    // Name and PropertyType are given a getter only, so scripts can read but not assign them. The
    // others have both accessors.
    static const TClassMeta& meta = TClassBuilder<T>("TStoreProperty", nullptr)
                                      .ExposeProperties(TExposeRule{false, true, true, ""})
                                      .Property("Name", &T::Name)
                                      .Property("PropertyType", &T::TypePosition)
                                      .Property("Value", &T::GetValue, &T::SetValue)
                                      .Property("AsString", &T::GetValueAsString, &T::SetValueAsString)
                                      .Property("AsInteger", &T::GetAsInteger, &T::SetAsInteger)
                                      .Property("AsBoolean", &T::GetAsBoolean, &T::SetAsBoolean)
                                      .Property("AsFloat", &T::GetAsFloat, &T::SetAsFloat)
                                      .Property("Hidden", &T::GetHidden, &T::SetHidden)
                                      .Property("ReadOnly", &T::GetReadOnly, &T::SetReadOnly)
                                      .Property("Category", &T::GetCategory, &T::SetCategory)
                                      .Property("Description", &T::GetDescription, &T::SetDescription)
                                      .Property("Alias", &T::GetAlias, &T::SetAlias)
                                      .Property("StringSubType", &T::GetStringSubType, &T::SetStringSubType)
                                      .Property("FileFilter", &T::GetFileFilter, &T::SetFileFilter)
                                      .Property("Encrypted", &T::GetEncrypted, &T::SetEncrypted)
                                      .Register();
    return meta;
  }

  std::string Name() override { return FName; }
  TPropertyValueType ValueType() override { return FType; }
  std::int32_t TypePosition() { return static_cast<std::int32_t>(FType); }
  std::string GetValueAsString() override { return FValue; }
  void SetValueAsString(const std::string& value) override { FValue = value; }

  // Converts the stored text to the property's type on each read. For pvInteger, "42" comes back
  // as the number 42, but text that does not convert comes back as text, so callers cannot count
  // on the variant having the declared type.
  Variant GetValue() override
  {
    const Variant text(FValue);
    try {
      switch (FType) {
      case TPropertyValueType::pvInteger:
        return Variant(text.AsInt64());
      case TPropertyValueType::pvBoolean:
        return Variant(text.AsBoolean());
      case TPropertyValueType::pvFloat:
        return Variant(text.AsDouble());
      case TPropertyValueType::pvDateTime:
        return Variant::FromDate(text.AsDate());
      // String types need no conversion and leave the switch for the shared return below, which
      // also serves failed conversions.
      case TPropertyValueType::pvString:
      case TPropertyValueType::pvStrings:
        break;
      }
    } catch (const Exception&) {
      // text that is not of the type is handed out as it is
    }
    return text;
  }
  // Any variant is accepted and reduced to its text without a check against FType, so a mismatch
  // shows up only on reading.
  void SetValue(const Variant& value) override { FValue = value.AsString(); }

  // The typed getters convert the text whatever FType is. They have no catch, so a failed
  // conversion reaches the caller, where GetValue would fall back to the text. The typed setters
  // go through SetValue and so store the same text form as any other write.
  std::int32_t GetAsInteger() override { return static_cast<std::int32_t>(Variant(FValue).AsInt64()); }
  void SetAsInteger(std::int32_t value) override { SetValue(Variant(value)); }
  bool GetAsBoolean() override { return Variant(FValue).AsBoolean(); }
  void SetAsBoolean(bool value) override { SetValue(Variant(value)); }
  double GetAsFloat() override { return Variant(FValue).AsDouble(); }
  void SetAsFloat(double value) override { SetValue(Variant(value)); }

  // The attributes from here on are plain storage: setting one changes neither FValue nor the way
  // the getters convert it.
  bool GetHidden() override { return FHidden; }
  void SetHidden(bool value) override { FHidden = value; }
  bool GetReadOnly() override { return FReadOnly; }
  void SetReadOnly(bool value) override { FReadOnly = value; }
  std::string GetCategory() override { return FCategory; }
  void SetCategory(const std::string& value) override { FCategory = value; }
  std::string GetDescription() override { return FDescription; }
  void SetDescription(const std::string& value) override { FDescription = value; }
  std::string GetAlias() override { return FAlias; }
  void SetAlias(const std::string& value) override { FAlias = value; }
  std::int32_t GetStringSubType() override { return FStringSubType; }
  void SetStringSubType(std::int32_t value) override { FStringSubType = value; }
  std::string GetFileFilter() override { return FFileFilter; }
  void SetFileFilter(const std::string& value) override { FFileFilter = value; }
  bool GetEncrypted() override { return FEncrypted; }
  void SetEncrypted(bool value) override { FEncrypted = value; }

private:
  const std::string FName;
  const TPropertyValueType FType;
  // The only copy of the value, empty until a setter runs. Every typed view is worked out from it.
  std::string FValue;
  bool FHidden = false;
  bool FReadOnly = false;
  std::string FCategory;
  std::string FDescription;
  std::string FAlias;
  std::int32_t FStringSubType = 0;
  std::string FFileFilter;
  bool FEncrypted = false;
};

// A store has no members of its own: only its properties.
const Platform::TScriptMemberTable PropertyStoreMemberTable("project objects PropertyStore", {});

// Scripts read and write the values by property name; each property is the
// member numbered FirstPropertyID + its index.
class TPropertyStore : public TZBInterfacedDispatchWrapper, public IPropertyStore, public IPropertyStoreBuilder
{
public:
  int Count() override { return static_cast<int>(FProperties.size()); }
  // Null for an index outside the range is relied on by ByName, GetMemberKind and both Invoke
  // methods, which pass in unchecked results of a search or a subtraction.
  IPropertyPtr Item(int index) override
  {
    if (index < 0 || index >= Count())
      return nullptr;
    return FProperties[static_cast<std::size_t>(index)];
  }
  // A missing name makes IndexOf return -1, which Item turns into null.
  IPropertyPtr ByName(const std::string& name) override { return Item(IndexOf(name)); }
  int IndexOf(const std::string& name) override
  {
    for (std::size_t i = 0; i < FProperties.size(); ++i)
      if (Platform::SameName(FProperties[i]->Name(), name))
        return static_cast<int>(i);
    return -1;
  }

  // Script IDs start again after this: the next property added gets 1000, so an ID obtained
  // earlier may then mean another property. Properties that callers still hold stay alive through
  // their shared pointers.
  void Clear() override { FProperties.clear(); }
  IPropertyPtr AddProperty(const std::string& name, TPropertyValueType type, const Variant& initial) override
  {
    if (name.empty())
      throw Exception("A store property needs a name");
    // Names have to be unique by SameName, because IndexOf stops at the first match and a second
    // property of that name could never be reached by name.
    if (IndexOf(name) >= 0)
      throw Exception("The store has a property named " + name + " already");
    IPropertyPtr property = CoPropertyImpl::Create(name, type);
    // The initial value is set before the property joins the store, so if the conversion to text
    // raises, the store is unchanged.
    property->SetValue(initial);
    FProperties.push_back(property);
    return property;
  }

  const Platform::TScriptMemberTable& MemberTable() const override { return PropertyStoreMemberTable; }
  // The third property has index 2 and so ID 1002. New properties go at the end, so IDs already
  // given out stay valid until Clear.
  Platform::DISPID GetIDOfName(const std::string& name) override
  {
    const int index = IndexOf(name);
    return index < 0 ? Platform::DISPID_UNKNOWN : FirstPropertyID + index;
  }
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override
  {
    // An ID below 1000 gives a negative index, for instance 5 gives -995, and Item answers null,
    // so the member is reported as unknown.
    return Item(member - FirstPropertyID) ? Platform::TDispMemberKind::dmkProperty
                                          : Platform::TDispMemberKind::dmkUnknown;
  }
  bool InvokeMethodOrGet(Platform::DISPID dispID, Variant& result, std::span<const Variant> /*params*/) override
  {
    const IPropertyPtr property = Item(dispID - FirstPropertyID);
    if (!property)
      return false;
    // Scripts receive the converted value rather than the raw text. For an unknown ID, result is
    // left alone.
    result = property->GetValue();
    return true;
  }
  bool InvokePropertyPut(Platform::DISPID dispID, const Variant& value, std::span<const Variant> /*index*/) override
  {
    const IPropertyPtr property = Item(dispID - FirstPropertyID);
    if (!property)
      return false;
    // The value is stored as text and converted again on the next read: 7 put into a pvInteger
    // property is kept as "7" and read back as a number.
    property->SetValue(value);
    return true;
  }

private:
  // GetIDOfName adds this base and the other script methods subtract it, so they all have to use
  // the same constant.
  static constexpr Platform::DISPID FirstPropertyID = 1000;

  std::vector<IPropertyPtr> FProperties;
};

} // namespace

IStringsObjectPtr CoStringsImpl::Create()
{
  // Calling ClassMeta here makes sure the class is registered before its first object exists. The
  // static limits the call to the first Create.
  static const TClassMeta& meta = TStringsObject::ClassMeta();
  (void)meta;
  return std::make_shared<TStringsObject>();
}

IPropertyPtr CoPropertyImpl::Create(const std::string& name, TPropertyValueType type)
{
  // AddProperty creates its properties through this function too, so those in a store are also
  // registered before use.
  static const TClassMeta& meta = TStoreProperty::ClassMeta();
  (void)meta;
  return std::make_shared<TStoreProperty>(name, type);
}

IPropertyStorePtr CoPropertyStoreImpl::Create()
{
  // No metadata is registered here, since TPropertyStore overrides the name lookup and the invoke
  // methods itself.
  return std::make_shared<TPropertyStore>();
}

} // namespace Kavlo
