/*
 * Keeps descriptors in a hash table keyed by the folded name, so registering, testing and fetching
 * agree on a name whatever its case. Each entry also holds the name as it was registered, which is
 * what the listing returns. The object's own value is looked up through the same table on each
 * read, under the default member name.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Dynamic.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

TDynamicDescriptor::TDynamicDescriptor(std::string defaultMemberName) : FDefaultMember(std::move(defaultMemberName)) {}

void TDynamicDescriptor::RegisterMember(const std::string& name, const IDescriptorPtr& descriptor)
{
  FMembers.insert_or_assign(Platform::FoldName(name), TMember{name, descriptor});
}

bool TDynamicDescriptor::HasMember(const std::string& name)
{
  return !FMembers.empty() && FMembers.contains(Platform::FoldName(name));
}

bool TDynamicDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  // Cleared first, so a failed lookup does not leave the caller's old descriptor in place. A
  // member registered with a null descriptor also gives false here, although HasMember reports it.
  descriptor.reset();
  if (FMembers.empty())
    return false;
  if (const auto member = FMembers.find(Platform::FoldName(name)); member != FMembers.end())
    descriptor = member->second.Descriptor;
  return descriptor != nullptr;
}

std::vector<std::string> TDynamicDescriptor::GetMemberNames()
{
  std::vector<std::string> names;
  names.reserve(FMembers.size());
  for (const auto& [key, member] : FMembers)
    names.push_back(member.Name);
  return names;
}

TDescriptorValue TDynamicDescriptor::GetValue()
{
  IDescriptorPtr member;
  if (FDefaultMember.empty() || !TryGetMember(FDefaultMember, member))
    return {};
  return member->GetValue();
}

std::string TDynamicDescriptor::GetObjectTypeName()
{
  return "object";
}

std::string TDynamicDescriptor::GetDefaultMember() const
{
  return FDefaultMember;
}

void TDynamicDescriptor::SetDefaultMember(const std::string& name)
{
  FDefaultMember = name;
}

} // namespace Kavlo
