#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <vector>

namespace Kavlo {

// The anti-recursion stack offered to hosts and module packages.
class KAVLO_API TZBAntiRecursionStack : public TWeakReferencedObject, public IZBAntiRecursionStack
{
public:
  // Registers the class as the transient IZBAntiRecursionStack.
  static void RegisterTypes();

  bool Push(const std::string& name) override;
  std::string Pop() override;
  void Clear() override;

private:
  std::vector<std::string> FStack; // the top last
};

class KAVLO_API TAntiRecursionStack
{
public:
  TAntiRecursionStack() = delete;

  // A new stack from the service container.
  static IZBAntiRecursionStackPtr CreateStack();
};

} // namespace Kavlo
