#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

// Raw access to a variable's slots, used between a proxy and its variable.
class KAVLO_API IVariableInternals : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{FF2C948A-CCB1-45F1-9147-F25730E312A7}");

  // The variant slot as it is.
  virtual Platform::Variant GetValue() = 0;
  // Writes the variant slot only.
  virtual void SetValue(const Platform::Variant& Value) = 0;
  // The default as a variant, and the expander; plain fields.
  virtual Platform::Variant GetDefaultVariantValue() = 0;
  virtual void SetDefaultVariantValue(const Platform::Variant& Value) = 0;
  virtual TVariableExpanderFunc GetExpander() = 0;
  virtual void SetExpander(const TVariableExpanderFunc& Value) = 0;
  // The value converted into (or read from) the slot of the variable's type.
  // Raises EVariableTypeException for a value the type cannot take.
  virtual void InternalSetValue(const Platform::Variant& Value) = 0;
  virtual Platform::Variant InternalGetValue() = 0;
};

using IVariableInternalsPtr = std::shared_ptr<IVariableInternals>;

// Fields that several run threads read and write, each access under one
// short lock of four bytes (a project holds its variables by the hundred
// thousand). No lock is taken under it.
class KAVLO_API TGuardedFields
{
protected:
  // A copy of the field, read under the lock.
  template <class T>
  T Locked(const T& field) const
  {
    std::lock_guard lock(FDataLock);
    return field;
  }

  // Writes the field under the lock.
  template <class T, class V>
  void Store(T& field, V&& value)
  {
    std::lock_guard lock(FDataLock);
    field = std::forward<V>(value);
  }

  mutable Platform::TSmallLock FDataLock;
};

// The variable itself: one value slot per type, the default as text, the
// macro and environment behaviours. The slots and the definition are
// guarded by a short lock of their own, so a variable shared by the
// namespaces of several threads is never torn. A reset expands first and
// then stores the value under the variable's monitor, so two threads
// resetting one variable take turns storing and a macro's reset never holds
// its monitor while it reads other macros. Lock order: the monitor, then
// the short lock; no other variable's lock is taken under either.
// Changes to the name, type, format, scope and the macro and environment
// flags are counted in TVariableDefinitions; so are, once the variable belongs to
// a namespace, changes to what it reads as a macro.
class KAVLO_API TCustomVariable : public TSerializableObject,
                                  public IVariableInternals,
                                  public virtual IVariable,
                                  protected TGuardedFields
{
public:
  // A variant variable of the Project scope, in no namespace.
  TCustomVariable();
  // Copies the definition and every value slot; the copy belongs to no
  // namespace and has no expander.
  explicit TCustomVariable(const TCustomVariable& variable);

  // The class's persistence description.
  static const TClassMeta& ClassMeta();

  // Attaches the variable to the project's namespace when read under one.
  void CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass) override;
  // "BasicType" of older files is "VariableType".
  std::string GetRenamedProperty(const std::string& name) override;

  // A new TVariableProxy of this variable.
  IVariablePtr Proxify();
  // Resets with a new guard, raising, through the own expander.
  // Raises as IVariable::Reset.
  void Reset();

  // The persisted form of a password's default: encrypted under the owning
  // project's algorithm.
  // SetEncryptedValue raises ECryptoError for a text that does not decrypt.
  std::string GetEncryptedValue();
  void SetEncryptedValue(const std::string& Value);
  // Which of the two forms of the default a project file stores.
  bool GetDefaultStored();
  bool GetEncryptedStored();
  // The owning namespace; nullptr when there is none.
  IVariableNameSpacePtr GetVariableNamespace();
  // The owning project's algorithm, Blowfish without one.
  TCryptoAlgorithm GetProjectCryptoAlgorithm();
  // What expanding a reference reads, under one lock: the stored text of a
  // text variable that has no format and is no macro nor read from the
  // environment, and (when foldedFullName is given) its full name folded.
  // False for any other variable, which is then read field by field.
  bool TryReadPlainText(std::string& text, std::string* foldedFullName);
  // Sets the value as SetAsString does, marked as literal: a reference
  // reads it as it is, without expanding what looks like a reference in
  // it. Any later write of the value drops the mark.
  void SetAsLiteralString(const std::string& value);
  // The mark SetAsLiteralString set.
  bool GetIsLiteralValue();

  // IVariableInternals (and IVariable below), documented there.
  Platform::Variant GetValue() override;
  void SetValue(const Platform::Variant& Value) override;
  Platform::Variant GetDefaultVariantValue() override;
  void SetDefaultVariantValue(const Platform::Variant& Value) override;
  TVariableExpanderFunc GetExpander() override;
  void SetExpander(const TVariableExpanderFunc& Value) override;
  void InternalSetValue(const Platform::Variant& Value) override;
  Platform::Variant InternalGetValue() override;

  // IVariable
  std::string GetName() override;
  void SetName(const std::string& newValue) override;
  std::string GetGroupName() override;
  void SetGroupName(const std::string& newValue) override;
  std::string GetDefaultValue() override;
  void SetDefaultValue(const std::string& newValue) override;
  TVariableScope GetVariableScope() override;
  void SetVariableScope(TVariableScope value) override;
  Platform::Variant GetAsVariant() override;
  void SetAsVariant(const Platform::Variant& newValue) override;
  bool GetMakeEnv() override;
  void SetMakeEnv(bool value) override;
  bool GetIsMacro() override;
  void SetIsMacro(bool value) override;
  bool GetIsPersistent() override;
  void SetIsPersistent(bool value) override;
  bool GetIsPassword() override;
  bool GetCanonicalizePath() override;
  void SetCanonicalizePath(bool value) override;
  void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
             bool raiseExceptions) override;
  Platform::TVarType GetVariantType() override;
  bool CanConvertToString() override;
  std::string GetComment() override;
  void SetComment(const std::string& Value) override;
  TVariableType GetVariableType() override;
  void SetVariableType(TVariableType value) override;
  std::string GetFormatString() override;
  void SetFormatString(const std::string& value) override;
  void SetNamespace(const std::string& value) override;
  std::string GetFullName() override;
  std::string GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                          const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  Platform::Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                                 const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  std::string GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  Platform::Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  std::string GetAsString() override;
  void SetAsString(const std::string& value) override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  bool GetIsProxy() override;
  std::string GetVariableTypeName() override;

