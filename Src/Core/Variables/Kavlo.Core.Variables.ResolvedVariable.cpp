/*
 * Answers repeated lookups of one name from a weak reference while the generation, namespace
 * address and name all match, and otherwise resolves afresh and remembers the result.
 */
#include "Core/Variables/Kavlo.Core.Variables.ResolvedVariable.h"

#include "Core/Variables/Kavlo.Core.Variables.Definitions.h"

namespace Kavlo {

IVariablePtr TResolvedVariable::Resolve(const IVariableNameSpacePtr& nameSpace, const std::string& name)
{
  if (!nameSpace)
    return nullptr;
  // Read before resolving: a change made meanwhile leaves a count that differs.
  const std::uint64_t generation = TVariableDefinitions::Generation();
  {
    std::lock_guard lock(FLock);
    if (FGeneration == generation && FNameSpace == nameSpace.get() && FName == name)
      if (IVariablePtr variable = FVariable.lock())
        return variable;
  }
  IVariablePtr variable = nameSpace->ResolveVariable(name);
  // A name that was not found is not remembered, so the next call asks the namespace again.
  if (variable) {
    std::lock_guard lock(FLock);
    FNameSpace = nameSpace.get();
    FName = name;
    FVariable = variable;
    FGeneration = generation;
  }
  return variable;
}

} // namespace Kavlo
