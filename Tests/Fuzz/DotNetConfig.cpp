// The .NET framework configuration read from any bytes, over a profile folder
// with the folders "4.5" and "2.0" (each holding the tool "tool.exe" in turn).
// A refused file leaves the list empty; a loaded one lists only frameworks
// whose folder exists, and every tool path ends, backup rings included.
#include "Fuzz/FuzzSupport.h"
#include "Support/TempFolder.h"

#ifdef KAVLO_WITH_MONO
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"

#include <filesystem>

using namespace Kavlo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static Testing::TTempFolder Folder;
  static const bool laidOut = [] {
    std::filesystem::create_directories(Folder.File("profiles/4.5"));
    std::filesystem::create_directories(Folder.File("profiles/2.0"));
    Folder.Write("profiles/2.0/tool.exe", "");
    return true;
  }();
  (void)laidOut;
  const std::string config = Folder.Write("DotNetConfig.xml", std::string(Fuzzing::TextOf(data, size)));
  auto service = std::make_shared<TDotNetFrameWorkInfoService>(config, Folder.File("profiles"));
  try {
    service->Refresh();
  } catch (const Exception&) {
    Fuzzing::Check(service->GetInstalledFrameWorkCount() == 0, "a refused file left frameworks");
    return 0;
  }
  for (std::int32_t i = 0; i < service->GetInstalledFrameWorkCount(); ++i) {
    const IZBDotNetFrameWorkPtr framework = service->GetFrameWork(i);
    Fuzzing::Check(TPathUtils::DirectoryExists(framework->GetFrameWorkLocation()), "a framework without folder",
                   framework->GetFrameWorkLocation());
    for (const auto type : {TZBDotNetToolType::ttFramework, TZBDotNetToolType::ttSDK})
      (void)framework->GetToolPath("tool.exe", type, TZBDotNetArchitectureVer::ta32);
    Fuzzing::Check(service->GetFrameWorkByVersion(framework->GetFrameWorkVersion()) != nullptr,
                   "a listed framework is not found by its version");
  }
  if (const IZBDotNetFrameWorkPtr highest = service->GetHighestFramework())
    Fuzzing::Check(highest->GetFrameWorkVersionBigInt() > 0, "the highest framework has no integer above 0");
  return 0;
}
#else
// Without .NET hosting there is nothing to read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t)
{
  return 0;
}
#endif
