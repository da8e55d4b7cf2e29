/*
 * Keeps a chain of running-script scopes for each thread: a new scope remembers the current one
 * and its destructor restores it, so scopes must end in reverse order, on their own thread.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.RunningScript.h"

namespace Kavlo {

namespace {

thread_local const TRunningScriptScope* CurrentScope = nullptr;

} // namespace

TRunningScriptScope::TRunningScriptScope(std::shared_ptr<IZBAction> action, Platform::TEvent* interrupt)
  : FAction(std::move(action)), FInterrupt(interrupt), FOuter(CurrentScope)
{
  CurrentScope = this;
}

TRunningScriptScope::~TRunningScriptScope()
{
  CurrentScope = FOuter;
}

const TRunningScriptScope* TRunningScriptScope::Current()
{
  return CurrentScope;
}

} // namespace Kavlo
