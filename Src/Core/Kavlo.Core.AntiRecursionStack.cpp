/*
 * Keeps a stack of names without duplicates, so a caller that gets false from Push knows the name
 * is already being worked on.
 */
#include "Core/Kavlo.Core.AntiRecursionStack.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>

namespace Kavlo {

void TZBAntiRecursionStack::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBAntiRecursionStack, TZBAntiRecursionStack>(false);
}

bool TZBAntiRecursionStack::Push(const std::string& name)
{
  // Searches the whole stack, not just the top: after "A" and "B", pushing "A" again answers false
  // and changes nothing.
  if (std::ranges::any_of(FStack, [&](const std::string& entry) { return Platform::SameName(entry, name); }))
    return false;
  FStack.push_back(name);
  return true;
}

std::string TZBAntiRecursionStack::Pop()
{
  if (FStack.empty())
    return {};
  std::string top = std::move(FStack.back());
  FStack.pop_back();
  return top;
}

void TZBAntiRecursionStack::Clear()
{
  FStack.clear();
}

IZBAntiRecursionStackPtr TAntiRecursionStack::CreateStack()
{
  return TCoreIoC::Resolve<IZBAntiRecursionStack>();
}

} // namespace Kavlo
