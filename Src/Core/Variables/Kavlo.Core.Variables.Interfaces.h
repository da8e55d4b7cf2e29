#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

enum class TCryptoAlgorithm;
class IMessageChannel;
using IMessageChannelPtr = std::shared_ptr<IMessageChannel>;

class IVariable;
class IVariableNameSpace;
class IVariableAntiRecursion;
using IVariablePtr = std::shared_ptr<IVariable>;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;
using IVariableAntiRecursionPtr = std::shared_ptr<IVariableAntiRecursion>;
using TVariableList = std::vector<IVariablePtr>;

// Expands the references inside value and returns the result; with
// useDefaults every referenced variable gives its default value instead of
// its current one. Variables never expand anything themselves: the
// namespace that holds a variable installs its expansion here.
using TVariableExpanderFunc = std::function<std::string(
  bool useDefaults, const IVariableNameSpacePtr& variableNameSpace, const IVariableAntiRecursionPtr& antiRecursion,
  const std::string& value, bool raiseExceptions)>;

// The stack of variables being expanded, handed through one whole
// expansion so that no variable expands itself.
class KAVLO_API IVariableAntiRecursion : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{24810E90-97E6-47AB-982C-19846B087873}");

  // False when the key is already on the stack.
  virtual bool TryPushVariable(const std::string& AVariable) = 0;
  // False, leaving the stack alone, when the key is not on top.
  virtual bool TryPopVariable(const std::string& AVariable) = 0;
};

// A named, typed value with a default, a scope and a few flags.
class KAVLO_API IVariable : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{18417AFA-4066-41BA-A71C-F51F8429E329}");

  // Plain properties; they never raise.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& newValue) = 0;
  virtual std::string GetGroupName() = 0;
  virtual void SetGroupName(const std::string& newValue) = 0;
  virtual std::string GetDefaultValue() = 0;
  virtual void SetDefaultValue(const std::string& newValue) = 0;
  virtual TVariableScope GetVariableScope() = 0;
  virtual void SetVariableScope(TVariableScope value) = 0;
  // The value; a macro is evaluated from its default first and raises as
  // Reset does. SetAsVariant does nothing for a macro and raises
  // EVariableTypeException for a value the type cannot take, EVariableException
  // when the value mirrored into the environment is refused.
  virtual Platform::Variant GetAsVariant() = 0;
  virtual void SetAsVariant(const Platform::Variant& newValue) = 0;
  // The value is mirrored into the process environment.
  virtual bool GetMakeEnv() = 0;
  virtual void SetMakeEnv(bool value) = 0;
  // The value is evaluated again from the default on every read.
  virtual bool GetIsMacro() = 0;
  virtual void SetIsMacro(bool value) = 0;
  // The value is kept in the project-information side file between runs.
  virtual bool GetIsPersistent() = 0;
  virtual void SetIsPersistent(bool value) = 0;
  // The type is btPassword.
  virtual bool GetIsPassword() = 0;
  // Text values are stored as compressed paths.
  virtual bool GetCanonicalizePath() = 0;
  virtual void SetCanonicalizePath(bool value) = 0;
  // The value from the expanded default.
  // Raises Exception when the reset comes back to this variable, and
  // EVariableResetException with the reason when the expansion or the value
  // fails (with raiseExceptions, or for a value the type cannot take).
  virtual void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
                     bool raiseExceptions) = 0;
  // The type code of the variant slot.
  virtual Platform::TVarType GetVariantType() = 0;
  // An independent copy, attached to no namespace.
  virtual IVariablePtr Clone() = 0;
  // The value has a text form.
  virtual bool CanConvertToString() = 0;
  // Plain properties; they never raise.
  virtual std::string GetComment() = 0;
  virtual void SetComment(const std::string& Value) = 0;
  virtual TVariableType GetVariableType() = 0;
  virtual void SetVariableType(TVariableType value) = 0;
  virtual std::string GetFormatString() = 0;
  virtual void SetFormatString(const std::string& value) = 0;
  // The name of the owning namespace, used by the full name.
  virtual void SetNamespace(const std::string& value) = 0;
  // Namespace name, ".", name.
  virtual std::string GetFullName() = 0;
  // The value as text: a mirrored variable's from the process environment,
  // a macro's evaluated (raising as GetAsVariant does). The forms without
  // an expander use the variable's own.
  virtual std::string GetAsString(const TVariableExpanderFunc& variableExpanderFunc,
                                  const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) = 0;
  virtual Platform::Variant GetAsVariant(const TVariableExpanderFunc& variableExpanderFunc,
                                         const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) = 0;
  virtual std::string GetAsString(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) = 0;
  virtual Platform::Variant GetAsVariant(const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions) = 0;
  virtual std::string GetAsString() = 0;
  // As SetAsVariant.
  virtual void SetAsString(const std::string& value) = 0;
  // Attaches to (or, with nullptr, detaches from) the owning namespace.
  virtual void SetVariableNamespace(const IVariableNameSpacePtr& value) = 0;
  // The expansion Reset and macro reads use when given none.
  virtual void SetExpander(const TVariableExpanderFunc& value) = 0;
  // The variable stands in for a variable of another namespace.
  virtual bool GetIsProxy() = 0;
  // The type's name as shown to users.
  virtual std::string GetVariableTypeName() = 0;
};

