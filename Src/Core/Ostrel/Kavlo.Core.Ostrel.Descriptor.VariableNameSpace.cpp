/*
 * Presents a variable namespace as a descriptor, so that its variables can be listed and reached
 * as members. A lookup by name wraps the variable found in a new TVariableDescriptor, which
 * carries on the masking flag and the recursion guard given at construction.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.VariableNameSpace.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Variable.h"

namespace Kavlo {

TVariableNamespaceDescriptor::TVariableNamespaceDescriptor(IVariableNameSpacePtr nameSpace, bool maskPasswords,
                                                           IVariableAntiRecursionPtr antiRecursion)
  : FNameSpace(std::move(nameSpace)), FAntiRecursion(std::move(antiRecursion)), FMaskPasswords(maskPasswords)
{}

bool TVariableNamespaceDescriptor::TryGetValue(const IDescriptorPtr& descriptor, IVariableNameSpacePtr& nameSpace)
{
  const auto namespaceDescriptor = std::dynamic_pointer_cast<IVariableNameSpaceDescriptor>(descriptor);
  // The out parameter is overwritten even when the descriptor is null or of another kind, so a
  // caller's earlier namespace does not survive a failed call. The result tells the kind of
  // descriptor only.
  nameSpace = namespaceDescriptor ? namespaceDescriptor->VariableNamespace() : nullptr;
  return namespaceDescriptor != nullptr;
}

std::string TVariableNamespaceDescriptor::GetObjectTypeName()
{
  return "namespace";
}

std::vector<std::string> TVariableNamespaceDescriptor::GetMemberNames()
{
  std::vector<std::string> names;
  for (const IVariablePtr& variable : FNameSpace->Variables())
    names.push_back(variable->GetName());
  return names;
}

bool TVariableNamespaceDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  if (IVariablePtr variable = FNameSpace->GetVariable(name))
    descriptor = std::make_shared<TVariableDescriptor>(std::move(variable), FMaskPasswords, FAntiRecursion);
  return descriptor != nullptr;
}

TDescriptorValue TVariableNamespaceDescriptor::GetValue()
{
  throw Exception("Namespace does not have a value.");
}

IVariableNameSpacePtr TVariableNamespaceDescriptor::VariableNamespace()
{
  return FNameSpace;
}

} // namespace Kavlo
