#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Dynamic.h"

namespace Kavlo {

// The root objects of an expression.
class TRootDescriptor : public TDynamicDescriptor, public IRootDescriptor
{
public:
  using TDynamicDescriptor::TDynamicDescriptor;

  // Registers the descriptor under its name, or merges its members into a
  // dynamic member of that name (one level further for hierarchical
  // members); a member of that name that is not dynamic is kept.
  void AddInHierarchy(const IHierarchicalDescriptorPtr& descriptor) override;
};

// Registers a project's objects (the project itself, its property sets and
// file sets, the trigger files) as members of the root; a name already
// registered is kept.
using TRootMembersProvider = std::function<void(const IInterfacePtr& project, IRootDescriptor& root)>;

class TRootDescriptorFactory
{
public:
  TRootDescriptorFactory() = delete;

  // The root descriptor of one expansion: default member "name", and the
  // project's objects when there is a project and a provider is installed.
  static IRootDescriptorPtr For_Runtime(const IInterfacePtr& project);
  // The project model installs the provider of its objects; nullptr removes it.
  static void SetRuntimeMembersProvider(TRootMembersProvider provider);
};

} // namespace Kavlo
