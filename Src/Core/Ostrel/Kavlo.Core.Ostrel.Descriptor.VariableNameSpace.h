#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

// A variable namespace: its members are its own variables; it has no value.
class TVariableNamespaceDescriptor : public TBaseDescriptor, public IVariableNameSpaceDescriptor
{
public:
  TVariableNamespaceDescriptor(IVariableNameSpacePtr nameSpace, bool maskPasswords,
                               IVariableAntiRecursionPtr antiRecursion);

  static bool TryGetValue(const IDescriptorPtr& descriptor, IVariableNameSpacePtr& nameSpace);

  std::string GetObjectTypeName() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  // Raises "Namespace does not have a value.".
  TDescriptorValue GetValue() override;
  IVariableNameSpacePtr VariableNamespace() override;

private:
  IVariableNameSpacePtr FNameSpace;
  IVariableAntiRecursionPtr FAntiRecursion;
  bool FMaskPasswords;
};

} // namespace Kavlo
