#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <tuple>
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
struct TKindOf<bool> : TPlainKind<TPropertyKind::pkBoolean>
{};
template <>
struct TKindOf<std::int32_t> : TPlainKind<TPropertyKind::pkInteger>
{};
template <>
struct TKindOf<std::uint32_t> : TPlainKind<TPropertyKind::pkInt64>
{}; // parses the whole unsigned range
template <>
struct TKindOf<std::int64_t> : TPlainKind<TPropertyKind::pkInt64>
{};
template <>
struct TKindOf<double> : TPlainKind<TPropertyKind::pkFloat>
{};
template <>
struct TKindOf<std::string> : TPlainKind<TPropertyKind::pkString>
{};
template <class I>
struct TKindOf<std::shared_ptr<I>> : TPlainKind<TPropertyKind::pkObject>
{};
template <>
struct TKindOf<Platform::Variant> : TPlainKind<TPropertyKind::pkVariant>
{};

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
  else if constexpr (std::is_same_v<V, std::uint32_t>)
    return "Cardinal";
  else if constexpr (std::is_same_v<V, std::int64_t>)
    return "Int64";
  else if constexpr (std::is_same_v<V, double>)
    return "Double";
  else if constexpr (std::is_same_v<V, Platform::Variant>)
    return "Variant";
  else
    return "string";
}

// Converts between a property's own type and its accessor's value category;
// a value already of its category passes through without a copy.
template <class R>
auto ToStored(R&& value)
{
  using V = std::remove_cvref_t<R>;
  if constexpr (std::is_enum_v<V>)
    return static_cast<std::int64_t>(value);
  else if constexpr (requires { value.Bits(); })
    return static_cast<std::int64_t>(value.Bits());
  else if constexpr (std::is_same_v<V, bool> || std::is_integral_v<V>)
    return static_cast<std::int64_t>(value);
  else if constexpr (std::is_same_v<V, double> || std::is_same_v<V, std::string> ||
                     std::is_same_v<V, Platform::Variant>)
    return V(std::forward<R>(value));
  else
    return IInterfacePtr(value);
}

template <class V, class S>
decltype(auto) FromStored(const S& stored)
{
  if constexpr (std::is_same_v<V, S>)
    return (stored);
  else if constexpr (std::is_enum_v<V>)
    return static_cast<V>(stored);
  else if constexpr (requires { V::FromBits(0); })
    return V::FromBits(static_cast<std::uint64_t>(stored));
  else if constexpr (std::is_same_v<V, bool>)
    return stored != 0;
  else if constexpr (std::is_integral_v<V>)
    return static_cast<V>(stored);
  else
    return Platform::InterfaceCast<typename V::element_type>(stored); // an object of another type raises
}

// The variant type of a method parameter of type V; 0 when it has none.
template <class V>
constexpr std::uint16_t VarTypeOf()
{
  if constexpr (std::is_same_v<V, Platform::Variant>)
    return Platform::varVariant;
  else if constexpr (std::is_same_v<V, std::string>)
    return Platform::varOleStr;
  else if constexpr (std::is_floating_point_v<V>)
    return sizeof(V) == 4 ? Platform::varSingle : Platform::varDouble;
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    return sizeof(V) == 1 ? Platform::varShortInt
      : sizeof(V) == 2    ? Platform::varSmallint
      : sizeof(V) == 4    ? Platform::varInteger
                          : Platform::varInt64;
  else if constexpr (requires { typename V::element_type; })
    return Platform::varDispatch;
  else
    return 0;
}

// The kind of value a method parameter or result of type V carries.
template <class V>
constexpr TPropertyKind ValueKindOf()
{
  if constexpr (std::is_same_v<V, std::string>)
    return TPropertyKind::pkString;
  else if constexpr (std::is_same_v<V, bool>)
    return TPropertyKind::pkBoolean;
  else if constexpr (std::is_enum_v<V>)
    return TPropertyKind::pkEnumeration;
  else if constexpr (std::is_integral_v<V>)
    return sizeof(V) <= 4 ? TPropertyKind::pkInteger : TPropertyKind::pkInt64;
  else if constexpr (std::is_floating_point_v<V>)
    return TPropertyKind::pkFloat;
  else if constexpr (requires { typename V::element_type; })
    return TPropertyKind::pkObject;
  else
    return TPropertyKind::pkVariant;
}

