#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"

#include <span>
#include <string>

namespace Kavlo {

class IZBUserPropertySetDef;
using IZBUserPropertySetDefPtr = std::shared_ptr<IZBUserPropertySetDef>;

class IZBCustomPropertySet : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E501A226-D469-499A-887A-B3947F0EDC39}");

  // Rebuilds the store from the definition's properties and defaults.
  virtual void Setup(const IZBUserPropertySetDefPtr& def) = 0;
};

// A property set of a type an action package declares: its values live in a
// property store shaped by the type's definition, and it is stored under
// "propertyset." and its type name (PropertySetSerializeName).
class TZBCustomPropertySetObject : public TZBPropertySetObject,
                                   public virtual ISerializeAs,
                                   public virtual IZBCustomPropertySet,
                                   public virtual ICustomPropertyObject
{
public:
  TZBCustomPropertySetObject();
  static const TClassMeta& ClassMeta();

  std::string GetTypeName() override { return FTypeName; }
  std::string GetCustomPropertySetTypeName() const { return FTypeName; }
  // Takes the name and, when a package registered that type, its shape.
  void SetTypeName(const std::string& Value);

  // IPropertySet
  // The store's property names in store order, joined with ",".
  std::string GetPropertyList() override;
  std::string ToString() override { return {}; }
  Platform::Variant GetDispatchObject() override;

  // IPropertySetPrivate
  IPropertyStorePtr GetPropertyStore() override { return FPropertyStore; }

  // ISerializeAs
  std::string GetSerializeAs() override;

  // IZBCustomPropertySet
  void Setup(const IZBUserPropertySetDefPtr& def) override;

  // ICustomPropertyObject; HasProperty also serves IPropertySet.
  std::string UpdateProperty(const std::string& Name, const std::string& Value) override;
  bool HasProperty(const std::string& Name) override;
  void WriteProperties(const std::shared_ptr<ICustomPropertyWriter>& Writer) override;

protected:
  bool InternalCanAcceptValue(const std::string& APropertyName, const std::string& Value,
                              std::string& ATypeName) override;
  bool InternalHasProperty(const std::string& APropertyName) override;
  std::string InternalGetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions) override;
  void InternalSetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                   bool RaiseExceptions) override;

private:
  // The store property, or nullptr (raising with RaiseExceptions).
  IPropertyPtr StoreProperty(const std::string& APropertyName, bool RaiseExceptions);

  std::string FTypeName;
  const IPropertyStorePtr FPropertyStore;
};

// The script object of a package-defined set. Members (any letter case):
// "hasproperty" 0, "getpropertyasstring" 1, "setpropertyasstring" 2,
// "getpropertylist" 3, "typename" 4, and each store property under its
// index + 10, read and written.
class TZBCustomPropertySetDispatchWrapper : public TZBInterfacedDispatchWrapper
{
public:
  TZBCustomPropertySetDispatchWrapper(IPropertyStorePtr store, std::string typeName)
    : FStore(std::move(store)), FTypeName(std::move(typeName))
  {}

  // -1 for a name that is neither a member nor a store property.
  Platform::DISPID GetIDOfName(const std::string& Name) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  // Method calls and reads, arguments first to last; false for an unknown ID.
  bool InvokeMethodOrGet(Platform::DISPID DispID, Platform::Variant& VarResult,
                         std::span<const Platform::Variant> Params) override;
  // Writes of store properties; false for other IDs.
  bool InvokePropertyPut(Platform::DISPID DispID, const Platform::Variant& Value,
                         std::span<const Platform::Variant> Index) override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  IPropertyPtr Property(const Platform::Variant& name);

  const IPropertyStorePtr FStore;
  const std::string FTypeName;
};

} // namespace Kavlo
