#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class ICustomAction;
class ICustomExecuteAction;
class ICustomIteratorAction;

// Runs a package-defined action whose code is a native object named by the
// definition's ProgID: a new object for every execution and validation,
// called through the interface of the definition's base type.
//
// Lock order: FCallLock is a leaf. It guards the standard and
// execute-program objects and the context of the call that runs now; a
// terminate request (from another thread) or an output line (from a reader
// thread) takes counted references under it and calls out after letting go.
class TZBComBasedAction : public TZBBaseUserAction, public virtual IStdIOCallback
{
public:
  static const TClassMeta& ClassMeta();

  void TerminateAction() override;

  // IStdIOCallback: live output of a started program.
  bool RequiresSync() override { return false; }
  void OnStdOutData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  void OnStdErrData(const std::shared_ptr<IProcess>& process, const std::string& text) override;

protected:
  void ActionDefLoaded(const IZBUserActionDefPtr& def) override;
  void Rebind() override;
  bool DoCustomExecute(const ICustomActionExecuteContextPtr& context) override;
  bool DoCustomValidate(const ICustomActionValidateContextPtr& context) override;
  void DoCustomLoaded(const ICustomActionDesignTimeContextPtr& /*context*/) override {}
  void DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& /*context*/) override {}
  bool IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context) override;
  Platform::Variant IteratorCurrentValue(const ICustomActionExecuteContextPtr& context) override;
  bool IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context) override;
  bool RunsAfterInitialisationScript() override { return false; }

private:
  // Holds the object and the context for one call, under the lock.
  class TCallScope;

  bool ExecuteStandard(const ICustomActionExecuteContextPtr& context, const IInterfacePtr& object);
  bool ExecuteProgram(const ICustomActionExecuteContextPtr& context, const IInterfacePtr& object);
  bool StartProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program);
  void SendOutput(const std::string& text, bool errorStream);

  std::string FProgID;
  std::mutex FCallLock;
  std::shared_ptr<ICustomAction> FStdAction;
  std::shared_ptr<ICustomExecuteAction> FExecAction;
  ICustomActionExecuteContextPtr FCustomActionContext;
  // The run thread's only.
  std::shared_ptr<ICustomIteratorAction> FIteratorAction;
  Platform::TStringList FOutPut;
  bool FLiveCapture = false;
};

} // namespace Kavlo
