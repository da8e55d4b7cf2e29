#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"

#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <unordered_map>

namespace Kavlo {

namespace {

// One list of the collection by its target ID, and how far the
// resolution has got with it.
struct TListEntry
{
  ITargetPtr List;
  enum class TState : std::uint8_t { NotMet, Expanding, Expanded } State = TState::NotMet;
};

// A list being expanded: the entry that led to it (null for the list
// resolved), its target ID and its own entries, the next one to take, and
// its node when a tree is built.
struct TFrame
{
  ITargetDependencyPtr Entry;
  std::string TargetID;
  TListEntry* Listed = nullptr;
  std::vector<ITargetDependencyPtr> Dependencies;
  std::size_t Next = 0;
  ITargetDependencyNodePtr Node;
};

// The resolution of one list: a depth-first walk over the lists, each
// expanded once, whose path is the stack of frames. With a root node it
// also builds the tree of the walk below it: an entry whose list was
// expanded before is a repeat without children.
class TResolution
{
public:
  TResolution(const ITargetCollectionPtr& lists, const TTargetDependencyResolver::TStopRequested& stopRequested,
              ITargetDependencyNodePtr root = nullptr)
    : FLists(lists), FStopRequested(stopRequested), FRoot(std::move(root))
  {
    // The first list of an ID is the one the collection's look-up finds.
    const int count = lists->GetCount();
    FIndex.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
      const ITargetPtr list = lists->GetListByIndex(index);
      FIndex.try_emplace(list->GetTargetID(), TListEntry{list});
    }
  }

  std::vector<ITargetDependencyPtr> Run(const ITargetPtr& target)
  {
    // The list resolved may be a copy beside the collection's list of its
    // ID: its own entries count, and the ID counts as being expanded.
    const std::string id = target->GetTargetID();
    TListEntry* listed = Find(id);
    TListEntry own{target};
    Push(nullptr, id, listed ? *listed : own, target, FRoot);
    while (!FPath.empty()) {
      TFrame& frame = FPath.back();
      if (frame.Next == frame.Dependencies.size()) {
        Finish();
        continue;
      }
      const ITargetDependencyPtr entry = frame.Dependencies[frame.Next++];
      const std::string entryID = entry->GetTargetID();
      listed = Find(entryID);
      if (!listed)
        throw EDependencyNotFound("Action List [" + entryID + "] not found in Action List Collection provided");
      if (listed->List->GetDependencies()->GetCount() == 0 || listed->State == TListEntry::TState::Expanded) {
        FOrder.push_back(entry);
        if (frame.Node)
          frame.Node->AddChild(entry)->SetIsRepeat(listed->State == TListEntry::TState::Expanded);
        continue;
      }
      if (listed->State == TListEntry::TState::Expanding)
        ThrowCycle(entryID);
      Push(entry, entryID, *listed, listed->List, frame.Node ? frame.Node->AddChild(entry) : nullptr);
    }
    return std::move(FOrder);
  }

private:
  TListEntry* Find(const std::string& id)
  {
    const auto found = FIndex.find(id);
    return found == FIndex.end() ? nullptr : &found->second;
  }

  // Starts expanding list, reached through entry, under the ID's state,
  // its entries going below node when a tree is built.
  void Push(const ITargetDependencyPtr& entry, const std::string& id, TListEntry& state, const ITargetPtr& list,
            ITargetDependencyNodePtr node)
  {
    if (FStopRequested && FStopRequested())
      throw EDependencyResolutionStopped("The resolution of the dependencies was stopped");
    state.State = TListEntry::TState::Expanding;
    FPath.push_back({entry, id, &state, list->GetDependencies()->GetItems(), 0, std::move(node)});
  }

  void Finish()
  {
    TFrame& frame = FPath.back();
    frame.Listed->State = TListEntry::TState::Expanded;
    if (frame.Entry)
      FOrder.push_back(frame.Entry);
    FPath.pop_back();
  }

  // A list met again on its own path: named with the list whose entry
  // closes the cycle, the one being expanded, which leads back to it.
  [[noreturn]] void ThrowCycle(const std::string& id)
  {
    throw EDependencyCircularReference("Item [" + Describe(FPath.back().TargetID) + "] and [" + Describe(id) +
                                       "] reference each other.");
  }

  std::string Describe(const std::string& id)
  {
    const ITargetPtr list = FLists->GetListByTargetID(id);
    return list ? list->GetListName() : id;
  }

  const ITargetCollectionPtr& FLists;
  const TTargetDependencyResolver::TStopRequested& FStopRequested;
  const ITargetDependencyNodePtr FRoot;
  std::unordered_map<std::string, TListEntry, Platform::TNameHash, Platform::TNameEqual> FIndex;
  std::vector<TFrame> FPath;
  std::vector<ITargetDependencyPtr> FOrder;
};

} // namespace

ITargetDependencyNodePtr TTargetDependencyResolver::ResolveDependenciesFor(const ITargetPtr& ATarget,
                                                                           const ITargetCollectionPtr& ATargetList)
{
  // A duplicate a host's own check finds is named by the lists' names.
  const auto describe = [ATargetList](const ITargetDependencyPtr& dependency) {
    const ITargetPtr list = ATargetList->GetListByTargetID(dependency->GetTargetID());
    return list ? list->GetListName() : dependency->GetTargetID();
  };
  const ITargetDependencyNodePtr root = TTreeNode<ITargetDependencyPtr>::Create(describe);
  root->SetData(std::make_shared<TTargetDependency>(ATarget->GetTargetID(), nullptr, false, true));
  TResolution(ATargetList, nullptr, root).Run(ATarget);
  return root;
}

std::vector<ITargetDependencyPtr>
TTargetDependencyResolver::ResolveDependencyOrder(const ITargetPtr& ATarget, const ITargetCollectionPtr& ATargetList,
                                                  const TStopRequested& stopRequested)
{
  return TResolution(ATargetList, stopRequested).Run(ATarget);
}

bool TTargetDependencyResolver::TargetHasCircularDependencies(const ITargetPtr& ATarget,
                                                              const ITargetCollectionPtr& ATargetList)
{
  try {
    ResolveDependencyOrder(ATarget, ATargetList);
    return false;
  } catch (const EDependencyCircularReference&) {
    return true;
  }
}

bool TTargetDependencyResolver::TargetIsDependentOf(const ITargetPtr& ATarget, const ITargetPtr& ADependentOf,
                                                    const ITargetCollectionPtr& ATargetList)
{
  const std::string id = ATarget->GetTargetID();
  const std::vector<ITargetDependencyPtr> order = ResolveDependencyOrder(ADependentOf, ATargetList);
  if (Platform::SameName(ADependentOf->GetTargetID(), id))
    return true;
  for (const ITargetDependencyPtr& dependency : order)
    if (Platform::SameName(dependency->GetTargetID(), id))
      return true;
  return false;
}

} // namespace Kavlo
