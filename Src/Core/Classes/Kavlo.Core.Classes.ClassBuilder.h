#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace Kavlo {

namespace ClassMetaDetail {

template <TPropertyKind K>
struct TPlainKind
{
  static constexpr TPropertyKind Kind = K;
  static const TEnumMeta* Enum() { return nullptr; }
};

template <class V>
struct TKindOf;

template <class V>
  requires std::is_enum_v<V>
struct TKindOf<V>
{
  static constexpr TPropertyKind Kind = TPropertyKind::pkEnumeration;
  static const TEnumMeta* Enum() { return &EnumMetaOf<V>(); }
};

template <class E>
struct TKindOf<Platform::TSet<E>>
{
  static constexpr TPropertyKind Kind = TPropertyKind::pkSet;
  static const TEnumMeta* Enum() { return &EnumMetaOf<E>(); }
};

template <>
struct TKindOf<bool> : TPlainKind<TPropertyKind::pkBoolean> {};
template <>
struct TKindOf<std::int32_t> : TPlainKind<TPropertyKind::pkInteger> {};
template <>
struct TKindOf<std::int64_t> : TPlainKind<TPropertyKind::pkInt64> {};
template <>
struct TKindOf<double> : TPlainKind<TPropertyKind::pkFloat> {};
template <>
struct TKindOf<std::string> : TPlainKind<TPropertyKind::pkString> {};
template <class I>
struct TKindOf<std::shared_ptr<I>> : TPlainKind<TPropertyKind::pkObject> {};

// The type name a property of this kind reports; enumerations, sets and
// objects report their own type's name.
template <class V>
std::string TypeNameOf()
{
  if constexpr (requires { typename V::element_type; })
    return Platform::TypeShortName<typename V::element_type>();
  else if constexpr (TKindOf<V>::Kind == TPropertyKind::pkEnumeration || TKindOf<V>::Kind == TPropertyKind::pkSet)
    return TKindOf<V>::Enum()->Name;
  else if constexpr (std::is_same_v<V, bool>)
    return "Boolean";
  else if constexpr (std::is_same_v<V, std::int32_t>)
    return "Integer";
  else if constexpr (std::is_same_v<V, std::int64_t>)
    return "Int64";
  else if constexpr (std::is_same_v<V, double>)
    return "Double";
  else
    return "string";
}

// Converts between a property's own type and its accessor's value category.
template <class V>
auto ToStored(const V& value)
{
  if constexpr (std::is_enum_v<V>)
    return static_cast<std::int64_t>(value);
  else if constexpr (requires { value.Bits(); })
    return static_cast<std::int64_t>(value.Bits());
  else if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V>)
    return static_cast<std::int64_t>(value);
  else if constexpr (std::is_same_v<V, double>)
    return value;
  else if constexpr (std::is_same_v<V, std::string>)
    return value;
  else
    return IInterfacePtr(value);
}

template <class V, class S>
V FromStored(const S& stored)
{
  if constexpr (std::is_enum_v<V>)
    return static_cast<V>(stored);
  else if constexpr (requires { V::FromBits(0); })
    return V::FromBits(static_cast<std::uint64_t>(stored));
  else if constexpr (std::is_same_v<V, bool>)
    return stored != 0;
  else if constexpr (std::is_integral_v<V>)
    return static_cast<V>(stored);
  else if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string>)
    return stored;
  else
    return std::dynamic_pointer_cast<typename V::element_type>(stored);
}

template <class V>
using TStoredType = decltype(ToStored(std::declval<const V&>()));

} // namespace ClassMetaDetail

// Declares a class's metadata once, next to the class:
//
//   const TClassMeta& TFoo::ClassMeta()
//   {
//     static const TClassMeta& meta = TClassBuilder<TFoo>("TFoo", &TSerializableObject::ClassMeta())
//       .SerializeAs("foo")
//       .Property("Name", &TFoo::GetName, &TFoo::SetName)
//       .Property("Count", &TFoo::GetCount, &TFoo::SetCount).Default(0)
//       .Register();
//     return meta;
//   }
template <class T>
class TClassBuilder
{
public:
  TClassBuilder(std::string name, const TClassMeta* parent) : FMeta(std::make_unique<TClassMeta>())
  {
    FMeta->FName = std::move(name);
    FMeta->FParent = parent;
    FMeta->FType = &typeid(T);
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      FMeta->FFactory = [] { return IInterfacePtr(std::make_shared<T>()); };
  }

