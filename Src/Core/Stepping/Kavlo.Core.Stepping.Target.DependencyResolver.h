#pragma once

#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Utils/Kavlo.Core.Utils.Tree.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <vector>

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

// A stop came while the dependencies were being resolved.
class KAVLO_API EDependencyResolutionStopped : public Exception
{
public:
  using Exception::Exception;
};

// Works out, from the lists of one collection, everything an action list
// depends on, directly and transitively. Reads, changes nothing.
class KAVLO_API TTargetDependencyResolver
{
public:
  // Asked between lists while resolving; true stops the resolution.
  using TStopRequested = std::function<bool()>;

  TTargetDependencyResolver() = delete;

  // The dependency tree of ATarget: the root stands for ATarget itself (a
  // new entry naming it), its children are ATarget's entries, each with
  // the entries of the list it names below it. A list is expanded once:
  // an entry naming a list whose entries an earlier node shows is a repeat
  // (GetIsRepeat) without children, so the tree has one node for each
  // entry the walk meets, however many paths lead to a list. Flattened
  // with Unique and ExcludeRoot it gives ResolveDependencyOrder's order,
  // and it raises what that raises (never the stop).
  static ITargetDependencyNodePtr ResolveDependenciesFor(const ITargetPtr& ATarget,
                                                         const ITargetCollectionPtr& ATargetList);

  // The dependency entries of ATarget in the order they run: each entry
  // after the entries of the list it names, depth-first in the order the
  // lists hold them, each entry object once (two entries naming one list
  // both appear). Each list is expanded once, so the time is linear in
  // lists and entries. Raises EDependencyNotFound for an entry naming no
  // list of the collection, EDependencyCircularReference for a list met
  // again below itself, both as a walk of the whole tree would meet them
  // first, and EDependencyResolutionStopped when stopRequested says so.
  static std::vector<ITargetDependencyPtr> ResolveDependencyOrder(const ITargetPtr& ATarget,
                                                                  const ITargetCollectionPtr& ATargetList,
                                                                  const TStopRequested& stopRequested = nullptr);
  // Other failures of the resolution pass to the caller.
  static bool TargetHasCircularDependencies(const ITargetPtr& ATarget, const ITargetCollectionPtr& ATargetList);
  // Whether ATarget is ADependentOf itself or among its dependencies.
  static bool TargetIsDependentOf(const ITargetPtr& ATarget, const ITargetPtr& ADependentOf,
                                  const ITargetCollectionPtr& ATargetList);
};

} // namespace Kavlo
