/*
 * Builds the root object of an expression and joins hierarchical descriptors that share a name
 * into one tree. The factory creates the root and hands it to the installed provider, which fills
 * it. That provider is shared by the whole process through one atomic pointer.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"

#include <atomic>

namespace Kavlo {

namespace {

std::atomic<std::shared_ptr<const TRootMembersProvider>>& InstalledProvider()
{
  static std::atomic<std::shared_ptr<const TRootMembersProvider>> provider;
  return provider;
}

// Merges the members of source into target; a member that is itself
// hierarchical is merged into the target's dynamic member of its name.
void Merge(IDynamicDescriptor& target, IDescriptor& source, int levels)
{
  for (const std::string& name : source.GetMemberNames()) {
    IDescriptorPtr member;
    if (!source.TryGetMember(name, member))
      continue;
    IDescriptorPtr existing;
    const auto hierarchical = std::dynamic_pointer_cast<IHierarchicalDescriptor>(member);
    const auto dynamicExisting =
      target.TryGetMember(name, existing) ? std::dynamic_pointer_cast<IDynamicDescriptor>(existing) : nullptr;
    // AddInHierarchy starts with one level: if root member a already has a dynamic b, a new a.b is
    // merged into it, but at that depth a new a.b.c is registered over the old c.
    if (hierarchical && dynamicExisting && levels > 0)
      Merge(*dynamicExisting, *member, levels - 1);
    else
      target.RegisterMember(name, member);
  }
}

} // namespace

void TRootDescriptor::AddInHierarchy(const IHierarchicalDescriptorPtr& descriptor)
{
  const std::string name = descriptor->GetName();
  IDescriptorPtr existing;
  if (!TryGetMember(name, existing)) {
    // The descriptor itself is stored, not a copy, so later merges under this name change that
    // object.
    RegisterMember(name, descriptor);
    return;
  }
  if (const auto dynamicExisting = std::dynamic_pointer_cast<IDynamicDescriptor>(existing))
    Merge(*dynamicExisting, *descriptor, 1);
}

IRootDescriptorPtr TRootDescriptorFactory::For_Runtime(const IInterfacePtr& project)
{
  auto root = std::make_shared<TRootDescriptor>("name");
  if (!project)
    return root;
  // The loaded pointer keeps the provider alive during the call, even if another thread replaces
  // it meanwhile.
  if (const std::shared_ptr<const TRootMembersProvider> provider = InstalledProvider().load())
    (*provider)(project, *root);
  return root;
}

void TRootDescriptorFactory::SetRuntimeMembersProvider(TRootMembersProvider provider)
{
  InstalledProvider().store(provider ? std::make_shared<const TRootMembersProvider>(std::move(provider)) : nullptr);
}

} // namespace Kavlo
