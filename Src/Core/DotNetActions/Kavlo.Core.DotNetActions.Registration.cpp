#include "Core/DotNetActions/Kavlo.Core.DotNetActions.Registration.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Registration.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.CustomAction.h"

#include <mutex>

namespace Kavlo {

namespace {

// The hosted framework is installed, or its configuration could not be read.
bool DotNetActionsKnown(IDotNetFrameWorkInfoService& frameWorks)
{
  return frameWorks.GetFrameWorkByVersion(cHostedFramework) || !frameWorks.GetConfigurationError().empty();
}

const TClassMeta* ProcessDotNetActionClass()
{
  return DotNetActionsKnown(*DotNetFrameWorkInfoService()) ? &TZBDotNetCustomAction::ClassMeta() : nullptr;
}

} // namespace

void RegisterDotNetCustomActions()
{
  TZBDotNetCustomAction::RegisterScriptMethod();
  SetCustomActionClassSource(TZBUserActionImplType::atDotNet, &ProcessDotNetActionClass);
}

void RegisterDotNetCustomActions(IDotNetFrameWorkInfoService& frameWorks)
{
  if (!DotNetActionsKnown(frameWorks))
    return;
  TZBDotNetCustomAction::RegisterScriptMethod();
  SetCustomActionClass(TZBUserActionImplType::atDotNet, &TZBDotNetCustomAction::ClassMeta());
}

void UnregisterDotNetCustomActions()
{
  SetCustomActionClass(TZBUserActionImplType::atDotNet, nullptr);
  SetCustomActionClassSource(TZBUserActionImplType::atDotNet, nullptr);
}

void StartDotNetHosting()
{
  // Starting the runtime, which installs signal handlers and suspends
  // attached threads for collections, waits for the first .NET action.
  static std::once_flag started;
  std::call_once(started, [] { RegisterDotNetHosting(); });
}

TManagedAssemblyPtr LoadActionAssembly(IAssemblyCache& cache, const std::string& name)
{
  StartDotNetHosting();
  try {
    return cache.LoadAssembly(name);
  } catch (const ECLRException& error) {
    // Found under another framework's folder, the error says which.
    if (error.ManagedException().TypeName != "System.IO.FileNotFoundException" || NamesOtherCLRVersions(error))
      throw;
  }
  return nullptr;
}

} // namespace Kavlo
