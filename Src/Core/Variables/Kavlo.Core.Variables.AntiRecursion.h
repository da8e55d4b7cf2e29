#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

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
  bool IsEmpty() const { return FAntiRecursionStack.empty(); }

private:
  std::vector<std::string> FAntiRecursionStack;
};

} // namespace Kavlo
