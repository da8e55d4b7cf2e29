#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

namespace Kavlo {

class TSPComputerList;

// The computers of the network, for hosts' pickers, over its own network
// computer list.
class KAVLO_API TZBListComputers
{
public:
  TZBListComputers();
  ~TZBListComputers();

  int GetCount();
  // The server's name.
  std::string GetItem(int index);
  std::string ServerNames(int index) { return GetItem(index); }
  void Refresh();

private:
  std::unique_ptr<TSPComputerList> FSPComputerList;
};

// A new, empty computer list; Refresh walks the network.
KAVLO_API std::shared_ptr<TZBListComputers> CreateComputerList();

} // namespace Kavlo
