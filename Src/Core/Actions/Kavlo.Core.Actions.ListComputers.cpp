/*
 * Forwards a small picker-facing class to the network computer list it owns, exposing just each
 * entry's name.
 */
#include "Core/Actions/Kavlo.Core.Actions.ListComputers.h"

#include "Core/Utils/System/Kavlo.Core.Utils.System.ComputerList.h"

namespace Kavlo {

TZBListComputers::TZBListComputers() : FSPComputerList(std::make_unique<TSPComputerList>()) {}

// Defined here because the unique_ptr needs the complete TSPComputerList to delete it.
TZBListComputers::~TZBListComputers() = default;

int TZBListComputers::GetCount()
{
  return FSPComputerList->GetCount();
}

std::string TZBListComputers::GetItem(int index)
{
  return FSPComputerList->GetItem(index).Name;
}

void TZBListComputers::Refresh()
{
  FSPComputerList->Read();
}

std::shared_ptr<TZBListComputers> CreateComputerList()
{
  return std::make_shared<TZBListComputers>();
}

} // namespace Kavlo
