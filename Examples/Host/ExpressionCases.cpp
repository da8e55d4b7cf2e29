// Cases of the example host: the reference language's types and its expression engine.
#include "HostCases.h"

namespace HostExample {

std::vector<THostCase> ExpressionCases()
{
  return {};
}

} // namespace HostExample