private:
  // The text form; readMacro gives a macro's value, passwordCurrent picks
  // the current value (not the default) of a password.
  template <class ReadMacro>
  std::string TextForm(const ReadMacro& readMacro, bool passwordCurrent);
  // Writes the value into the environment after a set.
  void MirrorIntoEnvironment();
  // The value a reset stores, by scope and type; a macro's is its default
  // expanded, which reads other variables, so no lock is held.
  Platform::Variant ResetValue(const TVariableExpanderFunc& expander, const IVariableAntiRecursionPtr& antiRecursion,
                               bool raiseExceptions);
  // Refreshes FFoldedFullName after the name or namespace changed; called
  // under FDataLock.
  void RefoldFullName();

  // The texts few variables have, made by the first write of one of them,
  // so that the many variables of a project without them stay small.
  struct TSeldomTexts
  {
    std::string FormatString;
    std::string GroupName;
    std::string Comment;
  };
  // The text of the field, "" while there are no seldom texts; called
  // under FDataLock.
  const std::string& SeldomText(std::string TSeldomTexts::*field) const;
  // Writes the field, making the seldom texts when the value is not "".
  void StoreSeldomText(std::string TSeldomTexts::*field, const std::string& value);

  Platform::TSmallRecursiveLock FResetMonitor;

  // Members are ordered by size so that a project's many variables carry
  // no padding.
  Platform::Variant FValue;
  Platform::Variant FDefaultValue;
  std::string FStringValue;
  std::string FName;
  std::string FNameSpace;
  std::string FFoldedFullName; // FNameSpace + "." + FName, folded
  TWeakReference<IVariableNameSpace> FVariableNamespace;
  TVariableExpanderFunc FExpanderFunc;
  // Guarded by FDataLock, as the fields are.
  std::unique_ptr<TSeldomTexts> FSeldomTexts;
  std::int64_t FIntValue = 0;
  Platform::TDateTime FDateTimeValue = 0;
  double FDoubleValue = 0;
  bool FBoolValue = false;
  bool FMakeEnv = false;
  bool FIsMacro = false;
  bool FIsPersistent = false;
  bool FLiteralValue = false;
  TVariableType FVariableType = TVariableType::btVariant;
  bool FCanonicalizePath = false;
  TVariableScope FVariableScope = TVariableScope::vtProject;
};

// The concrete variable: the persistent class "variable".
class KAVLO_API TVariable : public TCustomVariable
{
public:
  // A new variable, and a copy of one (see TCustomVariable).
  TVariable() = default;
  explicit TVariable(const TCustomVariable& variable) : TCustomVariable(variable) {}

