// The iterator flow of package-defined loop actions: the runtime supplies
// the items and the current value; the base keeps the counters, sets the
// loop variable, runs the action's iterator scripts and steers the walk.
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

// Runs once per step of the loop: the first call sets the iterator up through InitialiseIterator,
// and each later one closes the iteration just done through IteratorTail. A failure is logged and
// answers false; running out of items is not a failure and answers true.
bool TZBBaseUserAction::DoIteratorCustomExecute(const ICustomActionExecuteContextPtr& context)
{
  // An error left in the iteration state ends the step before any counter moves. It is cleared
  // once logged, so a later call does not report it again.
  if (!FIteration.Error.empty()) {
    SendMessage(FIteration.Error, TStatusTag::Error);
    FIteration.Error.clear();
    return false;
  }
  FIteration.InternalRunCount = FIteration.NextInternalRunCount(GetRunCount());
  if (FIteration.ResetChildren)
    ResetChildrenAtRuntime(true);
  const auto sendIfAny = [this](const std::string& text) {
    if (!text.empty())
      SendMessage(text, TStatusTag::Error);
  };
  if (!FIteration.Initialised) {
    // An EIteratorException carries a complete message and is logged alone; any other exception
    // gets a general line first, then its own text if it has one.
    try {
      InitialiseIterator(context);
      if (!FIteration.Initialised)
        throw Exception("An unknown error prevented initialisation.");
    } catch (const EIteratorException& e) {
      sendIfAny(e.Message());
      return false;
    } catch (const std::exception& e) {
      SendMessage("The iterator could not be initialised.", TStatusTag::Error);
      sendIfAny(e.what());
      return false;
    }
  } else {
    try {
      IteratorTail(context);
    } catch (const EIteratorException& e) {
      sendIfAny(e.Message());
      return false;
    } catch (const std::exception& e) {
      SendMessage("Error updating iterator status after iteration #" + std::to_string(FIteration.CurrentIteration) +
                    " : ",
                  TStatusTag::Error);
      sendIfAny(e.what());
      return false;
    }
  }
  // A step that finds no iteration left, an empty list included, takes back the run it was counted
  // as above.
  if (NoMoreIterations())
    --FIteration.InternalRunCount;
  return true;
}

// A missing property and a blank one both give an empty name, which SetLoopVariable takes as
// nothing to set.
std::string TZBBaseUserAction::LoopVariableName()
{
  const IPropertyPtr variable = FPropertyStore->ByName("Variable");
  return variable ? variable->GetValueAsString() : std::string();
}

void TZBBaseUserAction::SetLoopVariable(const Platform::Variant& value)
{
  if (const std::string name = LoopVariableName(); !name.empty())
    SetVariable(name, value);
}

// The order matters: both properties are checked before any script runs, and the items are counted
// only after IteratorBeforeFirstIteration has had its chance to supply them.
void TZBBaseUserAction::InitialiseIterator(const ICustomActionExecuteContextPtr& context)
{
  if (FPropertyStore->IndexOf("Variable") < 0)
    throw EIteratorException("Iterator action invalid. Variable Property not found.");
  const IPropertyPtr failIfNone = FPropertyStore->ByName("FailIfNoIterations");
  if (!failIfNone)
    throw EIteratorException("Iterator action invalid. FailIfNoIterations Property not found.");
  CallOnFirstRunScriptEvent(*this);
  // A refusal ends in the general handler of DoIteratorCustomExecute, not the EIteratorException
  // one.
  if (!IteratorBeforeFirstIteration(context))
    throw Exception("");
  // No list at all counts as 0 items.
  FIteration.SetIterationCount(FIteratorList ? FIteratorList->Count() : 0);
  SendMessage("Iterator initialised with " + std::to_string(FIteration.IterationCount) + " items",
              TStatusTag::Information);
  // Iterations are numbered from 1.
  FIteration.CurrentIteration = 1;
  FIteration.Initialised = true;
  if (failIfNone->GetAsBoolean() && NoMoreIterations())
    throw EIteratorException("Failing because there are no iterations to perform.");
  const std::string variable = LoopVariableName();
  // A blank name is accepted unless the runtime insists on a variable; a name that is given must
  // already be defined.
  if (variable.empty() && IteratorIsVariableCompulsory(context))
    throw EIteratorException("No variable has been set for the iterator.");
  if (!variable.empty() && !IsVariableDefined(variable))
    throw EIteratorException("Iterator variable " + variable + " has not been defined.");
  // With nothing to iterate the loop variable is left untouched. Otherwise it holds the first
  // value before the after-initialisation script runs.
  if (!NoMoreIterations())
    SetLoopVariable(IteratorCurrentValue(context));
  if (RunsAfterInitialisationScript())
    CallOnAfterInitialisationEvent(*this, FIteration.IterationCount);
}

void TZBBaseUserAction::IteratorTail(const ICustomActionExecuteContextPtr& context)
{
  // The script must run before the increment so that it receives the number of the iteration just
  // finished: after the second one it gets 2, and CurrentIteration then becomes 3.
  CallOnAfterEachIterationScript(*this, FIteration.CurrentIteration);
  ++FIteration.CurrentIteration;
  // After the last iteration the loop variable keeps its last value.
  if (NoMoreIterations())
    return;
  // An EIteratorException passes through unchanged so that the caller still logs it alone; other
  // errors are given a prefix saying which step failed.
  try {
    SetLoopVariable(IteratorCurrentValue(context));
  } catch (const EIteratorException&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception(std::string("Error Setting Variable: ") + e.what());
  }
}

void TZBBaseUserAction::IteratorNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  GetNextActionSourceEx(*this, state, next, FIteration.Error, FIteration.ResetChildren, FIteration.CurrentIteration,
                        NoMoreIterations(), FIteration.Initialised);
  // An exit request lasts until the step after the children has been decided, so it is dropped
  // only after the call above.
  if (state == TZBNextActionSourceState::nsAfterChildren)
    FIteration.ExitLoopCalled = false;
}

// The base class chooses first; its choice is replaced only when the action passed in is this one.
IZBActionPtr TZBBaseUserAction::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  IZBActionPtr next = TZBAction::GetNextAction(context, Action);
  // A loop without executable children runs through its items by
  // executing itself once per item.
  if (IsIteratorAction() && FIteration.Initialised && Action && Action.get() == static_cast<IZBAction*>(this) &&
      !NoMoreIterations() && !GetFirstExcutableChildAction())
    return Self();
  return next;
}

std::string TZBBaseUserAction::GetStatusText()
{
  const std::string text = TZBAction::GetStatusText();
  // A completed action keeps the base text, even for a loop; otherwise a loop shows its iteration
  // status.
  if (text.starts_with("Completed") || !IsIteratorAction())
    return text;
  return IteratorStatusText();
}

std::string TZBBaseUserAction::IteratorStatusText()
{
  return FIteration.StatusText(NoMoreIterations());
}

void TZBBaseUserAction::Reset()
{
  if (FIteration.Initialised)
    FIteration.StartNewPass();
  // Unlike a built-in loop's, an Exit Loop request is dropped by every reset.
  FIteration.ExitLoopCalled = false;
  FTimedOut = false;
}

// An action whose iterator was never initialised gets the base reset without the Reset call here.
void TZBBaseUserAction::ResetBuildStatus()
{
  TZBAction::ResetBuildStatus();
  if (FIteration.Initialised)
    Reset();
}

} // namespace Kavlo
