#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

#include <unordered_map>

namespace Kavlo {

// A descriptor whose members are registered by name (compared without
// regard to case); its value is the value of its default member.
class TDynamicDescriptor : public TBaseDescriptor, public virtual IDynamicDescriptor
{
public:
  TDynamicDescriptor() = default;
  explicit TDynamicDescriptor(std::string defaultMemberName);

  // Adds the member or replaces the one of that name.
  void RegisterMember(const std::string& name, const IDescriptorPtr& descriptor) override;
  bool HasMember(const std::string& name) override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  // In no particular order.
  std::vector<std::string> GetMemberNames() override;
  // Empty without a default member.
  TDescriptorValue GetValue() override;
  std::string GetObjectTypeName() override;
  std::string GetDefaultMember() const;
  void SetDefaultMember(const std::string& name);

private:
  struct TMember
  {
    std::string Name;
    IDescriptorPtr Descriptor;
  };

  // Keyed by the folded name.
  std::unordered_map<std::string, TMember> FMembers;
  std::string FDefaultMember;
};

} // namespace Kavlo
