// Cases of the example host: the designer's hooks: wizards, editors, pickers, progress and the dialog monitor.
#include "HostCases.h"

namespace HostExample {

std::vector<THostCase> DesignerHooksCases()
{
  return {};
}

} // namespace HostExample
