/*
 * Keeps a loop's place between the runner's repeated executions of one action, and decides whether
 * the walk enters the children, returns to the loop or goes on to the parent. The first Execute of
 * a pass prepares the items and sets the loop variable; after the children have run, the walk
 * comes back to the loop, whose next Execute finishes that iteration and moves to the next item.
 * Execute and the walk share one TIterationState, so an error met during the walk waits there for
 * the next Execute to report it. Reset must clear Initialised before Execute can prepare the items
 * again.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr const char* OnFirstRun = "OnFirstRun";
constexpr const char* OnAfterInitialisation = "OnAfterInitialisation";
constexpr const char* OnBeforeEachIteration = "OnBeforeEachIteration";
constexpr const char* OnAfterEachIteration = "OnAfterEachIteration";

// Runs one iterator script; numberParam names the number it is given, if
// any. The per-iteration scripts also say where the loop stopped.
void CallIteratorScript(TZBAction& action, const char* name, const char* numberParam, std::int64_t number,
                        bool perIteration)
{
  const IZBActionScriptPtr script = action.GetScriptByName(name);
  // A missing or blank script counts as success, so a loop without scripts logs and raises nothing
  // here.
  if (!script || Platform::Trim(script->GetScript()).empty())
    return;
  const IZBActionScriptParamsPtr params = script->GetParams();
  // A script that lacks this parameter still runs, just without the number.
  if (numberParam)
    if (const IZBActionScriptParameterPtr param = params->GetParamByName(numberParam))
      param->SetValue(Platform::Variant(number));
  bool ran = false;
  {
    // The inner block ends the life of the run objects before the failure summary below is sent.
    // An exception from the script becomes an error line and leaves ran false, the same as a
    // failed run.
    const TScriptRunObjects runObjects(*params, {{"Action", action.AsInterface<IZBAction>()}});
    Platform::Variant result;
    try {
      ran = action.ExecuteScript(name, result);
    } catch (const std::exception& e) {
      action.SendMessage(e.what(), TStatusTag::Error);
    }
  }
  if (!ran) {
    action.SendMessage(ScriptSeparatorLine, TStatusTag::Error);
    action.SendMessage(std::string("Error in ") + name + " : " + script->GetScriptLanguage(), TStatusTag::Error);
    if (perIteration)
      action.SendMessage("Iterator stopped after " + std::to_string(number) + " iterations", TStatusTag::Error);
    action.SendMessage(ScriptSeparatorLine, TStatusTag::Error);
    // Raising leaves the outcome to the caller: InitialiseIterator and IteratorTail let it fail
    // Execute, while GetNextActionSourceEx catches it and stores the text.
    throw Exception("Script error : ");
  }
}

} // namespace

// Shared routines

void InitialiseIteratorScriptParams(const IZBActionScriptPtr& script)
{
  const std::string name = script->GetName();
  // OnFirstRun has no number, as it runs before the items are prepared; it passes the test below
  // by name and gets the Action parameter alone.
  const char* number = name == OnAfterInitialisation                ? "IterationCount"
    : name == OnBeforeEachIteration || name == OnAfterEachIteration ? "Iteration"
                                                                    : nullptr;
  if (!number && name != OnFirstRun)
    return;
  const IZBActionScriptParamsPtr params = script->GetParams();
  // Clearing first keeps the list free of duplicates when the same script is initialised more than
  // once.
  params->Clear();
  params->AddParam("Action", TScriptParamType::ptConst);
  if (number)
    params->AddParam(number, TScriptParamType::ptConst);
}

void AddIteratorScriptsInConstructor(TZBAction& action)
{
  for (const char* name : {OnFirstRun, OnAfterInitialisation, OnBeforeEachIteration, OnAfterEachIteration})
    InitialiseIteratorScriptParams(action.AddScript(name));
}

void CallOnFirstRunScriptEvent(TZBAction& action)
{
  CallIteratorScript(action, OnFirstRun, nullptr, 0, false);
}

void CallOnAfterInitialisationEvent(TZBAction& action, std::int64_t IterationCount)
{
  CallIteratorScript(action, OnAfterInitialisation, "IterationCount", IterationCount, false);
}

void CallOnBeforeEachIterationScript(TZBAction& action, std::int64_t Iteration)
{
  CallIteratorScript(action, OnBeforeEachIteration, "Iteration", Iteration, true);
}

void CallOnAfterEachIterationScript(TZBAction& action, std::int64_t Iteration)
{
  CallIteratorScript(action, OnAfterEachIteration, "Iteration", Iteration, true);
}

void GetNextActionSourceEx(TZBAction& action, TZBNextActionSourceState State, TZBNextAction& NextAction,
                           std::string& ErrorText, bool& ResetChildren, std::int64_t Iteration, bool NoMoreIterations,
                           bool Initialised)
{
  // A loop whose initialisation did not get far enough has no current item, so its children are
  // skipped.
  if (!Initialised) {
    NextAction = TZBNextAction::naDelegateToParent;
    return;
  }
  try {
    if (!NoMoreIterations) {
      if (State == TZBNextActionSourceState::nsBeforeChildren) {
        NextAction = TZBNextAction::naFirstChild;
        // The script runs after the first child has been chosen; if it raises, the handler below
        // replaces that choice with the loop itself.
        CallOnBeforeEachIterationScript(action, Iteration);
      } else {
        // Coming back to the loop makes the runner execute it again, and that execution advances
        // to the next item.
        NextAction = TZBNextAction::naSelf;
      }
      return;
    }
    // The status is set here just when the walk ends behind the children, as after ExitLoop. When
    // Execute itself finds no item left, the walk asks with nsBeforeChildren and the status stays
    // as it is.
    if (State == TZBNextActionSourceState::nsAfterChildren)
      action.SetActionStatus(TZBActionStatus::bsCompleted);
    NextAction = TZBNextAction::naDelegateToParent;
    ResetChildren = true;
  } catch (const std::exception& e) {
    // The walk has no result of its own to fail with, so the text is kept and the loop is chosen
    // again to report it.
    ErrorText = e.what();
    NextAction = TZBNextAction::naSelf;
  }
}

std::string GetIteratorStatusText(bool done, std::int64_t currentIteration, bool countKnown,
                                  std::int64_t iterationCount)
{
  // After the last of 3 items CurrentIteration is already 4, so the smaller value gives "Completed
  // x 3". The lower bound of 0 keeps a negative count out of the text.
  if (done)
    return "Completed x " + std::to_string(std::max<std::int64_t>(0, std::min(currentIteration, iterationCount)));
  std::string text = "Iteration " + std::to_string(currentIteration);
  if (countKnown)
    text += " of " + std::to_string(iterationCount);
  // "Iteration 5 of 10" has exactly 17 characters and stays; "Iteration 10 of 10" has 18 and
  // becomes "10/10".
  if (text.size() > 17)
    text = std::to_string(currentIteration) + (countKnown ? "/" + std::to_string(iterationCount) : std::string());
  return text;
}

// TIterationState

bool TIterationState::NoMoreIterations() const
{
  // An exit request outranks the counts, whatever items are left.
  if (ExitLoopCalled)
    return true;
  // Before initialisation the count is not settled yet, so the answer is that the loop may still
  // have items.
  if (!Initialised)
    return false;
  // With a known count of 3, iteration 3 still runs and 4 ends the loop; a count of 0 ends it at
  // iteration 1.
  return !(IterationCountSet && IterationCount >= CurrentIteration);
}

void TIterationState::SetIterationCount(std::int64_t count)
{
  IterationCount = count;
  IterationCountSet = true;
}

std::int32_t TIterationState::NextInternalRunCount(std::int32_t runCount) const
{
  // With a stored count of 5, a run count of 5 or more gives 6, while a run count of 0 gives 1.
  return runCount < InternalRunCount ? runCount + 1 : InternalRunCount + 1;
}

void TIterationState::StartNewPass()
{
  ExitLoopCalled = false;
  IterationCountSet = false;
  Initialised = false;
  ResetChildren = false;
}

std::string TIterationState::StatusText(bool noMoreIterations) const
{
  // A loop that is not initialised is shown as done, so after Reset the numbers kept from the last
  // pass read as a completed total.
  return GetIteratorStatusText(noMoreIterations || !Initialised, CurrentIteration, IterationCountSet, IterationCount);
}

// TZBBaseIterator

const TClassMeta& TZBBaseIterator::ClassMeta()
{
  using A = TZBBaseIterator;
  static const TClassMeta& meta = TClassBuilder<A>("TZBBaseIterator", &TZBAction::ClassMeta())
                                    .Property("ZBVariable", &A::GetZBVariable, &A::SetZBVariable)
                                    .TypeName("TVariableName")
                                    .Property("IterationCount", &A::GetIterationCount, &A::SetIterationCount)
                                    .NotStored()
                                    .Property("CurrentIteration", &A::GetCurrentIteration)
                                    .NotStored()
                                    .Field("VariableNotCompulsory", &A::VariableNotCompulsory)
                                    .NotStored()
                                    .Field("FailIfNoIterations", &A::FailIfNoIterations)
                                    .Register();
  return meta;
}

IZBInjectedIteratorPtr TZBBaseIterator::Injected()
{
  // Gives null when there is no injected action or it is not an iterator, which is why callers
  // test the result before use.
  return std::dynamic_pointer_cast<IZBInjectedIterator>(InjectedAction());
}

void TZBBaseIterator::ExitLoop()
{
  // Sets a flag and interrupts nothing; the loop ends when the walk or the next execution asks
  // NoMoreIterations.
  FState.ExitLoopCalled = true;
}

bool TZBBaseIterator::IsLoopAction()
{
  return true;
}

void TZBBaseIterator::Reset()
{
  // Without a pass under way there is nothing to discard, and the injected action is left alone
  // too.
  if (!FState.Initialised)
    return;
  FState.StartNewPass();
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->Reset();
}

void TZBBaseIterator::SetIterationCount(std::int64_t Value)
{
  FState.SetIterationCount(Value);
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->SetIterationCount(Value);
}

void TZBBaseIterator::SetCurrentIteration(std::int64_t Value)
{
  FState.CurrentIteration = Value;
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->SetCurrentIteration(Value);
}

void TZBBaseIterator::SetInitialised(bool Value)
{
  FState.Initialised = Value;
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->SetInitialised(Value);
}

void TZBBaseIterator::SetInternalRunCount(std::int32_t Value)
{
  FState.InternalRunCount = Value;
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->SetInternalRunCount(Value);
}

void TZBBaseIterator::SetExitLoopCalled(bool Value)
{
  FState.ExitLoopCalled = Value;
  if (const IZBInjectedIteratorPtr injected = Injected())
    injected->SetExitLoopCalled(Value);
}

void TZBBaseIterator::SetZBVariable(const TVariableName& Value)
{
  FZBVariable = Value;
}

bool TZBBaseIterator::NoMoreIterations()
{
  return FState.NoMoreIterations();
}

bool TZBBaseIterator::BeforeFirstIteration()
{
  return true;
}

void TZBBaseIterator::AfterLastIteration() {}

void TZBBaseIterator::AfterEachIteration() {}

bool TZBBaseIterator::Execute()
{
  // This is the text the walk stored when a script failed. It is cleared once sent, so the same
  // failure is not reported twice, and no counter moves.
  if (!FState.Error.empty()) {
    SendMessage(FState.Error, TStatusTag::Error);
    FState.Error.clear();
    return false;
  }
  // Counted before the work is done; the execution that finds no item left takes its step back
  // further down.
  SetInternalRunCount(FState.NextInternalRunCount(GetRunCount()));
  if (FState.ResetChildren)
    ResetChildrenAtRuntime(true);
  const auto sendIfAny = [this](const std::string& text) {
    if (!text.empty())
      SendMessage(text, TStatusTag::Error);
  };
  if (FState.Initialised) {
    try {
      // Being initialised means the children of the current item are behind us, so this call
      // closes that iteration first.
      IteratorTail();
    } catch (const EIteratorException& e) {
      sendIfAny(e.Message());
      return false;
    } catch (const std::exception& e) {
      SendMessage("Error updating iterator status after iteration #" + std::to_string(FState.CurrentIteration) + " : ",
                  TStatusTag::Error);
      SendMessage(e.what(), TStatusTag::Error);
      return false;
    }
  } else {
    try {
      InitialiseIterator();
    } catch (const EIteratorException& e) {
      sendIfAny(e.Message());
      return false;
    } catch (const std::exception& e) {
      SendMessage("The iterator could not be initialised.", TStatusTag::Error);
      // BeforeFirstIteration returning false arrives here as an exception with an empty text, so
      // the general line above stands alone.
      sendIfAny(e.what());
      return false;
    }
  }
  if (NoMoreIterations()) {
    // This execution began no iteration: a count raised from 3 to 4 above goes back to 3. A loop
    // that starts with no items passes here as well, straight after its initialisation.
    SetInternalRunCount(FState.InternalRunCount - 1);
    try {
      AfterLastIteration();
    } catch (const EIteratorException& e) {
      sendIfAny(e.Message());
      return false;
    } catch (const std::exception& e) {
      SendMessage("Error cleaning up after iterator : ", TStatusTag::Error);
      SendMessage(e.what(), TStatusTag::Error);
      return false;
    }
  }
  return true;
}

void TZBBaseIterator::SetLoopVariableToCurrentValue()
{
  // The value is read before the test for a variable, so a loop kind's GetCurrentValue also runs,
  // and can also fail, when no variable is set.
  const Platform::Variant value = GetCurrentValue();
  if (FZBVariable.empty())
    return;
  SetVariable(FZBVariable, value);
  SendMessage("Variable " + FZBVariable + " set to " + ShownValueFor(FZBVariable, value.AsString()),
              TStatusTag::Information);
}

void TZBBaseIterator::InitialiseIterator()
{
  // An exit flag left from before would make NoMoreIterations true at once and end the new pass
  // without an item.
  SetExitLoopCalled(false);
  CallOnFirstRunScriptEvent(*this);
  if (!BeforeFirstIteration())
    throw Exception("");
  SetCurrentIteration(1);
  // Must come before the checks below, because NoMoreIterations answers false for a loop that is
  // not initialised and an empty one would go unnoticed.
  SetInitialised(true);
  if (FailIfNoIterations && NoMoreIterations())
    throw EIteratorException("Failing because there are no iterations to perform.");
  if (FZBVariable.empty() && !VariableNotCompulsory)
    throw EIteratorException("No variable has been set for the iterator.");
  if (!FZBVariable.empty() && !IsVariableDefined(FZBVariable))
    throw EIteratorException("Iterator variable " + FZBVariable + " has not been defined.");
  // An empty loop has no current item to read, so the variable keeps its earlier value.
  if (!NoMoreIterations())
    SetLoopVariableToCurrentValue();
  CallOnAfterInitialisationEvent(*this, FState.IterationCount);
}

void TZBBaseIterator::IteratorTail()
{
  // The script gets the number of the iteration that just ended, so it has to run before the
  // counter moves on.
  CallOnAfterEachIterationScript(*this, FState.CurrentIteration);
  AfterEachIteration();
  SetCurrentIteration(FState.CurrentIteration + 1);
  if (NoMoreIterations()) {
    SendMessage("No more items found - iteration ended", TStatusTag::Success);
    // Keeps NoMoreIterations true for the rest of this Execute and for the walk's next question,
    // which then leads to the parent.
    SetExitLoopCalled(true);
    return;
  }
  try {
    SetLoopVariableToCurrentValue();
  } catch (const EIteratorException&) {
    // Rethrown as it is, so that its message reaches the log without the prefix given to other
    // errors.
    throw;
  } catch (const std::exception& e) {
    throw Exception(std::string("Error Setting Variable: ") + e.what());
  }
}

std::string TZBBaseIterator::GetStatusText()
{
  const std::string text = TZBAction::GetStatusText();
  // Another status text of the base class passes through unchanged; comparing nine characters also
  // works for a shorter or empty text.
  if (text.compare(0, 9, "Completed") != 0)
    return text;
  return FState.StatusText(NoMoreIterations());
}

void TZBBaseIterator::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  GetNextActionSourceEx(*this, state, next, FState.Error, FState.ResetChildren, FState.CurrentIteration,
                        NoMoreIterations(), FState.Initialised);
  // The exit request has just been used for the decision above. Clearing it earlier would lose the
  // request, and the loop would go round again.
  if (state == TZBNextActionSourceState::nsAfterChildren)
    SetExitLoopCalled(false);
}

IZBActionPtr TZBBaseIterator::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  IZBActionPtr next = TZBAction::GetNextAction(context, Action);
  // With no child to run, nothing would lead the walk back here, so the loop names itself as the
  // next action until its items are used up. The test on the object ID limits this to the step
  // that leaves the loop itself.
  if (FState.Initialised && Action && Action->GetObjectID() == GetObjectID() && !NoMoreIterations() &&
      !GetFirstExcutableChildAction())
    return Self();
  return next;
}

void TZBBaseIterator::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  for (const char* name : {"IterationCount", "CurrentIteration", "VariableNotCompulsory"})
    props.Add(name);
}

void TZBBaseIterator::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  alias.Add("[" + InternalGetActionName() + "]");
  alias.Add("ZBVariable=Loop Value Variable");
  alias.Add("FailIfNoIterations=Fail if no iterations");
}

void TZBBaseIterator::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  desc.Add("ZBVariable=The name of the variable that is set to the loop value for each iteration");
  desc.Add("FailIfNoIterations=Fail the action if no iterations will be performed");
}

void TZBBaseIterator::AddActionScripts()
{
  TZBAction::AddActionScripts();
  AddIteratorScriptsInConstructor(*this);
}

void TZBBaseIterator::InitialiseScriptParams(const IZBActionScriptPtr& script)
{
  TZBAction::InitialiseScriptParams(script);
  InitialiseIteratorScriptParams(script);
}

TZBActionType TZBBaseIterator::GetActionType()
{
  return TZBActionType::atIteratorAction;
}

} // namespace Kavlo
