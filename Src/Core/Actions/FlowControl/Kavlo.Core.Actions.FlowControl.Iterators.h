#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// The failure of an iterator; its message is shown unchanged.
class KAVLO_API EIteratorException : public Exception
{
public:
  using Exception::Exception;
};

// Where a loop stands in its items, kept between the loop action's
// executions: the built-in loops and the package-defined iterator actions
// keep the same state.
struct KAVLO_API TIterationState
{
  // Found while deciding the next action; the next execution reports it.
  std::string Error;
  bool Initialised = false;
  // Executions that began an iteration.
  std::int32_t InternalRunCount = 0;
  // 1-based.
  std::int64_t CurrentIteration = 0;
  std::int64_t IterationCount = 0;
  bool IterationCountSet = false;
  // The pass has ended: the next execution resets the children first.
  bool ResetChildren = false;
  // An Exit Loop action or the end of the items stopped the loop.
  bool ExitLoopCalled = false;

  // Stopped, or initialised with the count passed; an unknown count never ends.
  bool NoMoreIterations() const;
  // Stores the count and marks it known.
  void SetIterationCount(std::int64_t count);
  // The internal run count at an execution: one more than the last, or one
  // more than the action's run count when that is lower (a new run).
  std::int32_t NextInternalRunCount(std::int32_t runCount) const;
  // A new pass starts at the next execution; the counts stay for the status text.
  void StartNewPass();
  // The loop's status text, done when no iterations are left.
  std::string StatusText(bool noMoreIterations) const;
};

// The base of loop actions that run their children once per item: keeps the
// iteration state, sets the loop variable, runs the four iterator scripts
// and answers the runner's walk. A pass begins when the runner first
// executes the loop; each later execution advances to the next item, until
// no item is left and the walk goes on after the loop.
class KAVLO_API TZBBaseIterator : public TZBAction,
                                  public virtual IZBIteratorAction,
                                  public virtual IZBActionNeedsRuntimeReset,
                                  public virtual IZBInjectedIterator
{
public:
  // The class's persistence description.
  static const TClassMeta& ClassMeta();

  // IZBIteratorAction: ExitLoop ends the loop after this iteration.
  // IZBIteratorAction
  void ExitLoop() override;
  bool IsLoopAction() override;
  // IZBActionNeedsRuntimeReset and IZBInjectedIterator: a new pass starts
  // at the next execution; the last counts stay for the status text.
  void Reset() override;
  // IZBInjectedIterator: each setter also reaches the injected action.
  void SetIterationCount(std::int64_t Value) override;
  void SetCurrentIteration(std::int64_t Value) override;
  void SetInitialised(bool Value) override;
  void SetInternalRunCount(std::int32_t Value) override;
  void SetExitLoopCalled(bool Value) override;

  // Where the loop stands; plain fields that never raise.
  bool GetExitLoopCalled() const { return FState.ExitLoopCalled; }
  std::int64_t GetCurrentIteration() const { return FState.CurrentIteration; }
  std::int64_t GetIterationCount() const { return FState.IterationCount; }
  std::int32_t GetInternalRunCount() const { return FState.InternalRunCount; }
  const TVariableName& GetZBVariable() const { return FZBVariable; }

  // The variable that receives each item; empty: none.
  virtual void SetZBVariable(const TVariableName& Value);
  // The value of the current item.
  virtual Platform::Variant GetCurrentValue() = 0;
  // The hooks of a loop kind; EIteratorException fails the loop's execution
  // with its message, any other exception with a line of its own too.
  virtual bool NoMoreIterations();
  // Prepares the items; false fails the initialisation.
  virtual bool BeforeFirstIteration();
  // Cleans up once no item is left.
  virtual void AfterLastIteration();
  // Advances to the next item.
  virtual void AfterEachIteration();

  // TZBAction, documented there. Execute starts the pass or advances to the
  // next item; a failure is logged and answers false, never raised.
  bool Execute() override;
  std::string GetStatusText() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  using TZBAction::GetNextAction;
  // A loop without executable children runs through its items by
  // executing itself once per item.
  IZBActionPtr GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action) override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IZBActionScriptPtr& script) override;
  TZBActionType GetActionType() override;

  // The loop may run without a loop variable, and fails when it has no item.
  bool VariableNotCompulsory = false;
  bool FailIfNoIterations = false;

private:
  void InitialiseIterator();
  void IteratorTail();
  // Sets the loop variable, when there is one, to the current item.
  void SetLoopVariableToCurrentValue();
  IZBInjectedIteratorPtr Injected();

  TVariableName FZBVariable;
  // Every write of a counter or flag also reaches the injected action.
  TIterationState FState;
};

// The iterator routines that loop actions of every kind share.

// Declares the parameters of the four iterator scripts; other scripts are
// left alone.
KAVLO_API void InitialiseIteratorScriptParams(const IZBActionScriptPtr& script);
// Adds the four iterator scripts, with their parameters, to the action.
KAVLO_API void AddIteratorScriptsInConstructor(TZBAction& action);

// Each runs the iterator script of its name when it has text; a script that
// fails sends its Error lines and raises EIteratorException.
KAVLO_API void CallOnFirstRunScriptEvent(TZBAction& action);
KAVLO_API void CallOnAfterInitialisationEvent(TZBAction& action, std::int64_t IterationCount);
KAVLO_API void CallOnBeforeEachIterationScript(TZBAction& action, std::int64_t Iteration);
KAVLO_API void CallOnAfterEachIterationScript(TZBAction& action, std::int64_t Iteration);

// The walk's decision for a loop: first child or the loop itself while an
// item is left, the parent once none is. A failing OnBeforeEachIteration
// script leaves its message in ErrorText and answers the loop itself, whose
// next execution reports it.
KAVLO_API void GetNextActionSourceEx(TZBAction& action, TZBNextActionSourceState State, TZBNextAction& NextAction,
                                     std::string& ErrorText, bool& ResetChildren, std::int64_t Iteration,
                                     bool NoMoreIterations, bool Initialised);

// "Completed x N" once done, else "Iteration N of M", shortened to "N/M"
// when longer than 17 characters. No count below zero is shown.
KAVLO_API std::string GetIteratorStatusText(bool done, std::int64_t currentIteration, bool countKnown,
                                            std::int64_t iterationCount);

} // namespace Kavlo