  // The class's persistence description.
  static const TClassMeta& ClassMeta();
  // Registers TVariable as the transient IVariable of the service container
  // and as the persistent class "variable", with the old names of its class
  // and property types.
  static void RegisterTypes();

  // A copy attached to no namespace.
  IVariablePtr Clone() override;
};

// Stands in a namespace for a variable of another namespace, sharing its
// value: scope, expander and namespace link are the proxy's own, everything
// else is the wrapped variable's. A macro read through the proxy expands
// its default against the namespace that holds the proxy.
class KAVLO_API TVariableProxy : public TSerializableObject,
                                 public IVariableInternals,
                                 public IVariable,
                                 protected TGuardedFields
{
public:
  // A proxy of the variable, with its scope and no expander or namespace;
  // the copy shares the wrapped variable and copies scope and expander.
  explicit TVariableProxy(const IVariablePtr& AVariable);
  TVariableProxy(const TVariableProxy& proxy);

  // A new proxy of this proxy.
  IVariablePtr Proxify();
  // The wrapped variable's reset with a new guard, raising, through the
  // proxy's expander.
  void Reset();
  // Raises when the wrapped variable gives no raw access.
  // That error is an Exception.
  IVariableInternalsPtr VariableInternals();

  // The wrapped variable's object; nullptr for a variable of another kind.
  TSerializableObject* GetImplementation() override;

  // IVariableInternals (and IVariable below), documented there. GetAsVariant()
  // of a proxy without an expander raises Exception.
  Platform::Variant GetValue() override;
  void SetValue(const Platform::Variant& Value) override;
  Platform::Variant GetDefaultVariantValue() override;
  void SetDefaultVariantValue(const Platform::Variant& Value) override;
  TVariableExpanderFunc GetExpander() override;
  void SetExpander(const TVariableExpanderFunc& Value) override;
  void InternalSetValue(const Platform::Variant& Value) override;
  Platform::Variant InternalGetValue() override;

  // IVariable
  std::string GetName() override;
  void SetName(const std::string& newValue) override;
  std::string GetGroupName() override;
  void SetGroupName(const std::string& newValue) override;
  std::string GetDefaultValue() override;
  void SetDefaultValue(const std::string& newValue) override;
  TVariableScope GetVariableScope() override;
  void SetVariableScope(TVariableScope value) override;
  Platform::Variant GetAsVariant() override;
  void SetAsVariant(const Platform::Variant& newValue) override;
  bool GetMakeEnv() override;
  void SetMakeEnv(bool value) override;
  bool GetIsMacro() override;
  void SetIsMacro(bool value) override;
  bool GetIsPersistent() override;
  void SetIsPersistent(bool value) override;
  bool GetIsPassword() override;
  bool GetCanonicalizePath() override;
  void SetCanonicalizePath(bool value) override;
  void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
             bool raiseExceptions) override;
  Platform::TVarType GetVariantType() override;
  IVariablePtr Clone() override;
  bool CanConvertToString() override;
  std::string GetComment() override;
  void SetComment(const std::string& Value) override;
  TVariableType GetVariableType() override;
  void SetVariableType(TVariableType value) override;
  std::string GetFormatString() override;
  void SetFormatString(const std::string& value) override;
  void SetNamespace(const std::string& value) override;
  std::string GetFullName() override;
  std::string GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                          const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  Platform::Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                                 const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  std::string GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  Platform::Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) override;
  std::string GetAsString() override;
  void SetAsString(const std::string& value) override;
  void SetVariableNamespace(const IVariableNameSpacePtr& value) override;
  bool GetIsProxy() override;
  std::string GetVariableTypeName() override;

private:
  TVariableExpanderFunc OwnExpander();

  const IVariablePtr FVariable;
  TVariableScope FVariableScope;
  TVariableExpanderFunc FExpanderFunc;
  TWeakReference<IVariableNameSpace> FVariableNamespace;
};

// The variable that keeps the value of this one, behind any proxies;
// nullptr for a variable of another kind.
KAVLO_API TCustomVariable* ValueKeeperOf(IVariable& variable);

class KAVLO_API TVariableFactory
{
public:
  TVariableFactory() = delete;

  // A new variable from the service container.
  // Raises Exception when InitCore has not registered the variable class.
  static IVariablePtr Create();
};

} // namespace Kavlo
