/*
 * Keeps the values of a package-defined property set in a property store and lets files and
 * scripts reach them by name. Bind or SetTypeName looks up the type's definition and Setup shapes
 * the store by it. Until then FDefinition is null, values read go through UpdatePropertyOfType
 * into FKeptValues, and WriteProperties writes them back from there. For scripts,
 * GetDispatchObject wraps the same store in a dispatch object that splits its IDs into fixed
 * members, store properties and declared members, so GetIDOfName, GetMemberKind and Invoke must
 * agree on the borders.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

using Platform::Variant;

namespace {

// Serves both the set's own list and the script member. Names are joined as they stand, without
// quoting: A and B give "A,B", and an empty store gives an empty string.
std::string StoreNames(IPropertyStore& store)
{
  std::string names;
  for (int index = 0; index < store.Count(); ++index)
    names += (index > 0 ? "," : "") + store.Item(index)->Name();
  return names;
}

// The definition of the package type whose sets are stored under the class
// name; nullptr when no loaded package declares one.
IZBUserPropertySetDefPtr DefinitionStoredAs(IZBPropertySetTypeRegistry& registry, const std::string& className)
{
  Platform::TStringList types;
  registry.GetPropertySetTypes(types);
  // Compares in the stored form: each registered type name is turned into its serialize name, so
  // the class name need not be taken apart. A match without a definition does not end the search.
  for (int index = 0; index < types.Count(); ++index)
    if (Platform::SameName(PropertySetSerializeName(types.Strings(index)), className))
      if (IZBUserPropertySetDefPtr def = registry.GetPropertySetDef(types.Strings(index)))
        return def;
  return nullptr;
}

// The fixed script members use 0 to 4. A new one must stay below this value, or it would share its
// ID with a store property.
constexpr int FirstStoreID = 10;
// The declared members follow the store properties, whatever their count.
constexpr Platform::DISPID FirstDeclaredID = 1 << 24;

} // namespace

// TZBCustomPropertySetObject

TZBCustomPropertySetObject::TZBCustomPropertySetObject() : FPropertyStore(CoPropertyStoreImpl::Create()) {}

const TClassMeta& TZBCustomPropertySetObject::ClassMeta()
{
  using T = TZBCustomPropertySetObject;
  // The static reference makes the registration run once, on the first call. Just the type name is
  // published here; the package's own properties are written by WriteProperties.
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBCustomPropertySetObject", &TZBPropertySetObject::ClassMeta())
      .Property("CustomPropertySetTypeName", &T::GetCustomPropertySetTypeName, &T::SetTypeName)
      .Register();
  return meta;
}

void TZBCustomPropertySetObject::SetTypeName(const std::string& Value)
{
  // Stored before the lookup, so a type that no package declares still leaves its name for
  // GetSerializeAs and for a later Bind.
  FTypeName = Value;
  // A set bound by the class name it was read under keeps the values read
  // so far when its file names the same type.
  if (const IZBUserPropertySetDefPtr def = TPropertySetServices::TypeRegistry()->GetPropertySetDef(Value);
      def && def != FDefinition)
    Setup(def);
}

bool TZBCustomPropertySetObject::Bind()
{
  // Running Setup again would clear the store and put the defaults over the current values.
  if (FDefinition)
    return true;
  const IZBPropertySetTypeRegistryPtr registry = TPropertySetServices::TypeRegistry();
  IZBUserPropertySetDefPtr def = FTypeName.empty() ? nullptr : registry->GetPropertySetDef(FTypeName);
  // The class name is tried when the type name is empty or has no definition, and then only if it
  // has the form of a property set's stored name.
  if (!def && IsPropertySetSerializeName(OriginalClass()))
    def = DefinitionStoredAs(*registry, OriginalClass());
  if (def)
    Setup(def);
  return FDefinition != nullptr;
}

void TZBCustomPropertySetObject::CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass)
{
  // Bind reads OriginalClass(), so the base class has to receive the name first.
  TZBPropertySetObject::CreateEx(parentObject, originalClass);
  if (FTypeName.empty())
    Bind();
}

std::string TZBCustomPropertySetObject::GetPropertyList()
{
  // Lists the store as it is; the excluded and hidden names of the base class are not applied.
  return StoreNames(*FPropertyStore);
}

Variant TZBCustomPropertySetObject::GetDispatchObject()
{
  // The base class's object answers for the declared members. If it offers no IDispatch, the
  // wrapper gets nullptr and serves just the fixed members and the store.
  const Variant declared = TZBPropertySetObject::GetDispatchObject();
  const auto declaredObject = std::dynamic_pointer_cast<Platform::IDispatch>(declared.AsInterface());
  // The wrapper shares the store, so writes from a script reach the set at once, but it copies the
  // type name: one made before SetTypeName goes on reporting the old name.
  return Variant(
    IInterfacePtr(std::make_shared<TZBCustomPropertySetDispatchWrapper>(FPropertyStore, FTypeName, declaredObject)));
}

void TZBCustomPropertySetObject::RegisterScriptObject()
{
  // Without a scripting service nothing is registered, and the caller is not told.
  if (const ICoreScriptingServicePtr service = CoreScriptingService())
    service->RegisterWrapper(ClassMeta(), [](const IInterfacePtr& object) {
      const auto set = std::dynamic_pointer_cast<TZBCustomPropertySetObject>(object);
      return std::dynamic_pointer_cast<Platform::IDispatch>(set->GetDispatchObject().AsInterface());
    });
}

std::string TZBCustomPropertySetObject::GetSerializeAs()
{
  // The type name wins over the class name the set was read under, so a set given another type is
  // written under the new one.
  if (!FTypeName.empty())
    return PropertySetSerializeName(FTypeName);
  return IsPropertySetSerializeName(OriginalClass()) ? OriginalClass() : std::string();
}

void TZBCustomPropertySetObject::Setup(const IZBUserPropertySetDefPtr& def)
{
  // Any values already in the store are lost here; each property starts again from the
  // definition's default.
  if (const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(FPropertyStore)) {
    builder->Clear();
    for (int index = 0; index < def->GetPropertyCount(); ++index) {
      const IZBUserActionPropertyDefPtr property = def->GetProperty(index);
      builder->AddProperty(property->GetName(), UserPropTypeToConst(property->GetPropertyType()),
                           Variant(property->GetDefaultValue()));
    }
  }
  FTypeName = def->GetTypeName();
  // Must be set before the kept values are replayed: while it is null, UpdatePropertyOfType would
  // put them back into FKeptValues instead of the store.
  FDefinition = def;
  // Values the store does not take are dropped, as a store drops them when
  // they are read.
  std::vector<TKeptPropertyValue> kept;
  // Empties the member first, so a later Setup does not replay old values over newer ones.
  kept.swap(FKeptValues);
  for (const TKeptPropertyValue& value : kept) {
    // Caught for each value separately, so one that raises does not stop those after it.
    try {
      UpdateProperty(value.Name, value.Text);
    } catch (const std::exception&) {
    }
  }
}

std::string TZBCustomPropertySetObject::UpdateProperty(const std::string& Name, const std::string& Value)
{
  // The type given here matters only while the value is kept; a bound store property goes by its
  // own type.
  return UpdatePropertyOfType(Name, TCustomPropType::ptString, Value);
}

std::string TZBCustomPropertySetObject::UpdatePropertyOfType(const std::string& Name, TCustomPropType Type,
                                                             const std::string& Value)
{
  // The type is kept beside the text because no definition can supply it when the value is written
  // back. Once the set is bound, a name the store lacks is ignored without an error.
  if (!FDefinition)
    KeepPropertyValue(FKeptValues, {Name, Type, Value, std::nullopt});
  else if (const IPropertyPtr property = FPropertyStore->ByName(Name))
    property->SetValueAsString(Value);
  return {};
}

bool TZBCustomPropertySetObject::HasProperty(const std::string& Name)
{
  // Once the set is bound or reading has ended, the store alone decides.
  return (!FDefinition && GetObjectStates().Contains(TObjectState::osReading)) || InternalHasProperty(Name);
}

void TZBCustomPropertySetObject::WriteProperties(const std::shared_ptr<ICustomPropertyWriter>& Writer)
{
  if (!FDefinition) {
    WriteKeptPropertyValues(FKeptValues, *Writer);
    return;
  }
  // Writes the whole store in its order, including values that still equal their defaults.
  for (int index = 0; index < FPropertyStore->Count(); ++index) {
    const IPropertyPtr property = FPropertyStore->Item(index);
    Writer->WriteProperty(property->Name(), ConstToXMLPropType(property->ValueType()), property->GetValueAsString());
  }
}

bool TZBCustomPropertySetObject::InternalCanAcceptValue(const std::string& APropertyName, const std::string& Value,
                                                        std::string& ATypeName)
{
  // An unknown property thus returns false with an empty type name. For the types listed below the
  // name is set before the check, so a refused value still reports what was expected: "abc" for an
  // integer gives false and "Integer".
  ATypeName.clear();
  const IPropertyPtr property = FPropertyStore->ByName(APropertyName);
  if (!property)
    return false;
  switch (property->ValueType()) {
  case TPropertyValueType::pvString:
  case TPropertyValueType::pvStrings:
    ATypeName = "String";
    return true;
  case TPropertyValueType::pvInteger:
    ATypeName = "Integer";
    return StrIsInt(Value);
  case TPropertyValueType::pvBoolean:
    ATypeName = "Boolean";
    // Empty text is accepted for a boolean; for integers, dates and floats the parser decides.
    return Value.empty() || StrIsBool(Value);
  case TPropertyValueType::pvDateTime: {
    ATypeName = "DateTime";
    Platform::TDateTime date;
    return TDateTimeUtils::TryISO8601OrLegacyToDate(Value, date);
  }
  case TPropertyValueType::pvFloat:
    ATypeName = "Float";
    return StrIsFloat(Value);
  }
  return false;
}

bool TZBCustomPropertySetObject::InternalHasProperty(const std::string& APropertyName)
{
  return FPropertyStore->IndexOf(APropertyName) >= 0;
}

std::string TZBCustomPropertySetObject::InternalGetPropertyAsString(const std::string& APropertyName,
                                                                    bool RaiseExceptions)
{
  const IPropertyPtr property = StoreProperty(APropertyName, RaiseExceptions);
  return property ? property->GetValueAsString() : std::string();
}

void TZBCustomPropertySetObject::InternalSetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                                             bool RaiseExceptions)
{
  if (const IPropertyPtr property = StoreProperty(APropertyName, RaiseExceptions))
    property->SetValueAsString(Value);
}

// Shared by reading and writing. Without RaiseExceptions a missing property gives nullptr, which
// the getter turns into an empty string and the setter into no action.
IPropertyPtr TZBCustomPropertySetObject::StoreProperty(const std::string& APropertyName, bool RaiseExceptions)
{
  IPropertyPtr property = FPropertyStore->ByName(APropertyName);
  if (!property && RaiseExceptions)
    throw EPropertySetException("Property :" + APropertyName + " not found on PropertySet : " + Get_Name());
  return property;
}

// TZBCustomPropertySetDispatchWrapper

namespace {

enum class TCustomPropertySetDispatchWrapperMember : Platform::DISPID {
  HasProperty = 0,
  GetPropertyAsString = 1,
  SetPropertyAsString = 2,
  GetPropertyList = 3,
  TypeName = 4,
};

constexpr Platform::TScriptMember CustomPropertySetDispatchWrapperMembers[] = {
  Platform::ScriptMethod("hasproperty", TCustomPropertySetDispatchWrapperMember::HasProperty),
  Platform::ScriptMethod("getpropertyasstring", TCustomPropertySetDispatchWrapperMember::GetPropertyAsString),
  Platform::ScriptMethod("setpropertyasstring", TCustomPropertySetDispatchWrapperMember::SetPropertyAsString),
  Platform::ScriptMethod("getpropertylist", TCustomPropertySetDispatchWrapperMember::GetPropertyList),
  Platform::ScriptMethod("typename", TCustomPropertySetDispatchWrapperMember::TypeName),
};
const Platform::TScriptMemberTable
  CustomPropertySetDispatchWrapperMemberTable("project objects CustomPropertySetDispatchWrapper",
                                              CustomPropertySetDispatchWrapperMembers);

} // namespace

const Platform::TScriptMemberTable& TZBCustomPropertySetDispatchWrapper::MemberTable() const
{
  return CustomPropertySetDispatchWrapperMemberTable;
}

Platform::DISPID TZBCustomPropertySetDispatchWrapper::GetIDOfName(const std::string& Name)
{
  // The order settles name clashes: a fixed member hides a store property of the same name, and a
  // store property hides a declared member.
  const Platform::DISPID member = TZBInterfacedDispatchWrapper::GetIDOfName(Name);
  if (member != Platform::DISPID_UNKNOWN)
    return member;
  // The ID follows the position: index 2 gives 12. It stands for the same property only as long as
  // the store keeps its order, so IDs held across a Setup may point elsewhere.
  if (const int index = FStore->IndexOf(Name); index >= 0)
    return index + FirstStoreID;
  Platform::DISPID declared = Platform::DISPID_UNKNOWN;
  // Shifted above the store's range: a declared ID of 3 becomes 16777219, and GetMemberKind and
  // Invoke subtract the same offset.
  if (FDeclared && Platform::Succeeded(FDeclared->GetIDsOfNames(std::span(&Name, 1), std::span(&declared, 1))))
    return declared + FirstDeclaredID;
  return Platform::DISPID_UNKNOWN;
}

Platform::TDispMemberKind TZBCustomPropertySetDispatchWrapper::GetMemberKind(Platform::DISPID member)
{
  if (member < FirstStoreID)
    return TZBInterfacedDispatchWrapper::GetMemberKind(member);
  if (member >= FirstDeclaredID)
    return FDeclared ? FDeclared->GetMemberKind(member - FirstDeclaredID) : Platform::TDispMemberKind::dmkUnknown;
  return FStore->Item(member - FirstStoreID) ? Platform::TDispMemberKind::dmkProperty
                                             : Platform::TDispMemberKind::dmkUnknown;
}

Platform::HRESULT TZBCustomPropertySetDispatchWrapper::Invoke(Platform::DISPID member, Platform::TDispatchFlags flags,
                                                              Platform::TDispParams& params, Variant* result,
                                                              Platform::TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  // The declared object gets the call with its own ID and the caller's arguments, result and error
  // slots, so its errors come back unchanged.
  if (member >= FirstDeclaredID && FDeclared)
    return FDeclared->Invoke(member - FirstDeclaredID, flags, params, result, excepInfo, argErr);
  return TZBInterfacedDispatchWrapper::Invoke(member, flags, params, result, excepInfo, argErr);
}

IInterfacePtr TZBCustomPropertySetDispatchWrapper::GetObject()
{
  // The set is reached through the declared object, as the wrapper itself holds only the store;
  // without such an object the result is nullptr.
  const auto declared = std::dynamic_pointer_cast<IDispatchWrapper>(FDeclared);
  return declared ? declared->GetObject() : nullptr;
}

IPropertyPtr TZBCustomPropertySetDispatchWrapper::Property(std::span<const Variant> Params, std::size_t raiseFlag)
{
  const std::string name = ArgumentAt(Params, 0).AsString();
  IPropertyPtr property = FStore->ByName(name);
  // An omitted flag counts as true. With raiseFlag 2, a call with two arguments raises for a
  // missing property, while a third argument of false gives nullptr.
  const bool raise = Params.size() <= raiseFlag || Params[raiseFlag].AsBoolean();
  if (!property && raise)
    throw EPropertySetException("Property :" + name + " not found");
  return property;
}

bool TZBCustomPropertySetDispatchWrapper::InvokeMethodOrGet(Platform::DISPID DispID, Variant& VarResult,
                                                            std::span<const Variant> Params)
{
  switch (static_cast<TCustomPropertySetDispatchWrapperMember>(DispID)) {
  case TCustomPropertySetDispatchWrapperMember::HasProperty:
    VarResult = Variant(FStore->IndexOf(ArgumentAt(Params, 0).AsString()) >= 0);
    return true;
  case TCustomPropertySetDispatchWrapperMember::GetPropertyAsString: {
    const IPropertyPtr property = Property(Params, 1);
    VarResult = Variant(property ? property->GetValueAsString() : std::string());
    return true;
  }
  case TCustomPropertySetDispatchWrapperMember::SetPropertyAsString:
    // With the flag given as false, a missing property is skipped and the call still counts as
    // handled.
    if (const IPropertyPtr property = Property(Params, 2))
      property->SetValueAsString(ArgumentAt(Params, 1).AsString());
    VarResult = Variant();
    return true;
  case TCustomPropertySetDispatchWrapperMember::GetPropertyList:
    VarResult = Variant(StoreNames(*FStore));
    return true;
  case TCustomPropertySetDispatchWrapperMember::TypeName:
    VarResult = Variant(FTypeName);
    return true;
  default:
    break;
  }
  // Reading by ID returns the value in its own type, where "getpropertyasstring" returns text.
  if (const IPropertyPtr property = FStore->Item(DispID - FirstStoreID)) {
    VarResult = property->GetValue();
    return true;
  }
  return false;
}

bool TZBCustomPropertySetDispatchWrapper::InvokePropertyPut(Platform::DISPID DispID, const Variant& Value,
                                                            std::span<const Variant> /*Index*/)
{
  // IDs below the store's range are the fixed methods, which cannot be assigned to.
  const IPropertyPtr property = DispID >= FirstStoreID ? FStore->Item(DispID - FirstStoreID) : nullptr;
  if (!property)
    return false;
  property->SetValue(Value);
  return true;
}

} // namespace Kavlo