// The pointed-to type of an object parameter or result; nullptr for other kinds.
template <class V>
const std::type_info* ObjectTypeOf()
{
  if constexpr (requires { typename V::element_type; })
    return &typeid(typename V::element_type);
  else
    return nullptr;
}

// A method's one parameter is the script's whole argument array.
template <class... A>
constexpr bool TakesArgumentArray()
{
  if constexpr (sizeof...(A) == 1)
    return (std::is_same_v<std::remove_cvref_t<A>, std::span<Platform::Variant>> && ...);
  else
    return false;
}

// A method argument converted to the parameter's type.
template <class V>
V FromVariant(const Platform::Variant& value)
{
  if constexpr (std::is_same_v<V, Platform::Variant>)
    return value;
  else if constexpr (std::is_same_v<V, std::string>)
    return value.AsString();
  else if constexpr (std::is_same_v<V, bool>)
    return value.AsBoolean();
  else if constexpr (std::is_floating_point_v<V>)
    return static_cast<V>(value.AsDouble());
  else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>)
    return static_cast<V>(value.AsInt64());
  else
    return Platform::InterfaceCast<typename V::element_type>(value.AsInterface());
}

template <class R>
Platform::Variant ToVariant(const R& value)
{
  if constexpr (std::is_enum_v<R>)
    return Platform::Variant(static_cast<std::int32_t>(value));
  else if constexpr (requires { typename R::element_type; })
    return Platform::Variant(IInterfacePtr(value));
  else
    return Platform::Variant(value);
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

  // An event held in a field of one of the handler types of TEventHandler;
  // type names the event's type when it is not the handler type's own.
  template <class E>
  TClassBuilder& Event(std::string name, E T::*field, std::string type = {})
  {
    constexpr std::size_t index = EventHandlerIndex<E>();
    FMeta->FEvents.push_back({std::move(name),
                              [field](IInterface& object) {
                                return TEventHandler(std::in_place_index<index>, dynamic_cast<T&>(object).*field);
                              },
                              [field](IInterface& object, TEventHandler handler) {
                                dynamic_cast<T&>(object).*field = std::get<E>(std::move(handler));
                              },
                              type.empty() ? std::string(EventHandlerTypeNames[index]) : std::move(type), index});
    return *this;
  }

  // Replaces the parameterless constructor, for a class that must finish
  // its set-up once it is owned.
  TClassBuilder& Factory(TClassMeta::TFactory factory)
  {
    FMeta->FFactory = std::move(factory);
    return *this;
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
    AddProperty(std::move(name), Detail::Kind, ClassMetaDetail::TypeNameOf<V>(), Detail::Enum(), std::move(accessor));
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
      Last().MinValue = std::numeric_limits<V>::min();
      Last().MaxValue = std::numeric_limits<V>::max();
    }
    constexpr TPropertyKind kind = Detail::Kind;
    if constexpr (kind != TPropertyKind::pkObject && kind != TPropertyKind::pkVariant) {
      Last().ReadScriptValue = [getter](IInterface& instance, Platform::Variant& result) {
        StorePlainScriptValue<kind>(result, ClassMetaDetail::ToStored(std::invoke(getter, Self(instance))));
      };
    }
    return *this;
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
    Last().ReadScriptValue = nullptr; // dates take the general read
    Last().TypeName = "TDateTime";
    return *this;
  }

  // A string list the object owns; scripts and readers change its content,
  // or, with a setter, hand the setter a whole new content.
  template <class G, class S = std::nullptr_t>
  TClassBuilder& StringList(std::string name, G getter, S setter = nullptr)
  {
    TStringListAccessor accessor;
    accessor.Get = [getter](IInterface& instance) -> Platform::TStringList& {
      return std::invoke(getter, Self(instance));
    };
    if constexpr (!std::is_same_v<S, std::nullptr_t>)
      accessor.Set = [setter](IInterface& instance, const Platform::TStringList& lines) {
        std::invoke(setter, Self(instance), lines);
      };
    return AddProperty(std::move(name), TPropertyKind::pkStringList, "TStrings", nullptr, std::move(accessor));
  }

  // A method scripts may call, with its arguments first to last.
  template <class R, class... A>
  TClassBuilder& Method(std::string name, R (T::*method)(A...))
  {
    return AddMethod(std::move(name), method);
  }
  template <class R, class... A>
  TClassBuilder& Method(std::string name, R (T::*method)(A...) const)
  {
    return AddMethod(std::move(name), method);
  }

  // A constructor scripts may call on the class: it makes a new instance
  // through the class's factory.
  TClassBuilder& Constructor(std::string name)
  {
    TMethodMeta& meta = FMeta->FMethods.emplace_back();
    meta.Name = std::move(name);
    meta.Kind = TMethodKind::mkConstructor;
    meta.ResultVarType = Platform::varDispatch;
    meta.ResultKind = TPropertyKind::pkObject;
    meta.ResultObjectType = FMeta->FType;
    meta.Invoke = [owner = FMeta.get()](IInterface*, std::span<Platform::Variant> arguments) {
      if (!arguments.empty())
        throw Exception("A constructor takes no arguments, got " + std::to_string(arguments.size()));
      return Platform::Variant(owner->Create());
    };
    return *this;
  }

  // A static function scripts may call on the class.
  template <class R, class... A>
  TClassBuilder& ClassMethod(std::string name, R (*function)(A...))
  {
    TMethodMeta& meta = AddMethodMeta<R, A...>(std::move(name));
    meta.Kind = std::is_void_v<R> ? TMethodKind::mkClassProcedure : TMethodKind::mkClassFunction;
    meta.Invoke = [function](IInterface*, std::span<Platform::Variant> arguments) {
      return CallWith<R, A...>(
        [function](auto&&... values) { return function(std::forward<decltype(values)>(values)...); }, arguments);
    };
    return *this;
  }

  // Attributes of the method declared last.
  TClassBuilder& ParamNames(std::initializer_list<std::string> names)
  {
    std::vector<TParameterMeta>& parameters = FMeta->FMethods.back().Parameters;
    std::size_t index = 0;
    for (const std::string& name : names)
      if (index < parameters.size())
        parameters[index++].Name = name;
    return *this;
  }
  // Describers of the class also list the method overloadName under alias.
  TClassBuilder& DotNetAddOverload(std::string overloadName, std::string alias)
  {
    FMeta->FMethods.back().DotNetOverload = TOverloadAlias{std::move(overloadName), std::move(alias)};
    return *this;
  }
  TClassBuilder& MethodVisibility(TMemberVisibility visibility)
  {
    FMeta->FMethods.back().Visibility = visibility;
    return *this;
  }
  TClassBuilder& MethodAlias(std::string alias)
  {
    FMeta->FMethods.back().Alias = std::move(alias);
    return *this;
  }
  TClassBuilder& Hide()
  {
    FMeta->FMethods.back().Hidden = true;
    return *this;
  }

  // Attributes of the property declared last.
  TClassBuilder& Default(std::int64_t value)
  {
    Last().Default = value;
    return *this;
  }
  template <class E>
  requires std::is_enum_v<E> TClassBuilder& Default(E value) { return Default(static_cast<std::int64_t>(value)); }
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
  // Encrypted under a key that is a setting, read whenever the value is
  // stored or read back.
  TClassBuilder& EncryptedWithSetting(std::function<std::string()> keySetting)
  {
    Last().EncryptionKey = std::string();
    Last().EncryptionKeySetting = std::move(keySetting);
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
  // A named string type that editors treat apart, such as script text.
  TClassBuilder& TypeName(std::string typeName)
  {
    Last().TypeName = std::move(typeName);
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

  // Hands the metadata to the registry, which keeps it for the process;
  // raises Exception when the class or its name is declared already. The
  // declaring calls above never raise.
  const TClassMeta& Register() { return TClassMetaRegistry::Add(std::move(FMeta)); }

private:
  // Stores a plain property's value as scripts see it; ordinals in place,
  // without a variant in between.
  template <TPropertyKind Kind, class Stored>
  static void StorePlainScriptValue(Platform::Variant& result, Stored value)
  {
    if constexpr (Kind == TPropertyKind::pkBoolean)
      result.SetBoolean(value != 0);
    else if constexpr (Kind == TPropertyKind::pkInt64)
      result.SetOrdinal(Platform::varInt64, value);
    else if constexpr (std::is_same_v<Stored, std::int64_t>)
      result.SetOrdinal(Platform::varInteger, static_cast<std::int32_t>(value));
    else
      result = Platform::Variant(std::move(value));
  }

  // A declared class is never a virtual base, so the remembered casts hold
  // even for an object still being made.
  static T& Self(IInterface& instance)
  {
    if (typeid(instance) == typeid(T)) // the object is a T itself: nothing to search
      return *static_cast<T*>(const_cast<void*>(dynamic_cast<const void*>(&instance)));
    if (T* self = Platform::CompleteObjectCast<T>(&instance))
      return *self;
    throw std::bad_cast();
  }

  // A parameter's converted value as the call passes it: moved into a
  // by-value parameter, bound to a reference one.
  template <class A, class V>
  static decltype(auto) Pass(V& value)
  {
    if constexpr (std::is_lvalue_reference_v<A>)
      return (value);
    else
      return std::move(value);
  }

  // Calls with the arguments converted to the parameters' types and writes
  // the values of by-reference parameters back into the arguments.
  template <class R, class... A, class F>
  static Platform::Variant CallWith(F&& call, std::span<Platform::Variant> arguments)
  {
    if constexpr (ClassMetaDetail::TakesArgumentArray<A...>()) {
      if constexpr (std::is_void_v<R>)
        return call(arguments), Platform::Variant();
      else
        return Platform::Variant(call(arguments));
    } else {
      if (arguments.size() != sizeof...(A))
        throw Exception("Method expects " + std::to_string(sizeof...(A)) + " arguments, got " +
                        std::to_string(arguments.size()));
      return [&]<std::size_t... I>(std::index_sequence<I...>)
      {
        std::tuple<std::remove_cvref_t<A>...> values{
          ClassMetaDetail::FromVariant<std::remove_cvref_t<A>>(arguments[I])...};
        Platform::Variant result;
        if constexpr (std::is_void_v<R>)
          call(Pass<A>(std::get<I>(values))...);
        else
          result = ClassMetaDetail::ToVariant(call(Pass<A>(std::get<I>(values))...));
        (
          [&] {
            if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
              arguments[I] = ClassMetaDetail::ToVariant(std::get<I>(values));
          }(),
          ...);
        return result;
      }
      (std::index_sequence_for<A...>{});
    }
  }

  template <class R, class... A>
  TMethodMeta& AddMethodMeta(std::string name)
  {
    TMethodMeta& meta = FMeta->FMethods.emplace_back();
    meta.Name = std::move(name);
    meta.Kind = std::is_void_v<R> ? TMethodKind::mkProcedure : TMethodKind::mkFunction;
    meta.TakesArgumentArray = ClassMetaDetail::TakesArgumentArray<A...>();
    if (meta.TakesArgumentArray) {
      meta.Parameters.push_back({"Params", Platform::varDispatch, TPropertyKind::pkVariant, nullptr, true});
    } else {
      (
        [&] {
          using V = std::remove_cvref_t<A>;
          constexpr std::uint16_t varType = ClassMetaDetail::VarTypeOf<V>();
          if (varType != 0)
            meta.Parameters.push_back({"", varType, ClassMetaDetail::ValueKindOf<V>(),
                                       ClassMetaDetail::ObjectTypeOf<V>(),
                                       std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>});
        }(),
        ...);
    }
    if constexpr (!std::is_void_v<R>) {
      using V = std::remove_cvref_t<R>;
      meta.ResultVarType = ClassMetaDetail::VarTypeOf<V>();
      meta.ResultKind = ClassMetaDetail::ValueKindOf<V>();
      meta.ResultObjectType = ClassMetaDetail::ObjectTypeOf<V>();
    }
    return meta;
  }

  template <class R, class... A, class M>
  TClassBuilder& AddMethodOf(std::string name, M method)
  {
    TMethodMeta& meta = AddMethodMeta<R, A...>(std::move(name));
    meta.Invoke = [method](IInterface* instance, std::span<Platform::Variant> arguments) {
      if (!instance)
        throw Exception("The method needs an instance of its class");
      T& self = Self(*instance);
      return CallWith<R, A...>(
        [&](auto&&... values) { return (self.*method)(std::forward<decltype(values)>(values)...); }, arguments);
    };
    return *this;
  }

  template <class R, class... A>
  TClassBuilder& AddMethod(std::string name, R (T::*method)(A...))
  {
    return AddMethodOf<R, A...>(std::move(name), method);
  }
  template <class R, class... A>
  TClassBuilder& AddMethod(std::string name, R (T::*method)(A...) const)
  {
    return AddMethodOf<R, A...>(std::move(name), method);
  }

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
