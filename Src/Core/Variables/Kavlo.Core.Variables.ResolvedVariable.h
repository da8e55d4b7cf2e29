#pragma once

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

// Remembers the variable a name last resolved to in a namespace, so that
// an action that finds the same variable again (several steps of one
// execution, or a loop) does not walk the namespaces' tables each time. A
// remembered resolution holds while TVariableDefinitions::Generation() reads
// as it did before the resolution was made; the end of a namespace counts
// too, so a new namespace at an old one's address is resolved afresh.
//
// Any thread may use it. Its lock is a leaf, held only to read or replace
// the remembered resolution, never while the namespace resolves.
class TResolvedVariable
{
public:
  // The variable of the name in the namespace, or nullptr where it has none.
  IVariablePtr Resolve(const IVariableNameSpacePtr& nameSpace, const std::string& name);

private:
  std::mutex FLock;
  const IVariableNameSpace* FNameSpace = nullptr;
  std::string FName;
  std::weak_ptr<IVariable> FVariable;
  std::uint64_t FGeneration = 0;
};

} // namespace Kavlo
