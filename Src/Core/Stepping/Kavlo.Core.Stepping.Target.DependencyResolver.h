#pragma once

#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Utils/Kavlo.Core.Utils.Tree.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>

namespace Kavlo {

class ITarget;
class ITargetCollection;
using ITargetPtr = std::shared_ptr<ITarget>;
using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

using ITargetDependencyNode = ITreeNode<ITargetDependencyPtr>;
using ITargetDependencyNodePtr = std::shared_ptr<ITargetDependencyNode>;

// A dependency names an action list that the collection does not hold.
class KAVLO_API EDependencyNotFound : public Exception
{
public:
  using Exception::Exception;
};

// Action lists depend on each other in a cycle.
class KAVLO_API EDependencyCircularReference : public Exception
{
public:
  using Exception::Exception;
};

// Builds the tree of everything an action list depends on, directly and
// transitively, from the lists of one collection. Reads, changes nothing.
class KAVLO_API TTargetDependencyResolver
{
public:
  TTargetDependencyResolver() = delete;

  // The root stands for ATarget itself; its children are ATarget's
  // dependency objects, each expanded depth-first with its own list's.
  static ITargetDependencyNodePtr ResolveDependenciesFor(const ITargetPtr& ATarget,
                                                         const ITargetCollectionPtr& ATargetList);
  // Other failures of the resolution pass to the caller.
  static bool TargetHasCircularDependencies(const ITargetPtr& ATarget, const ITargetCollectionPtr& ATargetList);
  // Whether ATarget is ADependentOf itself or among its dependencies.
  static bool TargetIsDependentOf(const ITargetPtr& ATarget, const ITargetPtr& ADependentOf,
                                  const ITargetCollectionPtr& ATargetList);
};

} // namespace Kavlo
