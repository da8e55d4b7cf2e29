/*
 * Tracks which part of a try block a run is in and picks the action the run goes to when an action
 * fails, the build is stopped or the list is left. A frame finds its Catch, Finally and End once,
 * from the siblings behind the Try. StartBlock then records the part being entered, and the Handle
 * methods choose their answer by that part; nullptr means that the frame offers no place to
 * continue. The stack holds one frame per open Try, so PushTry and Pop have to stay paired.
 */
#include "Core/Stepping/Kavlo.Core.Stepping.ActionExceptionStack.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"

namespace Kavlo {

namespace {

[[noreturn]] void AssertionFailure()
{
  throw Exception("Assertion failure");
}

bool IsType(const IZBActionPtr& action, TZBActionType type)
{
  return action && action->GetActionType() == type;
}

} // namespace

TZBExceptionFrame::TZBExceptionFrame(const IZBActionPtr& ATryAction)
{
  SetTryAction(ATryAction);
}

IZBActionPtr TZBExceptionFrame::GetTryAction()
{
  return FTryAction;
}

// Rebuilds the whole frame, so a frame given another Try keeps nothing of the old one. Unless a
// Catch or Finally comes next after the Try, the other parts stay null, even when an End follows.
void TZBExceptionFrame::SetTryAction(const IZBActionPtr& value)
{
  if (!value)
    AssertionFailure();
  FTryAction = value;
  FCatchAction.reset();
  FFinallyAction.reset();
  FEndAction.reset();
  FExceptionOccurred = false;
  FStopOccurred = false;
  FCurrentBlock = TZBExceptionBlockType::ebNone;

  IZBActionPtr next = SignificantNextSibling(value);
  if (IsType(next, TZBActionType::atCatchAction))
    FCatchAction = next;
  else if (IsType(next, TZBActionType::atFinallyAction))
    FFinallyAction = next;
  else
    return;
  if (FCatchAction) {
    // The flag sits in the Catch action and not in the frame, so one left by an earlier pass
    // through the block has to be cleared here.
    if (auto katch = Supports<IZBCatchAction>(FCatchAction))
      katch->SetException(false);
    next = SignificantNextSibling(FCatchAction);
    if (IsType(next, TZBActionType::atFinallyAction))
      FFinallyAction = next;
    else if (IsType(next, TZBActionType::atEndAction))
      FEndAction = next;
  }
  // Reached with or without a Catch, so Try-Finally-End and Try-Catch-Finally-End both find their
  // End here.
  if (FFinallyAction) {
    next = SignificantNextSibling(FFinallyAction);
    if (IsType(next, TZBActionType::atEndAction))
      FEndAction = next;
  }
  if (FEndAction)
    if (auto end = Supports<IZBEndAction>(FEndAction))
      end->SetException(false);
}

IZBActionPtr TZBExceptionFrame::GetCatchAction()
{
  return FCatchAction;
}

IZBActionPtr TZBExceptionFrame::GetFinallyAction()
{
  return FFinallyAction;
}

IZBActionPtr TZBExceptionFrame::GetEndAction()
{
  return FEndAction;
}

bool TZBExceptionFrame::GetStopOccurred()
{
  return FStopOccurred;
}

TZBExceptionBlockType TZBExceptionFrame::GetCurrentBlock()
{
  return FCurrentBlock;
}

bool TZBExceptionFrame::ExceptionOccurred()
{
  return FExceptionOccurred;
}

IZBActionPtr TZBExceptionFrame::FinallyOrEnd()
{
  return FFinallyAction ? FFinallyAction : FEndAction;
}

// Without an End nothing is recorded, and the caller still returns its own answer.
void TZBExceptionFrame::StoreFailureAtEnd(const std::string& errorActionDesc, const std::string& errorMsg)
{
  if (auto end = Supports<IZBEndAction>(FEndAction)) {
    end->StoreErrors(errorActionDesc, errorMsg);
    end->SetException(true);
    end->SetRunResult(false);
  }
}

void TZBExceptionFrame::StartBlock(const IZBActionPtr& value)
{
  if (!value)
    AssertionFailure();
  switch (value->GetActionType()) {
  case TZBActionType::atTryAction:
    FExceptionOccurred = false;
    FStopOccurred = false;
    FCurrentBlock = TZBExceptionBlockType::ebTry;
    break;
  case TZBActionType::atCatchAction:
    FExceptionOccurred = false;
    FStopOccurred = false;
    FCurrentBlock = TZBExceptionBlockType::ebCatch;
    break;
  // Both flags survive the step into the Finally, so an exception or stop that led there can still
  // be asked for while it runs.
  case TZBActionType::atFinallyAction:
    FCurrentBlock = TZBExceptionBlockType::ebFinally;
    break;
  default:
    throw Exception("Invalid action passed to TZBExceptionFrame.StartBlock");
  }
}

// With Try, Catch, Finally and End present, a failure in the Try returns the Catch, one in the
// Catch returns the Finally and one in the Finally returns the End. Without a Catch, a failure in
// the Try is stored in the End and returns the Finally.
IZBActionPtr TZBExceptionFrame::HandleException(const std::string& errorActionDesc, const std::string& errorMsg)
{
  FExceptionOccurred = true;
  switch (FCurrentBlock) {
  case TZBExceptionBlockType::ebTry:
    if (FCatchAction) {
      if (auto katch = Supports<IZBCatchAction>(FCatchAction)) {
        katch->SetErrors(errorActionDesc, errorMsg);
        katch->SetException(true);
      }
      // The Catch takes the failure over, so the frame no longer reports it as open.
      FExceptionOccurred = false;
      return FCatchAction;
    }
    StoreFailureAtEnd(errorActionDesc, errorMsg);
    return FinallyOrEnd();
  case TZBExceptionBlockType::ebCatch:
    StoreFailureAtEnd(errorActionDesc, errorMsg);
    return FinallyOrEnd();
  case TZBExceptionBlockType::ebFinally:
    StoreFailureAtEnd(errorActionDesc, errorMsg);
    return FEndAction;
  case TZBExceptionBlockType::ebNone:
    break;
  }
  return nullptr;
}

IZBActionPtr TZBExceptionFrame::HandleStopBuild(bool ARunResult)
{
  FStopOccurred = true;
  IZBActionPtr answer;
  switch (FCurrentBlock) {
  case TZBExceptionBlockType::ebTry:
  case TZBExceptionBlockType::ebCatch:
    answer = FinallyOrEnd();
    break;
  case TZBExceptionBlockType::ebFinally:
    answer = FEndAction;
    break;
  case TZBExceptionBlockType::ebNone:
    return nullptr;
  }
  // The End is told now, although a Finally may run first, so it has the stop and the result by
  // the time the run reaches it.
  if (auto end = Supports<IZBEndAction>(FEndAction)) {
    end->SetStopBuild(true);
    end->SetRunResult(ARunResult);
  }
  return answer;
}

IZBActionPtr TZBExceptionFrame::HandleAction_ExitActionList()
{
  switch (FCurrentBlock) {
  case TZBExceptionBlockType::ebTry:
  case TZBExceptionBlockType::ebCatch:
    return FinallyOrEnd();
  case TZBExceptionBlockType::ebFinally:
    return FEndAction;
  case TZBExceptionBlockType::ebNone:
    break;
  }
  return nullptr;
}

// A null action raises in the frame's constructor, before the stack has changed.
void TZBActionExceptionBlockStack::PushTry(const IZBActionPtr& AAction)
{
  auto frame = std::make_shared<TZBExceptionFrame>(AAction);
  FStack.push_back(frame);
  frame->StartBlock(AAction);
}

// Hands the frame over to the caller; an empty stack gives nullptr and does not raise.
IZBExceptionFramePtr TZBActionExceptionBlockStack::Pop()
{
  if (FStack.empty())
    return nullptr;
  IZBExceptionFramePtr top = std::move(FStack.back());
  FStack.pop_back();
  return top;
}

IZBExceptionFramePtr TZBActionExceptionBlockStack::Peek()
{
  return FStack.empty() ? nullptr : FStack.back();
}

int TZBActionExceptionBlockStack::Depth()
{
  return static_cast<int>(FStack.size());
}

void TZBActionExceptionBlockStack::Clear()
{
  FStack.clear();
}

} // namespace Kavlo
