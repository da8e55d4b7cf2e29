#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"

#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// Owns the master Environment namespace (the process environment as it was
// when the manager was made) and the master Application namespace (the
// built-in system variables and those module packages add). Application
// instances work on clones and refill them from here.
class TGlobalVariablesNamespaceManager : public TWeakReferencedObject, public IGlobalVariableNameSpaceManager
{
public:
  TGlobalVariablesNamespaceManager();
  // Registers the class as the singleton IGlobalVariableNameSpaceManager.
  static void RegisterTypes();

  IVariableNameSpacePtr GetSystemVariableNamespace() override;
  IVariableNameSpacePtr GetEnvironmentVariableNamespace() override;
  // Rebuilds the master from the captured start values (putting them back
  // into the live environment) and fills the namespace with its clones.
  void ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace) override;
  void Lock() override;
  void Unlock() override;

private:
  void CaptureEnvironmentStartValues();
  void LoadEnvironmentVariables();
  void CreateSystemVariables();

  IVariableNameSpacePtr FSystemVariables;
  IVariableNameSpacePtr FEnvironmentVariables;
  std::vector<std::string> FEnvironmentStartValues;
  std::recursive_mutex FMonitor;
};

} // namespace Kavlo
