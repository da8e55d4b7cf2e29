#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"

#include <functional>
#include <string>

namespace Kavlo {

// Writes a project to a file; true on success, raises on I/O errors.
using TSaveProjectMethod = std::function<bool(const IZBProjectPtr& project, const std::string& fileName)>;

// How Save Project writes; unset, the writer its extension chooses writes it.
THostHook<TSaveProjectMethod>& SaveProjectMethod();

// Saves the running project (the outermost real one) to its own file, or a
// copy of it as a ".qvp5" or ".qvz5" file.
class TZBSaveProjectAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  bool Execute() override;
  std::string GetActionName() override;
  int GetHelpTopicID() override;
  std::string GetQuickHelpFilename() override;
  std::string GetFormattedDescription() override;
  bool CanRunUnderAsync() override;

  bool SaveAs = false;
  // Expanded at run time.
  std::string TargetPath;
};

} // namespace Kavlo
