#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Core/Variables/Kavlo.Core.Variables.MacroReaders.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

class TVariableTable;

// A named, scoped table of variables chained to an outer namespace.
//
// Locks: the table lock (Lock/Unlock, re-entrant) guards the variables and
// is held by every table operation (the filing of the macros by what they
// read goes with the table); an operation that resolves through the
// chain keeps it while each outer namespace takes its own in turn, so locks
// are always taken inner before outer. A variable's reset (like a macro's
// read) expands through the namespaces, taking their table locks, so no
// table lock is held while a variable is reset or a macro read. A short leaf lock guards the name, scope and links.
// Change records are posted after every lock is released. Changes to the variables, the name and the outer link are
// counted in TVariableDefinitions.
class KAVLO_API TVariableNamespace : public TSerializableObject, public virtual IVariableNameSpace
{
public:
  // An empty namespace without parent, with a new GUID as its ID.
  TVariableNamespace();
  ~TVariableNamespace() override;

  // The class's persistence description.
  static const TClassMeta& ClassMeta();
  // Registers TVariableNamespace as the transient IVariableNameSpace of the
  // service container and as the persistent class "variables".
  static void RegisterTypes();

  // The expansion every namespace hands to its variables: called with the
  // namespace to resolve in. The reference language installs it; until
  // then expanding raises.
  static void SetExpressionExpander(TVariableExpanderFunc expander);

  // The namespace as this class, or nullptr for one of another class; one
  // of exactly this class is told without walking the class hierarchy.
  static TVariableNamespace* Of(IVariableNameSpace* nameSpace);

  // This namespace's expansion, as installed into its variables.
  TVariableExpanderFunc ExpandExpressionFunc();
  // The variables of Variables in no particular order, for a reader the
  // order does not concern: listed without sorting their names.
  TVariableList UnorderedVariables();
  // The password variables of this namespace, in no particular order.
  TVariableList Passwords();
  // Dollar references "$(NAME)" become percent references "%NAME%"; "$$("
  // stays a literal "$(". An unterminated reference raises with raiseOnError.
  // It raises EVariableException naming the text after the "$(".
  static void FixDollarReferences(std::string& text, bool raiseOnError);
  // The texts between percent signs ("%%" is no reference).
  static void BuildVariableDependancyList(const std::string& text, Platform::TStringList& list);
  // Reports on the channel the current value of every macro this namespace
  // sees that reads the variable of the name, directly or through other
  // macros; inner namespaces first, each by name.
  void ResetDependantMacros(const std::string& name);

  // ISerializable
  // The variables are its children.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // IVariableNameSpace, documented there.
  std::string GetID() override;
  void SetMessageChannel(const IMessageChannelPtr& AMessageChannel) override;
  IMessageChannelPtr GetMessageChannel() override;
  int GetCount() override;
  TVariableType GetVariableType(const std::string& variableName) override;
  std::string GetName() override;
  void SetName(const std::string& value) override;
  TVariableScope GetNameSpaceScope() override;
  void SetNameSpaceScope(TVariableScope value) override;
  IVariableNameSpacePtr GetParentNamespace() override;
  void SetParentNamespace(const IVariableNameSpacePtr& value) override;
  IVariableNameSpacePtr GetRootVariableNamespace() override;
  void GetVariableGroupNames(Platform::TStringList& AList) override;
  bool TryFindOverridden(const IVariablePtr& variable, IVariablePtr& overriddenVariable) override;
  bool TryResolveVariable(const std::string& name, IVariablePtr& value) override;
  bool TryResolveVariable(const std::string& namespaceName, const std::string& name, IVariablePtr& value) override;
  IVariablePtr ResolveVariable(const std::string& name) override;
  IVariablePtr ResolveVariable(const std::string& namespaceName, const std::string& name) override;
  IVariablePtr ResolveVariable(TVariableScope scope, const std::string& name) override;
  IVariableNameSpacePtr ResolveNamespace(const std::string& name) override;
  IVariableNameSpacePtr ResolveNamespace(TVariableScope scope) override;
  bool TryResolveNamespace(const std::string& name, IVariableNameSpacePtr& nameSpace) override;
  IVariablePtr GetVariable(const std::string& name) override;
  bool ContainsVariable(const std::string& name) override;
  bool IsVariableDefined(const std::string& name) override;
  bool IsVariableOverriding(const std::string& name) override;
  bool IsVariableOverridden(const IVariableNameSpacePtr& rootNS, const std::string& name) override;
  void RemoveVariable(const std::string& variableName) override;
  Platform::Variant GetVariableValue(const std::string& variableName) override;
  void SetVariableValue(const std::string& variableName, const Platform::Variant& Value) override;
  // The same, with the change posted as "*****" whatever the variable's
  // type: for a secret that lands in a variable that is no password.
  void SetVariableValueMasked(const std::string& variableName, const Platform::Variant& Value);
  // The same for a variable this namespace resolved variableName to (and
  // still does): the table is not searched again.
  void SetResolvedVariableValue(const IVariablePtr& variable, const std::string& variableName,
                                const Platform::Variant& Value);
  void AppendToVariable(const std::string& variableName, const std::string& separator,
                        const Platform::Variant& value) override;
  bool CanConvertToString(const std::string& variableName) override;
  IVariableNameSpacePtr ThreadSafeClone() override;
  IVariableNameSpacePtr Copy() override;
  TVariableList AllVariables(TVariableScopes scopeFilter) override;
  TVariableList Variables() override;
  IVariablePtr AddVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                           const std::string& AFormatString, const std::string& ADefaultValue, bool makeEnv,
                           bool isMacro, bool isPersistent, const std::string& XMLID,
                           const std::string& Comment) override;
  void AddVariable(const IVariablePtr& AVariable) override;
  IVariablePtr InsertProxyOf(const IVariablePtr& AVariableToProxy, TVariableScope AOverrideScope) override;
  void RemoveProxies() override;
  void AddSystemVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                         const std::string& ADefaultValue, const std::string& AComment) override;
  void AddSystemVariable(const std::string& AName, const std::string& ADefaultValue,
                         const std::string& AComment) override;
  void Lock() override;
  void Unlock() override;
  void Clear() override;
  void ResetVariables(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
                      bool raiseExceptions, TVariableScopes scopeFilter, bool thisNameSpaceOnly) override;
  void ResetNonProxyVariables(const TVariableExpanderFunc& expandExpressionFunc,
                              const IVariableAntiRecursionPtr& antiRecursion, bool raiseExceptions,
                              TVariableScopes scopeFilter, bool thisNameSpaceOnly) override;
  IInterfacePtr GetProject() override;
  void SetProject(const IInterfacePtr& project) override;
  void Assign(const IVariableNameSpacePtr& value) override;

  // Whether reading the variable can show a password's value: it is one,
  // or its default (or value) refers to one, directly or through others.
  bool ReadsPassword(const IVariablePtr& variable);
  // Whether expanding the text can show a password's value: it refers to a
  // variable that ReadsPassword.
  bool TextReadsPassword(const std::string& text);

