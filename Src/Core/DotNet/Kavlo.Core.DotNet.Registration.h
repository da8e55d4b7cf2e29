#pragma once

// Switching .NET hosting on: a host calls it once; nothing in the engine does.
namespace Kavlo {

class IAssemblyCache;
class IDotNetFrameWorkInfoService;
class IKVCLRHost;

// Starts the hosted framework's runtime, sets the cache's domain up and
// registers the hosting options. The first failure stops it with nothing
// registered: "Unable to load the CLR for .NET Framework version v4.0 - ...",
// "Unable to start the .NET CLR - ..." or "Unable to initialise the .NET CLR - ...".
void RegisterDotNetHosting(IKVCLRHost& host, IDotNetFrameWorkInfoService& frameWorks, IAssemblyCache& cache);
// The same with the process's runtime, frameworks and cache.
void RegisterDotNetHosting();

} // namespace Kavlo