// A named, scoped table of variables with a weak link to the enclosing
// namespace. Names compare without regard to case. Every operation takes
// the namespace's lock for its own table; an operation that goes through
// the chain keeps this lock while the outer namespaces take theirs one at a
// time (always inner before outer), and change records are posted after
// the lock is released.
class KAVLO_API IVariableNameSpace : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9E18C857-2B6C-4693-9414-E255D3FC813A}");

  // A GUID text made with the namespace.
  virtual std::string GetID() = 0;
  // Where changes of the variables are posted.
  virtual void SetMessageChannel(const IMessageChannelPtr& AMessageChannel) = 0;
  // The own channel, else the parent's.
  virtual IMessageChannelPtr GetMessageChannel() = 0;
  // The number of own variables.
  virtual int GetCount() = 0;
  // btVariant when the name does not resolve.
  virtual TVariableType GetVariableType(const std::string& variableName) = 0;
  // Plain properties; they never raise.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
  virtual TVariableScope GetNameSpaceScope() = 0;
  virtual void SetNameSpaceScope(TVariableScope value) = 0;
  // nullptr when unset or gone.
  virtual IVariableNameSpacePtr GetParentNamespace() = 0;
  // Refuses a parent that would close a circle of namespaces.
  // Raises Exception for itself, EVariableException for one whose chain holds
  // this namespace.
  virtual void SetParentNamespace(const IVariableNameSpacePtr& value) = 0;
  // The outermost namespace of the chain.
  virtual IVariableNameSpacePtr GetRootVariableNamespace() = 0;
  // The distinct group names of the own variables.
  virtual void GetVariableGroupNames(Platform::TStringList& AList) = 0;
  // The next outer variable of the same name beyond the innermost namespace
  // that defines it.
  virtual bool TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overriddenVariable) = 0;
  // Through the chain, or in the namespace of that name; false when none
  // defines it.
  virtual bool TryResolveVariable(const std::string& name, IVariablePtr& value) = 0;
  virtual bool TryResolveVariable(const std::string& namespaceName, const std::string& name, IVariablePtr& value) = 0;
  // Through the chain; nullptr when no namespace defines the name.
  virtual IVariablePtr ResolveVariable(const std::string& name) = 0;
  virtual IVariablePtr ResolveVariable(const std::string& namespaceName, const std::string& name) = 0;
  virtual IVariablePtr ResolveVariable(TVariableScope scope, const std::string& name) = 0;
  // The namespace of the chain with that name or scope; nullptr when none.
  virtual IVariableNameSpacePtr ResolveNamespace(const std::string& name) = 0;
  virtual IVariableNameSpacePtr ResolveNamespace(TVariableScope scope) = 0;
  virtual bool TryResolveNamespace(const std::string& name, IVariableNameSpacePtr& nameSpace) = 0;
  // The own table only.
  virtual IVariablePtr GetVariable(const std::string& name) = 0;
  virtual bool ContainsVariable(const std::string& name) = 0;
  // Anywhere in the chain.
  virtual bool IsVariableDefined(const std::string& name) = 0;
  // Defined in an outer namespace too.
  virtual bool IsVariableOverriding(const std::string& name) = 0;
  // An own variable that a namespace from rootNS up to this one defines too;
  // raises Exception for a nullptr rootNS.
  virtual bool IsVariableOverridden(const IVariableNameSpacePtr& rootNS, const std::string& name) = 0;
  // Does nothing for a name the own table does not hold.
  virtual void RemoveVariable(const std::string& variableName) = 0;
  // Through the chain; "" for a name none defines or a value that is empty.
  // Raises as IVariable::GetAsVariant.
  virtual Platform::Variant GetVariableValue(const std::string& variableName) = 0;
  // Through the chain, posting the change; does nothing for a name none
  // defines. Raises as IVariable::SetAsVariant.
  virtual void SetVariableValue(const std::string& variableName, const Platform::Variant& Value) = 0;
  // Appends the value's text, after separator when there was a value; does
  // nothing for a name none defines. Raises as SetVariableValue.
  virtual void AppendToVariable(const std::string& variableName, const std::string& separator,
                                const Platform::Variant& value) = 0;
  // False for a name none defines.
  virtual bool CanConvertToString(const std::string& variableName) = 0;
  // A namespace of independent copies of the own variables, for a worker thread.
  virtual IVariableNameSpacePtr ThreadSafeClone() = 0;
  // A namespace holding the same variable objects.
  virtual IVariableNameSpacePtr Copy() = 0;
  // This namespace's variables, then each outer namespace's whose scope is
  // in scopeFilter (every one when it is empty), a name once.
  virtual TVariableList AllVariables(TVariableScopes scopeFilter) = 0;
  // The own variables sorted by name.
  virtual TVariableList Variables() = 0;
  // A new variable of the namespace's scope, replacing one of the same name.
  virtual IVariablePtr AddVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                                   const std::string& AFormatString, const std::string& ADefaultValue, bool makeEnv,
                                   bool isMacro, bool isPersistent, const std::string& XMLID,
                                   const std::string& Comment) = 0;
  // Adds, replacing a variable of the same name.
  // Raises Exception for nullptr.
  virtual void AddVariable(const IVariablePtr& AVariable) = 0;
  // Puts a proxy of the variable into the namespace of AOverrideScope;
  // returns the variable of that name it took out, or nullptr.
  // Raises Exception when no namespace of that scope is in the chain.
  virtual IVariablePtr InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope) = 0;
  // Takes the proxies out of the own table.
  virtual void RemoveProxies() = 0;
  // A variable of the System scope with its default as value, added to the
  // chain's Application namespace; raises Exception when there is none, and
  // EVariableTypeException for a default the type cannot take.
  virtual void AddSystemVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                                 const std::string& ADefaultValue, const std::string& AComment) = 0;
  virtual void AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                                 const std::string& AComment) = 0;
  // The namespace's lock; re-entrant on one thread.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // Removes every own variable.
  virtual void Clear() = 0;
  // Every variable of the chain (or of this namespace only) outside the
  // scopes of scopeFilter and the System scope back to its expanded default,
  // in dependency order. Raises EZBVariableRecursionException for defaults
  // that refer to each other in a circle, and what IVariable::Reset raises.
  virtual void ResetVariables(const TVariableExpanderFunc& expandExpressionFunc,
                              const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                              TVariableScopes scopeFilter, bool thisNameSpaceOnly) = 0;
  // The same, leaving the proxies alone.
  virtual void ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                                      const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                                      TVariableScopes scopeFilter, bool thisNameSpaceOnly) = 0;
  // The own project, else the parent's.
  virtual IInterfacePtr GetProject() = 0;
  virtual void SetProject(const IInterfacePtr& project) = 0;
  // Takes the name, scope, channel and variables of value; the variables
  // themselves move under this namespace.
  virtual void Assign(const IVariableNameSpacePtr& value) = 0;
};

