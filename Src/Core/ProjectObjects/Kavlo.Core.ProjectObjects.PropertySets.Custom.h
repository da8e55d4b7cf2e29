#pragma once

#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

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
//
// A set is bound to its definition by its type name or, read from a file,
// by the class name it was read under. While no loaded package declares
// its type, the set is unbound: every value read is kept as it was stored
// and written back unchanged under that name, so a project saved while the
// package is missing loses nothing; the values go into the store once the
// set binds (Bind).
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
  // Takes the name and, when a package registered that type, its shape
  // (unless the set has it already).
  void SetTypeName(const std::string& Value);
  // Binds an unbound set to the definition of its type name or of the
  // class name it was read under, when a loaded package declares one, and
  // puts the kept values into the store. Whether the set is bound. Raises
  // what Setup raises.
  bool Bind();
  bool IsBound() const { return FDefinition != nullptr; }

  // TSerializableObject: a set read under a class name binds by it.
  void CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass) override;

  // IPropertySet
  // The store's property names in store order, joined with ",".
  std::string GetPropertyList() override;
  std::string ToString() override { return {}; }
  // Its own script object over the store and the declared members.
  Platform::Variant GetDispatchObject() override;
  // Makes that object the one scripts get for every such set.
  static void RegisterScriptObject();

  // IPropertySetPrivate
  IPropertyStorePtr GetPropertyStore() override { return FPropertyStore; }

  // ISerializeAs: by the type name; without one, the class name the set was
  // read under. Empty (the writers refuse the set) for a set that has
  // neither.
  std::string GetSerializeAs() override;

  // IZBCustomPropertySet
  void Setup(const IZBUserPropertySetDefPtr& def) override;

  // ICustomPropertyObject; HasProperty also serves IPropertySet. While an
  // unbound set is read, it has every property, to keep its value.
  std::string UpdateProperty(const std::string& Name, const std::string& Value) override;
  std::string UpdatePropertyOfType(const std::string& Name, TCustomPropType Type, const std::string& Value) override;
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
  // The definition the store is shaped by; nullptr while unbound.
  IZBUserPropertySetDefPtr FDefinition;
  // Values read while unbound, in file order.
  std::vector<TKeptPropertyValue> FKeptValues;
};

// The script object of a package-defined set. Members (any letter case):
// "hasproperty" 0, "getpropertyasstring" 1 (name, optional raise flag),
// "setpropertyasstring" 2 (name, value, optional raise flag),
// "getpropertylist" 3, "typename" 4, each store property under its index +
// 10, read and written, and then every other member the set declares
// (Name, Category, CanAcceptValue...), served by the declared-members
// script object given.
class TZBCustomPropertySetDispatchWrapper : public TZBInterfacedDispatchWrapper, public virtual IDispatchWrapper
{
public:
  TZBCustomPropertySetDispatchWrapper(IPropertyStorePtr store, std::string typeName,
                                      Platform::IDispatchPtr declared = nullptr)
    : FStore(std::move(store)), FTypeName(std::move(typeName)), FDeclared(std::move(declared))
  {}

  // -1 for a name that is neither a member, a store property nor declared.
  Platform::DISPID GetIDOfName(const std::string& Name) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  // Calls of the declared members go to their script object.
  Platform::HRESULT Invoke(Platform::DISPID member, Platform::TDispatchFlags flags, Platform::TDispParams& params,
                           Platform::Variant* result, Platform::TExcepInfo* excepInfo, std::uint32_t* argErr) override;
  // Method calls and reads, arguments first to last; false for an unknown ID.
  bool InvokeMethodOrGet(Platform::DISPID DispID, Platform::Variant& VarResult,
                         std::span<const Platform::Variant> Params) override;
  // Writes of store properties; false for other IDs.
  bool InvokePropertyPut(Platform::DISPID DispID, const Platform::Variant& Value,
                         std::span<const Platform::Variant> Index) override;

  // IDispatchWrapper: the set the declared members serve.
  IInterfacePtr GetObject() override;

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;

private:
  // The store property; a missing one raises unless the optional raise
  // flag at raiseFlag is given as false, which gives nullptr.
  IPropertyPtr Property(std::span<const Platform::Variant> Params, std::size_t raiseFlag);

  const IPropertyStorePtr FStore;
  const std::string FTypeName;
  const Platform::IDispatchPtr FDeclared;
};

} // namespace Kavlo
