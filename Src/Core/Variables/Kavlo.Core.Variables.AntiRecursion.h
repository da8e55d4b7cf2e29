#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Kavlo {

// The keys of the variables being expanded, innermost last. Keys compare
// exactly; callers use the variable's full name in lower case.
class TVariableAntiRecursion : public TWeakReferencedObject, public IVariableAntiRecursion
{
public:
  static IVariableAntiRecursionPtr Create();

  bool TryPushVariable(const std::string& AVariable) override;
  bool TryPopVariable(const std::string& AVariable) override;
  // No variable is being expanded under this guard.
  bool IsEmpty() const { return FDepth == 0; }

private:
  // The keys pushed are the first FDepth; those after them keep the room of
  // keys popped for the next pushed.
  std::vector<std::string> FAntiRecursionStack;
  std::size_t FDepth = 0;
};

} // namespace Kavlo
