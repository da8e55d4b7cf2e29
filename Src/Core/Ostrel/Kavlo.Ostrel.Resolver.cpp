/*
 * Resolves the names of a dotted reference one at a time, each call building on what earlier calls
 * left behind. Resolve tries the lookup the hint suggests and then falls back on the others,
 * writing back the kind that matched. Two fields carry the context: FPreviousDescriptor, in which
 * members are looked up, and FResolvedNamespace, in which variables are looked up. Reset has to
 * run between unrelated references, and PushState and PopState bracket a reference nested inside
 * another.
 */
#include "Core/Ostrel/Kavlo.Ostrel.Resolver.h"

#include "Core/Ostrel/Kavlo.Ostrel.Descriptor.Variable.h"
#include "Core/Ostrel/Kavlo.Ostrel.Descriptor.VariableNameSpace.h"

namespace Kavlo {

using enum TOstrelASTNodeType;

TOstrelResolver::TOstrelResolver(IVariableNameSpacePtr variableNameSpace, IRootDescriptorPtr rootDescriptor,
                                 bool maskPasswords)
  : FVariableNameSpace(std::move(variableNameSpace)), FRootDescriptor(std::move(rootDescriptor)),
    FMaskPasswords(maskPasswords)
{
}

// With the hint ObjectName, a name "App" that is no root object but a namespace passes through the
// failed lookups, returns true and leaves the hint at VariableNamespace; a following "Count" with
// the hint VariableName is then searched for in App. When nothing matches, the hint keeps its
// value and the descriptor is null.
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
  default:
    break;
  }
  // A member of the previous descriptor goes before a root object, so within a started reference
  // it hides a root object of the same name.
  if (FPreviousDescriptor && TryMember(value, hint, descriptor))
    return true;
  if (asked != ObjectName && TryObjectName(value, hint, descriptor))
    return true;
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
  hint = FastCast<IFunctionDescriptor, TFunctionDescriptor>(descriptor.get()) ? FunctionExpression : ObjectProperty;
  return true;
}

bool TOstrelResolver::TryVariable(const std::string& name, const IVariableAntiRecursionPtr& antiRecursion,
                                  IDescriptorPtr& descriptor)
{
  descriptor.reset();
  // A namespace named earlier in the reference replaces the default one; there is no second search
  // in the default when it lacks the name.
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
  // Assigned even when the lookup fails, so a name that is no namespace clears the one found
  // before, and a variable lookup after it uses the default namespace. FPreviousDescriptor stays
  // untouched here, unlike in the other lookups.
  FResolvedNamespace = FVariableNameSpace ? FVariableNameSpace->ResolveNamespace(name) : nullptr;
  if (!FResolvedNamespace)
    return false;
  descriptor = std::make_shared<TVariableNamespaceDescriptor>(FResolvedNamespace, FMaskPasswords, antiRecursion);
  return true;
}

void TOstrelResolver::Reset()
{
  FResolvedNamespace.reset();
  FPreviousDescriptor.reset();
}

void TOstrelResolver::SetVariableNameSpace(const IVariableNameSpacePtr& nameSpace)
{
  FVariableNameSpace = nameSpace;
}

void TOstrelResolver::PushState()
{
  // The saved pair leaves the fields empty, so the nested reference cannot take its first name for
  // a member of the outer one.
  FStack.push_back(TStackItem{std::move(FResolvedNamespace), std::move(FPreviousDescriptor)});
  Reset();
}

void TOstrelResolver::PopState()
{
  if (FStack.empty())
    return;
  // Overwrites whatever the nested reference resolved, so the outer one goes on exactly where
  // PushState stopped it.
  FResolvedNamespace = std::move(FStack.back().ResolvedNamespace);
  FPreviousDescriptor = std::move(FStack.back().PreviousDescriptor);
  FStack.pop_back();
}

} // namespace Kavlo
