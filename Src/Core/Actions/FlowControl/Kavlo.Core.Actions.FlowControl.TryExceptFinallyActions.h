#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"

namespace Kavlo {

// The sibling after (or before) an action that counts for a try block:
// disabled actions and comments are passed over; empty when none.
IZBActionPtr SignificantNextSibling(const IZBActionPtr& action);
IZBActionPtr SignificantPrevSibling(const IZBActionPtr& action);

// A try block that does not have the Try, Catch, Finally, End order.
class EProjectStructure : public Exception
{
public:
  using Exception::Exception;
};

// The shared base of Try, Catch, Finally and End: a block is a run of
// siblings, matched by their places among the siblings; each checks its
// partners before it runs.
class TZBExceptionBlockAction : public TZBFlowControlAction
{
public:
  static const TClassMeta& ClassMeta();

  // Raises EProjectStructure naming what is out of place.
  virtual void CheckProjectStructure() = 0;
  // The structure check as a validation finding for "Project Structure".
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

protected:
  // The structure check for Execute: a failure is an Error message.
  bool StructureIsSound();
};

class TZBTryAction : public TZBExceptionBlockAction,
                     public virtual IZBActionNeedsRuntimeReset,
                     public virtual IZBTryAction
{
public:
  static const TClassMeta& ClassMeta();

  void CheckProjectStructure() override;
  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  // IZBActionNeedsRuntimeReset: the retries count afresh.
  void Reset() override;
  bool GetException() override;
  void SetException(bool value) override;
  void ResetBuildStatus() override;

private:
  bool FException = false;
};

class TZBExceptAction : public TZBExceptionBlockAction, public virtual IZBCatchAction
{
public:
  static const TClassMeta& ClassMeta();

  void CheckProjectStructure() override;
  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  // Before the children: without a caught failure the children are passed by.
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  void SetException(bool value) override;
  bool GetException() override;
  void SetErrors(const std::string& errorActionDesc, const std::string& errorMsg) override;
  void ResetBuildStatus() override;

  TVariableName ErrorsVariableName;
  TVariableName ErrorActionVariableName;
  bool AppendErrors = false;

private:
  bool FException = false;
  std::string FErrors;
  std::string FErrorActionDesc;
};

class TZBFinallyAction : public TZBExceptionBlockAction, public virtual IZBFinallyAction
{
public:
  static const TClassMeta& ClassMeta();

  void CheckProjectStructure() override;
  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
};

class TZBEndBlockAction : public TZBExceptionBlockAction, public virtual IZBEndAction
{
public:
  static const TClassMeta& ClassMeta();

  void CheckProjectStructure() override;
  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  // The stored failing action's description, when there is one.
  std::string GetErrorActionDescription() override;
  void SetRunResult(bool value) override;
  bool GetRunResult() override;
  void SetException(bool value) override;
  bool GetException() override;
  void SetStopBuild(bool value) override;
  bool GetStopBuild() override;
  void StoreErrors(const std::string& errorActionDesc, const std::string& errorMsg) override;
  void ResetBuildStatus() override;

private:
  bool FRunResult = true;
  bool FStopBuild = false;
  bool FException = false;
  std::string FErrorActionDesc;
  std::string FErrors;
};

// Always fails, with its expanded message as an Error line.
class TZBRaiseExceptionAction : public TZBFlowControlAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  bool GetIsErrorFatal() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  std::string ExceptionMessage = "Exception raised";
};

// Registers the five classes with the action type registry.
void RegisterTryExceptFinallyActions();

} // namespace Kavlo