  // Class attributes.
  TClassBuilder& SerializeAs(std::string name)
  {
    FMeta->FAttributes.SerializeAs = std::move(name);
    return *this;
  }
  TClassBuilder& SerializeAsAlias(std::string oldName)
  {
    FMeta->FAttributes.SerializeAsAliases.push_back(std::move(oldName));
    return *this;
  }
  TClassBuilder& SerializeClassAlias(std::string oldClassName)
  {
    FMeta->FAttributes.SerializeClassAlias = std::move(oldClassName);
    return *this;
  }
  TClassBuilder& ExposeMethods(TExposeRule rule)
  {
    FMeta->FAttributes.ExposeMethods = std::move(rule);
    return *this;
  }
  TClassBuilder& ExposeProperties(TExposeRule rule)
  {
    FMeta->FAttributes.ExposeProperties = std::move(rule);
    return *this;
  }

  // A property read and written through member functions; a null setter
  // makes it read-only.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& Property(std::string name, G getter, S setter = nullptr)
  {
    using V = std::remove_cvref_t<std::invoke_result_t<G, T&>>;
    using Detail = ClassMetaDetail::TKindOf<V>;
    using Stored = ClassMetaDetail::TStoredType<V>;
    TPropertyAccessor<Stored> accessor;
    accessor.Get = [getter](IInterface& instance) {
      return ClassMetaDetail::ToStored(std::invoke(getter, Self(instance)));
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>) {
      accessor.Set = [setter](IInterface& instance, const Stored& value) {
        std::invoke(setter, Self(instance), ClassMetaDetail::FromStored<V>(value));
      };
    }
    return AddProperty(std::move(name), Detail::Kind, ClassMetaDetail::TypeNameOf<V>(), Detail::Enum(),
                       std::move(accessor));
  }

  // A property read and written straight from a field.
  template <class V>
  TClassBuilder& Field(std::string name, V T::*field)
  {
    return Property(
        std::move(name), [field](T& self) -> const V& { return self.*field; },
        [field](T& self, const V& value) { self.*field = value; });
  }

  // A date-time property (a double counting days since 1899-12-30).
  template <class G, class S = std::nullptr_t>
  TClassBuilder& DateTime(std::string name, G getter, S setter = nullptr)
  {
    Property(std::move(name), getter, setter);
    Last().Kind = TPropertyKind::pkDateTime;
    Last().TypeName = "TDateTime";
    return *this;
  }

  // A string list the object owns; scripts and readers change its content.
  template <class G>
  TClassBuilder& StringList(std::string name, G getter)
  {
    TStringListAccessor accessor;
    accessor.Get = [getter](IInterface& instance) -> Platform::TStringList& {
      return std::invoke(getter, Self(instance));
    };
    return AddProperty(std::move(name), TPropertyKind::pkStringList, "TStrings", nullptr, std::move(accessor));
  }

  // Attributes of the property declared last.
  TClassBuilder& Default(std::int64_t value)
  {
    Last().Default = value;
    return *this;
  }
  template <class E>
    requires std::is_enum_v<E>
  TClassBuilder& Default(E value)
  {
    return Default(static_cast<std::int64_t>(value));
  }
  TClassBuilder& Stored(bool (T::*isStored)())
  {
    Last().Stored = [isStored](IInterface& instance) { return (Self(instance).*isStored)(); };
    return *this;
  }
  TClassBuilder& NotStored()
  {
    Last().Stored = [](IInterface&) { return false; };
    return *this;
  }
  TClassBuilder& Encrypted(std::string key = {})
  {
    Last().EncryptionKey = std::move(key);
    return *this;
  }
  TClassBuilder& SerializeIfForced()
  {
    Last().SerializeIfForced = true;
    return *this;
  }
  TClassBuilder& NoSerialize()
  {
    Last().NoSerialize = true;
    return *this;
  }
  TClassBuilder& Visibility(TMemberVisibility visibility)
  {
    Last().Visibility = visibility;
    return *this;
  }
  TClassBuilder& Alias(std::string alias)
  {
    Last().Alias = std::move(alias);
    return *this;
  }
  TClassBuilder& ExposeAs(std::string alias = {})
  {
    Last().ExposeAlias = std::move(alias);
    return *this;
  }

  // Hands the metadata to the registry, which keeps it for the process.
  const TClassMeta& Register() { return TClassMetaRegistry::Add(std::move(FMeta)); }

private:
  static T& Self(IInterface& instance) { return dynamic_cast<T&>(instance); }

  TPropertyMeta& Last() { return FMeta->FProperties.back(); }

  TClassBuilder& AddProperty(std::string name, TPropertyKind kind, std::string typeName, const TEnumMeta* enumType,
                             TAnyAccessor accessor)
  {
    TPropertyMeta& property = FMeta->FProperties.emplace_back();
    property.Name = std::move(name);
    property.Kind = kind;
    property.EnumType = enumType;
    property.TypeName = std::move(typeName);
    property.Accessor = std::move(accessor);
    return *this;
  }

  std::unique_ptr<TClassMeta> FMeta;
};

} // namespace Kavlo
