#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace Kavlo {

enum class TZBDialogState : std::uint8_t { dsNoDialog, dsDialogClosed, dsDialogKilled };

// What the watcher of a started program found. A Linux machine that runs
// the engine shows no modal dialogs a program could stall behind, so the
// monitor only follows the process: GetRunning is true until the process
// ends, the state stays dsNoDialog and the text empty.
class KAVLO_API IZBDialogMonitor : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8763885F-60A8-4A41-B9E5-F5D2F8C2C7D1}");

  virtual bool GetRunning() = 0;
  virtual TZBDialogState GetDialogState() = 0;
  virtual std::string GetDialogText() = 0;
};

using IZBDialogMonitorPtr = std::shared_ptr<IZBDialogMonitor>;

// A monitor of the process with this identifier; one that cannot be
// watched (it has ended already) reports not running.
KAVLO_API IZBDialogMonitorPtr CreateDialogMonitor(pid_t processID);

} // namespace Kavlo
