#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"

#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

namespace {

bool SameList(const ITargetDependencyPtr& left, const ITargetDependencyPtr& right)
{
  return Platform::SameName(left->GetTargetID(), right->GetTargetID());
}

// Adds a node for each dependency of the list below node, refusing one that
// repeats a list on the path to the root, then expands each child.
void Expand(const ITargetDependencyNodePtr& node, const ITargetPtr& list, const ITargetCollectionPtr& lists)
{
  for (const ITargetDependencyPtr& dependency : list->GetDependencies()->GetItems()) {
    const ITargetDependencyNodePtr child = node->AddChild(dependency);
    node->CheckForDuplicates(child, SameList, TVisitorDirection::VisitParents);
  }
  for (const ITargetDependencyNodePtr& child : node->GetChildren()) {
    const std::string id = child->GetData()->GetTargetID();
    const ITargetPtr found = lists->GetListByTargetID(id);
    if (!found)
      throw EDependencyNotFound("Action List [" + id + "] not found in Action List Collection provided");
    Expand(child, found, lists);
  }
}

} // namespace

ITargetDependencyNodePtr TTargetDependencyResolver::ResolveDependenciesFor(const ITargetPtr& ATarget,
                                                                           const ITargetCollectionPtr& ATargetList)
{
  // A repeated list is named by the names of the two lists that meet.
  const auto describe = [ATargetList](const ITargetDependencyPtr& dependency) {
    const ITargetPtr list = ATargetList->GetListByTargetID(dependency->GetTargetID());
    return list ? list->GetListName() : dependency->GetTargetID();
  };
  ITargetDependencyNodePtr root = TTreeNode<ITargetDependencyPtr>::Create(describe);
  root->SetData(std::make_shared<TTargetDependency>(ATarget->GetTargetID(), nullptr, false, true));
  try {
    Expand(root, ATarget, ATargetList);
  } catch (const ETreeNodeAlreadyExists& e) {
    throw EDependencyCircularReference(e.what());
  }
  return root;
}

bool TTargetDependencyResolver::TargetHasCircularDependencies(const ITargetPtr& ATarget,
                                                              const ITargetCollectionPtr& ATargetList)
{
  try {
    ResolveDependenciesFor(ATarget, ATargetList);
    return false;
  } catch (const EDependencyCircularReference&) {
    return true;
  }
}

bool TTargetDependencyResolver::TargetIsDependentOf(const ITargetPtr& ATarget, const ITargetPtr& ADependentOf,
                                                    const ITargetCollectionPtr& ATargetList)
{
  const std::string id = ATarget->GetTargetID();
  for (const ITargetDependencyPtr& dependency : ResolveDependenciesFor(ADependentOf, ATargetList)
                                                  ->Flattern(static_cast<TFlatternOptions>(TFlatternOption::Unique)))
    if (Platform::SameName(dependency->GetTargetID(), id))
      return true;
  return false;
}

} // namespace Kavlo
