// Cases of the example host: the script host a host creates, its hooks and the wrapper registry.
#include "HostCases.h"

namespace HostExample {

std::vector<THostCase> ScriptHostCases()
{
  return {};
}

} // namespace HostExample
