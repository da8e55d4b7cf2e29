/*
 * Turns the names of references into descriptors, either one name per call (Resolve) or for a
 * whole reading at once (ResolvePlainReferences). Each lookup that succeeds leaves a namespace or
 * a descriptor behind, and the next name of the same reference is looked up in it; Reset therefore
 * belongs before each new reference, and PushState and PopState around a nested one. The
 * whole-reading path first tries the variables its thread remembered for the same reading and
 * namespace, and otherwise resolves by name through Resolve. A false result hands the text back to
 * the caller.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Resolver.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Variable.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.VariableNameSpace.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.PlainReferences.h"
#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Kavlo {

using enum TOstrelASTNodeType;

namespace {

// The variables the references of a reading resolved to in a namespace
// chain, at a count of TVariableDefinitions.
struct TRemembered
{
  // Keeps the reading, and so the address that keys the entry, alive.
  std::shared_ptr<const TPlainReading> Reading;
  // The count taken before the names were resolved. The entry is used while the current count
  // still equals it and is erased otherwise.
  std::uint64_t Generation = 0;
  // One for each reference; none for an escape.
  std::vector<std::weak_ptr<IVariable>> Variables;
};

// A reading and the namespace it was resolved in. The entry of a namespace
// that ended is never taken again: its end is counted, so a namespace made at
// the same address finds a count that differs.
using TRememberedKey = std::pair<const TPlainReading*, const IVariableNameSpace*>;

struct TRememberedKeyHash
{
  std::size_t operator()(const TRememberedKey& key) const
  {
    // The factor makes the order of the two addresses matter: hashes 2 and 3 give 2 * 31 + 3 = 65,
    // swapped they give 95.
    return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
  }
};

using TRememberedTable = std::unordered_map<TRememberedKey, TRemembered, TRememberedKeyHash>;

// The thread's remembered resolutions: as many as the thread's readings.
TRememberedTable& RememberedResolutions()
{
  constexpr std::size_t MaxEntries = 512;
  thread_local TRememberedTable table;
  // Emptied before the table is handed out, so that no iterator the caller gets from this call is
  // invalidated here. A full table is dropped whole; its entries are rebuilt as texts are resolved
  // again.
  if (table.size() >= MaxEntries)
    table.clear();
  return table;
}

} // namespace

TOstrelResolver::TOstrelResolver(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                                 bool maskPasswords)
  : FVariableNameSpace(std::move(variableNameSpace)),
    FRootDescriptor(std::move(rootDescriptor)),
    FMaskPasswords(maskPasswords)
{}

void TOstrelResolver::Bind(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                           bool maskPasswords)
{
  FVariableNameSpace = std::move(variableNameSpace);
  FRootDescriptor = std::move(rootDescriptor);
  FMaskPasswords = maskPasswords;
  // States pushed under the old namespace must not be popped into the new one.
  FStack.clear();
  Reset();
}

// The hint goes in as the kind expected and comes out as the kind found. When nothing matches, it
// keeps its value and the descriptor is null. Example: for NAME.Member with NAME a variable, the
// hint VariableNamespace fails as a namespace and as a root object, then succeeds as a variable
// and comes back as VariableName.
bool TOstrelResolver::Resolve(const std::string& value, const std::string& /*unused*/,
                              const IVariableAntiRecursionPtr& antiRecursion, TOstrelASTNodeType& hint,
                              IDescriptorPtr& descriptor)
{
  descriptor.reset();
  const TOstrelASTNodeType asked = hint;
  switch (asked) {
  case ObjectName:
    if (TryObjectName(value, hint, descriptor))
      return true;
    break;
  case ObjectProperty:
    if (TryMember(value, hint, descriptor))
      return true;
    break;
  case VariableNamespace:
    if (TryNamespace(value, antiRecursion, descriptor))
      return true;
    break;
  case VariableName:
    if (TryVariable(value, antiRecursion, descriptor))
      return true;
    break;
  // Hints such as FunctionExpression and Source have no lookup of their own and go straight to the
  // fallbacks.
  default:
    break;
  }
  // Comes first among the fallbacks, so a member of what was just named wins over a root object,
  // namespace or variable of the same name.
  if (FPreviousDescriptor && TryMember(value, hint, descriptor))
    return true;
  if (asked != ObjectName && TryObjectName(value, hint, descriptor))
    return true;
  // A failed try also clears the resolved namespace, so the variable lookup below then searches
  // the resolver's own namespace.
  if (asked != VariableNamespace && TryNamespace(value, antiRecursion, descriptor)) {
    hint = VariableNamespace;
    return true;
  }
  if (asked != VariableName && TryVariable(value, antiRecursion, descriptor)) {
    hint = VariableName;
    return true;
  }
  return false;
}