protected:
  // The clone a worker thread gets; descendants clone their own kind.
  virtual IVariableNameSpacePtr DoThreadSafeClone();

private:
  IVariableNameSpacePtr Self();
  // The expansion through that namespace, holding it weakly.
  static TVariableExpanderFunc ExpanderOf(const IVariableNameSpacePtr& nameSpace);
  // The variable of this table under a folded name.
  IVariablePtr FindByKey(const std::string& key);
  // The own macros whose default reads a variable of the key (ReferenceKey).
  TVariableList MacrosReading(const std::string& key);
  bool HasMacroReading(const std::string& key);
  // The filing of the own macros, refiled when a definition changed; under FLock.
  const TMacroReaders& CurrentMacroReaders();
  // The macros this namespace sees that read the variable of the name,
  // directly or through each other, in the order ResetDependantMacros
  // reports them.
  TVariableList DependantMacros(const std::string& name);
  void ResetDependantMacros(const IMessageChannelPtr& channel, const std::string& name);
  void AddToTable(const IVariablePtr& variable);
  // Drops the sorted list after the table changed; under FLock.
  void TableChanged();
  // The table's variables sorted by name, made anew when its cache is stale; under FLock.
  const TVariableList& SortedVariables();
  void Reset(const TVariableExpanderFunc& expandExpressionFunc, const IVariableAntiRecursionPtr& antiRecursion,
             bool raiseExceptions, TVariableScopes scopeFilter, bool thisNameSpaceOnly, bool skipProxies);
  // The variables in an order that puts every one after the variables of
  // the list its default refers to.
  static TVariableList ResetOrder(TVariableList variables);
  bool TextReadsPassword(const std::string& text, std::vector<std::string>& visited, int depth);
  // The value a change record shows: the mask for secrets, else the value
  // ("Error : " and the message when reading fails).
  Platform::Variant ShownValue(const IVariablePtr& variable, const char* mask);
  void SetValue(const std::string& variableName, const Platform::Variant& Value, bool masked);
  // Posts the change of a variable just set, and of the macros that read it.
  void PostSet(const IVariablePtr& variable, const std::string& variableName, const Platform::Variant& Value,
               bool masked);
  void PostChange(const IMessageChannelPtr& channel, const IVariablePtr& variable, const Platform::Variant& value,
                  bool isReset);

  const std::string FID;
  std::recursive_mutex FLock;
  const std::unique_ptr<TVariableTable> FVariables;
  TMacroReaders FMacroReaders; // of FVariables, under FLock
  // FVariables sorted by name as of the table's version and the count of
  // renames (TVariableDefinitions::NameGeneration), kept for the many
  // readers of a large table that change nothing; under FLock.
  TVariableList FByName;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> FByNameAsOf;

  mutable std::mutex FStateLock;
  std::string FName = "No name";
  TWeakReference<IVariableNameSpace> FParentNamespace;
  TVariableScope FNameSpaceScope = TVariableScope::vtLocal;
  TWeakReference<IVariableProject> FProject;
  IMessageChannelPtr FMessageChannel;
};

} // namespace Kavlo
