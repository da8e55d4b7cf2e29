#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"

#include <algorithm>
#include <memory>

namespace Kavlo {

IVariableAntiRecursionPtr TVariableAntiRecursion::Create()
{
  return std::make_shared<TVariableAntiRecursion>();
}

bool TVariableAntiRecursion::TryPushVariable(const std::string& AVariable)
{
  if (std::ranges::find(FAntiRecursionStack, AVariable) != FAntiRecursionStack.end())
    return false;
  FAntiRecursionStack.push_back(AVariable);
  return true;
}

bool TVariableAntiRecursion::TryPopVariable(const std::string& AVariable)
{
  if (FAntiRecursionStack.empty() || FAntiRecursionStack.back() != AVariable)
    return false;
  FAntiRecursionStack.pop_back();
  return true;
}

} // namespace Kavlo