bool TOstrelResolver::TryObjectName(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (!FRootDescriptor || !FRootDescriptor->TryGetMember(name, descriptor))
    return false;
  // Set on success alone: a failed try leaves the earlier descriptor in place for the fallbacks
  // that follow.
  FPreviousDescriptor = descriptor;
  hint = ObjectName;
  return true;
}

bool TOstrelResolver::TryMember(const std::string& name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (!FPreviousDescriptor || !FPreviousDescriptor->TryGetMember(name, descriptor))
    return false;
  FPreviousDescriptor = descriptor;
  // The descriptor found decides the kind, whatever was asked: a caller expecting a property can
  // get FunctionExpression back.
  hint = FastCast<IFunctionDescriptor, TFunctionDescriptor>(descriptor.get()) ? FunctionExpression : ObjectProperty;
  return true;
}

bool TOstrelResolver::TryVariable(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion,
                                  IDescriptorPtr& descriptor)
{
  descriptor.reset();
  // Once a namespace was named, the variable is searched through that one, with no second try in
  // the resolver's own.
  const IVariableNameSpacePtr& nameSpace = FResolvedNamespace ? FResolvedNamespace : FVariableNameSpace;
  IVariablePtr variable;
  if (!nameSpace || !nameSpace->TryResolveVariable(name, variable) || !variable)
    return false;
  descriptor = std::make_shared<TVariableDescriptor>(std::move(variable), FMaskPasswords, antiRecursion);
  FPreviousDescriptor = descriptor;
  return true;
}

bool TOstrelResolver::TryNamespace(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion,
                                   IDescriptorPtr& descriptor)
{
  descriptor.reset();
  // Assigned even when nothing is found, which drops a namespace named earlier. The previous
  // descriptor stays untouched.
  FResolvedNamespace = FVariableNameSpace ? FVariableNameSpace->ResolveNamespace(name) : nullptr;
  if (!FResolvedNamespace)
    return false;
  descriptor = std::make_shared<TVariableNamespaceDescriptor>(FResolvedNamespace, FMaskPasswords, antiRecursion);
  return true;
}

bool TOstrelResolver::ResolvePlainReferences(const std::shared_ptr<const TPlainReading>& reading,
                                             const IVariableAntiRecursionPtr& antiRecursion,
                                             std::vector<TPlainTarget>& targets)
{
  // One slot per reference, at the same index as in the reading. After a false result the slots
  // may be partly filled and are not to be used.
  targets.assign(reading->References.size(), {});
  // Read before resolving: a change made meanwhile leaves a count that differs.
  const std::uint64_t generation = TVariableDefinitions::Generation();
  TRememberedTable& remembered = RememberedResolutions();
  const TRememberedKey key{reading.get(), FVariableNameSpace.get()};
  if (const auto found = remembered.find(key); found != remembered.end()) {
    // The variables are reused but the members are resolved anew, as their descriptors depend on
    // this call's password masking and recursion guard, which are not part of the key.
    if (found->second.Generation == generation && TakeRemembered(*reading, found->second.Variables, targets))
      return ResolveMembers(*reading, antiRecursion, targets);
    remembered.erase(found);
    // The failed attempt may have filled the first slots before it met a variable that was gone.
    targets.assign(reading->References.size(), {});
  }
  if (!ResolvePlainByName(*reading, antiRecursion, targets))
    return false;
  if (MayRemember(*reading, targets)) {
    // Stored as weak pointers, so remembering a variable does not prolong its life.
    TRemembered& entry = remembered[key];
    entry.Reading = reading;
    entry.Generation = generation;
    entry.Variables.clear();
    for (const TPlainTarget& target : targets)
      entry.Variables.push_back(target.Variable);
  }
  return true;
}

bool TOstrelResolver::ResolvePlainByName(const TPlainReading& reading, const IVariableAntiRecursionPtr& antiRecursion,
                                         std::vector<TPlainTarget>& targets)
{
  const auto resolve = [&](std::string_view name, TOstrelASTNodeType& hint, IDescriptorPtr& descriptor) {
    return Resolve(std::string(name), {}, antiRecursion, hint, descriptor);
  };
  for (std::size_t index = 0; index < reading.References.size(); ++index) {
    const TPlainReference& reference = reading.References[index];
    if (!reference.Escaped.empty())
      continue;
    // The calls the parser makes for the name: it asks for a namespace when
    // a member follows, for a variable otherwise.
    Reset();
    const bool plain = reference.Member.empty();
    TOstrelASTNodeType hint = plain ? VariableName : VariableNamespace;
    IDescriptorPtr descriptor;
    // A root object or a namespace of that name also resolves, but with another hint; such a text
    // is left to the parser.
    if (!resolve(reference.Name, hint, descriptor) || hint != VariableName)
      return false;
    // ‹$(NAME)› asks for the name once more, after the variable found.
    if (plain && reference.Dollar) {
      hint = Source;
      if (!resolve(reference.Name, hint, descriptor) || hint != VariableName)
        return false;
    }
    auto* const variable = FastCast<IVariableDescriptor, TVariableDescriptor>(descriptor.get());
    if (!variable)
      return false;
    TPlainTarget& target = targets[index];
    target.Variable = variable->Variable();
    if (plain) {
      // A macro is left to the parser: its every reading counts.
      if (target.Variable->GetIsMacro())
        return false;
      continue;
    }
    // Looked up on the variable just found, which Resolve left as the previous descriptor. A
    // property comes back as ObjectProperty and is refused here.
    hint = FunctionExpression;
    if (!resolve(reference.Member, hint, target.Member) || hint != FunctionExpression)
      return false;
  }
  return true;
}

