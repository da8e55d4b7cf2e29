#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <vector>

namespace Kavlo {

// One open try block: found from its Try action by walking the siblings.
// Used by one run thread only.
class TZBExceptionFrame : public TWeakReferencedObject, public virtual IZBExceptionFrame
{
public:
  explicit TZBExceptionFrame(const IZBActionPtr& ATryAction);

  IZBActionPtr GetTryAction() override;
  void SetTryAction(const IZBActionPtr& value) override;
  IZBActionPtr GetCatchAction() override;
  IZBActionPtr GetFinallyAction() override;
  IZBActionPtr GetEndAction() override;
  bool GetStopOccurred() override;
  TZBExceptionBlockType GetCurrentBlock() override;
  IZBActionPtr HandleAction_ExitActionList() override;
  IZBActionPtr HandleException(const std::string& errorActionDesc, const std::string& errorMsg) override;
  IZBActionPtr HandleStopBuild(bool ARunResult) override;
  bool ExceptionOccurred() override;
  void StartBlock(const IZBActionPtr& value) override;

private:
  // The Finally, else the End: where a catch part or a stop continues.
  IZBActionPtr FinallyOrEnd();
  // The End records an uncaught failure.
  void StoreFailureAtEnd(const std::string& errorActionDesc, const std::string& errorMsg);

  IZBActionPtr FTryAction;
  IZBActionPtr FCatchAction;
  IZBActionPtr FFinallyAction;
  IZBActionPtr FEndAction;
  TZBExceptionBlockType FCurrentBlock = TZBExceptionBlockType::ebNone;
  bool FExceptionOccurred = false;
  bool FStopOccurred = false;
};

// The open try blocks of a running list; the top is the innermost. Used by
// one run thread only.
class TZBActionExceptionBlockStack : public TWeakReferencedObject, public virtual IZBActionExceptionBlockStack
{
public:
  void PushTry(const IZBActionPtr& AAction) override;
  IZBExceptionFramePtr Pop() override;
  IZBExceptionFramePtr Peek() override;
  int Depth() override;
  void Clear() override;

private:
  std::vector<IZBExceptionFramePtr> FStack; // the back is the top
};

} // namespace Kavlo
