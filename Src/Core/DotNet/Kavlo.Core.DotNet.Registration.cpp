/*
 * Switches .NET hosting on in a fixed order: the runtime starts, then the cache must yield an
 * application domain, and the options are registered last, so a failure in either earlier step
 * leaves them unregistered.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.Registration.h"

#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"

namespace Kavlo {

void RegisterDotNetHosting(IKVCLRHost& host, IDotNetFrameWorkInfoService& frameWorks, IAssemblyCache& cache)
{
  StartHostedRuntime(host, frameWorks);
  if (!cache.GetAppDomain())
    throw Exception("Unable to initialise the .NET CLR - Quenvale requires at least version 2.0 of the .NET "
                    "framework.");
  RegisterCLROptions();
}

void RegisterDotNetHosting()
{
  RegisterDotNetHosting(*CLRHost(), *DotNetFrameWorkInfoService(), *CoreAssemblyCache());
}

} // namespace Kavlo
