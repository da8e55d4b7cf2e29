#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>

namespace Kavlo {

// Runs its children once per trigger file of the run (the process-wide
// trigger-file list), putting the file's name (also the loop variable),
// version, user name, comment and change action into the variables named.
// The core offers it to no project by itself: a host that wants it
// registers it with RegisterAction.
class KAVLO_API TTrigerFilesIteratorAction : public TZBBaseIterator
{
public:
  // The class's persistence description.
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  // Also names the loop variable.
  void SetFileNameVariable(const TVariableName& value);
  // Never raises.
  const TVariableName& GetFileNameVariable() const { return FFileNameVariable; }

  // TZBBaseIterator and TZBAction, documented there.
  Platform::Variant GetCurrentValue() override;
  bool BeforeFirstIteration() override;
  std::string GetActionName() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetHiddenProperties(Platform::TStringList& props) override;

  // The variables the current file's details go into; empty: not set.
  TVariableName VersionVariable;
  TVariableName UserNameVariable;
  TVariableName CommentVariable;
  TVariableName ActionVariable;

private:
  TVariableName FFileNameVariable;
};

} // namespace Kavlo
