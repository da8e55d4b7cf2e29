#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"

#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Platform/Kavlo.Platform.Stack.h"

#include <algorithm>
#include <memory>

namespace Kavlo {

namespace {

// Deeper chains of variables that read each other would exhaust the stack.
constexpr std::size_t MaxNesting = 1000;
// Each link of a chain takes some kilobytes of stack (several times that in
// instrumented builds), and threads come with stacks of any size: a chain
// also ends while this much stack is still left for the error.
constexpr std::size_t StackReserve = 256 * 1024;

} // namespace

IVariableAntiRecursionPtr TVariableAntiRecursion::Create()
{
  return std::make_shared<TVariableAntiRecursion>();
}

bool TVariableAntiRecursion::TryPushVariable(const std::string& AVariable)
{
  const auto pushed = FAntiRecursionStack.begin() + static_cast<std::ptrdiff_t>(FDepth);
  if (std::find(FAntiRecursionStack.begin(), pushed, AVariable) != pushed)
    return false;
  if (FDepth >= MaxNesting)
    throw EVariableRecursionException("Variable references are nested more than " + std::to_string(MaxNesting) +
                                      " deep : " + AVariable);
  if (Platform::StackSpaceLeft() < StackReserve)
    throw EVariableRecursionException("Variable references are nested too deep for the stack : " + AVariable);
  if (FDepth < FAntiRecursionStack.size())
    FAntiRecursionStack[FDepth] = AVariable;
  else
    FAntiRecursionStack.push_back(AVariable);
  ++FDepth;
  return true;
}

bool TVariableAntiRecursion::TryPopVariable(const std::string& AVariable)
{
  if (FDepth == 0 || FAntiRecursionStack[FDepth - 1] != AVariable)
    return false;
  --FDepth;
  return true;
}

} // namespace Kavlo