// Holds a namespace's lock for a scope.
class KAVLO_API TNamespaceLock
{
public:
  explicit TNamespaceLock(const IVariableNameSpacePtr& nameSpace) : FNameSpace(nameSpace) { FNameSpace->Lock(); }
  ~TNamespaceLock() { FNameSpace->Unlock(); }
  TNamespaceLock(const TNamespaceLock&) = delete;
  TNamespaceLock& operator=(const TNamespaceLock&) = delete;

private:
  const IVariableNameSpacePtr FNameSpace;
};

// Implemented by an object that owns a local namespace, to link it to the
// right parent again when asked.
class KAVLO_API IOwnsVariableNamespace : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{EE42C1D1-C51F-47BC-87D6-A2C4C097E9F1}");

  virtual void UpdateNamespaceParent() = 0;
};

// What variables need of the project that owns their namespace: its
// namespace (to attach variables streamed in under it) and the algorithm
// its encrypted values are stored under. The project implements it.
class KAVLO_API IVariableProject : public virtual IInterface
{
public:
  virtual IVariableNameSpacePtr GetVariables() = 0;
  virtual TCryptoAlgorithm GetCryptoAlgorithm() = 0;
};

// Expands a default value; offered to module packages and hosts, which
// implement it.
class KAVLO_API IVariableExpandExpressionDefault : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1BDAE9FD-F6B3-46C3-AA5C-0D4D1F653041}");

  virtual std::string ExpandExpressionForDefaultValue(const std::string& value) = 0;
};

// The process-wide master copies of the Environment and Application
// namespaces.
class KAVLO_API IGlobalVariableNameSpaceManager : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D04B0114-EA3B-4A78-89BC-1CF9028747B7}");

  // The masters of the Application and Environment namespaces.
  virtual IVariableNameSpacePtr GetSystemVariableNamespace() = 0;
  virtual IVariableNameSpacePtr GetEnvironmentVariableNamespace() = 0;
  // Refill the namespace with clones of a master's variables.
  virtual void ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  // The manager's own lock, for callers that need several steps on the
  // masters to be atomic; the manager never takes it itself.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

using IGlobalVariableNameSpaceManagerPtr = std::shared_ptr<IGlobalVariableNameSpaceManager>;

// A variable's reset failed; carries the variable's name.
class KAVLO_API EVariableResetException : public Exception
{
public:
  EVariableResetException(std::string varName, std::string Msg)
    : Exception(std::move(Msg)), FVariableName(std::move(varName))
  {}
  const std::string& VariableName() const { return FVariableName; }

private:
  std::string FVariableName;
};

} // namespace Kavlo