bool TOstrelResolver::TakeRemembered(const TPlainReading& reading,
                                     const std::vector<std::weak_ptr<IVariable>>& variables,
                                     std::vector<TPlainTarget>& targets)
{
  const std::vector<TPlainReference>& references = reading.References;
  // The count does not cover the root objects: one of the name is asked for
  // before the variable when a member follows, and after it for ‹$(NAME)›.
  IDescriptorPtr rootObject;
  for (std::size_t index = 0; index < references.size(); ++index) {
    const TPlainReference& reference = references[index];
    if (!reference.Escaped.empty())
      continue;
    targets[index].Variable = variables[index].lock();
    if (!targets[index].Variable)
      return false;
    // ‹%NAME%› skips this check because its lookup asks for the variable first, so a root object
    // of that name cannot win.
    if ((reference.Dollar || !reference.Member.empty()) && FRootDescriptor &&
        FRootDescriptor->TryGetMember(std::string(reference.Name), rootObject))
      return false;
  }
  return true;
}

bool TOstrelResolver::ResolveMembers(const TPlainReading& reading, const IVariableAntiRecursionPtr& antiRecursion,
                                     std::vector<TPlainTarget>& targets)
{
  for (std::size_t index = 0; index < reading.References.size(); ++index) {
    const TPlainReference& reference = reading.References[index];
    if (reference.Member.empty())
      continue;
    TPlainTarget& target = targets[index];
    Reset();
    // Puts the resolver in the state that finding the variable by name would have left, so that
    // Resolve tries the member on it first.
    FPreviousDescriptor = std::make_shared<TVariableDescriptor>(target.Variable, FMaskPasswords, antiRecursion);
    TOstrelASTNodeType hint = FunctionExpression;
    if (!Resolve(std::string(reference.Member), {}, antiRecursion, hint, target.Member) || hint != FunctionExpression)
      return false;
  }
  return true;
}

bool TOstrelResolver::MayRemember(const TPlainReading& reading, const std::vector<TPlainTarget>& targets)
{
  // One namespace of another type anywhere up the chain is enough to refuse.
  for (IVariableNameSpacePtr nameSpace = FVariableNameSpace; nameSpace; nameSpace = nameSpace->GetParentNamespace())
    if (!dynamic_cast<TVariableNamespace*>(nameSpace.get()))
      return false;
  // References with a member are exempt because ResolveMembers resolves the member again on every
  // reuse. Escapes have no variable and are passed over.
  for (std::size_t index = 0; index < targets.size(); ++index)
    if (reading.References[index].Member.empty() && targets[index].Variable &&
        !ReadsWithoutEffect(*targets[index].Variable))
      return false;
  return true;
}

// Leaves the stack alone, so that a nested reference can start afresh without losing the states of
// the outer ones.
void TOstrelResolver::Reset()
{
  FResolvedNamespace.reset();
  FPreviousDescriptor.reset();
}

// Unlike Bind, keeps the state of the current reference: a namespace already resolved still takes
// precedence in the next variable lookup.
void TOstrelResolver::SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace)
{
  FVariableNameSpace = nameSpace;
}

void TOstrelResolver::PushState()
{
  // The resolver's own namespace is not saved, so a change made to it between push and pop
  // remains.
  FStack.push_back(TStackItem{std::move(FResolvedNamespace), std::move(FPreviousDescriptor)});
  Reset();
}

void TOstrelResolver::PopState()
{
  if (FStack.empty())
    return;
  // Overwrites whatever the nested reference left, so the outer one goes on from the name it had
  // reached.
  FResolvedNamespace = std::move(FStack.back().ResolvedNamespace);
  FPreviousDescriptor = std::move(FStack.back().PreviousDescriptor);
  FStack.pop_back();
}

} // namespace Kavlo
