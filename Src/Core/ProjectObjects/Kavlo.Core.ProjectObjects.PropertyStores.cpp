#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <vector>

namespace Kavlo {

using Platform::Variant;

namespace {

class TStringsObject : public TWeakReferencedObject, public IStringsObject
{
public:
  int Count() override { return static_cast<int>(FItems.size()); }
  std::string Item(int index) override
  {
    if (index < 0 || index >= Count())
      throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<std::size_t>(index)];
  }
  void Add(const std::string& text) override { FItems.push_back(text); }
  void Clear() override { FItems.clear(); }
  int IndexOf(const std::string& text) override
  {
    for (std::size_t i = 0; i < FItems.size(); ++i)
      if (Platform::SameName(FItems[i], text))
        return static_cast<int>(i);
    return -1;
  }

private:
  std::vector<std::string> FItems;
};

class TStoreProperty : public TWeakReferencedObject, public IProperty
{
public:
  TStoreProperty(std::string name, TPropertyValueType type) : FName(std::move(name)), FType(type) {}

  std::string Name() override { return FName; }
  TPropertyValueType ValueType() override { return FType; }
  std::string GetValueAsString() override { return FValue; }
  void SetValueAsString(const std::string& value) override { FValue = value; }

  Variant GetValue() override
  {
    const Variant text(FValue);
    try {
      switch (FType) {
        case TPropertyValueType::pvInteger: return Variant(text.AsInt64());
        case TPropertyValueType::pvBoolean: return Variant(text.AsBoolean());
        case TPropertyValueType::pvFloat: return Variant(text.AsDouble());
        case TPropertyValueType::pvDateTime: return Variant::FromDate(text.AsDate());
        case TPropertyValueType::pvString:
        case TPropertyValueType::pvStrings: break;
      }
    } catch (const Exception&) {
      // text that is not of the type is handed out as it is
    }
    return text;
  }

  void SetValue(const Variant& value) override { FValue = value.AsString(); }

private:
  const std::string FName;
  const TPropertyValueType FType;
  std::string FValue;
};

class TPropertyStore : public TWeakReferencedObject, public IPropertyStore, public IPropertyStoreBuilder
{
public:
  int Count() override { return static_cast<int>(FProperties.size()); }
  IPropertyPtr Item(int index) override
  {
    if (index < 0 || index >= Count())
      return nullptr;
    return FProperties[static_cast<std::size_t>(index)];
  }
  IPropertyPtr ByName(const std::string& name) override { return Item(IndexOf(name)); }
  int IndexOf(const std::string& name) override
  {
    for (std::size_t i = 0; i < FProperties.size(); ++i)
      if (Platform::SameName(FProperties[i]->Name(), name))
        return static_cast<int>(i);
    return -1;
  }

  void Clear() override { FProperties.clear(); }
  void AddProperty(const std::string& name, TPropertyValueType type, const Variant& initial) override
  {
    if (name.empty())
      throw Exception("A store property needs a name");
    if (IndexOf(name) >= 0)
      throw Exception("The store has a property named " + name + " already");
    const auto property = std::make_shared<TStoreProperty>(name, type);
    property->SetValue(initial);
    FProperties.push_back(property);
  }

private:
  std::vector<IPropertyPtr> FProperties;
};

} // namespace

IStringsObjectPtr CoStringsImpl::Create()
{
  return std::make_shared<TStringsObject>();
}

IPropertyStorePtr CoPropertyStoreImpl::Create()
{
  return std::make_shared<TPropertyStore>();
}

} // namespace Kavlo
