#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TXmlNode;
}

// The installed .NET frameworks: the framework profiles of the runtime
// (one folder per framework under its profile folder) that
// "DotNetConfig.xml" describes.

namespace Kavlo {

enum class TZBDotNetToolType { ttNone, ttFramework, ttSDK, ttBoth };
enum class TZBDotNetArchitectureVer { ta32, ta64 };

class KAVLO_API IZBDotNetFrameWork : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{6B0C3C52-1A34-4D51-9B57-0E2F4C2C8B11}");

  virtual std::string GetFrameWorkVersion() = 0;
  virtual std::string GetFrameWorkLocation() = 0;
  virtual std::string GetFrameWork64Location() = 0;
  virtual std::string GetSDKLocation() = 0;
  virtual std::string GetSDK64Location() = 0;
  virtual std::string GetCLRVersion() = 0;
  virtual std::string GetCustomActionDirectory() = 0;
  virtual std::int32_t GetFrameWorkVersionBigInt() = 0;
  // ttFramework: the tool in the framework's folder, or, when it is not
  // there, in the backup framework's (followed on, each framework once);
  // ttSDK: in the SDK folder; "" for the other kinds.
  virtual std::string GetToolPath(const std::string& toolName, TZBDotNetToolType toolType,
                                  TZBDotNetArchitectureVer architecture) = 0;
};

using IZBDotNetFrameWorkPtr = std::shared_ptr<IZBDotNetFrameWork>;

class KAVLO_API IDotNetFrameWorkInfoService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{D7A1E1B4-5C2E-4F0B-8E8A-3A7C1F6E2D90}");

  virtual std::int32_t GetInstalledFrameWorkCount() = 0;
  virtual IZBDotNetFrameWorkPtr GetFrameWork(std::int32_t index) = 0;
  // Versions compare without regard to case; nullptr when none matches.
  virtual IZBDotNetFrameWorkPtr GetFrameWorkByVersion(const std::string& version) = 0;
  // The first framework of the greatest integer above 0; nullptr when none.
  virtual IZBDotNetFrameWorkPtr GetHighestFramework() = 0;
  virtual void Refresh() = 0;
  // Why the last refresh could not read the configuration file (the error
  // names the file); "" when it read it or had no need to.
  virtual std::string GetConfigurationError() = 0;
};

using IDotNetFrameWorkInfoServicePtr = std::shared_ptr<IDotNetFrameWorkInfoService>;

// One framework read from a "Framework" element of the configuration.
class KAVLO_API TZBDotNetFrameWork : public TWeakReferencedObject, public IZBDotNetFrameWork
{
public:
  // owner: the service that finds backup frameworks; configFileName names
  // the file in errors about the element.
  TZBDotNetFrameWork(std::weak_ptr<IDotNetFrameWorkInfoService> owner, const std::string& configFileName,
                     const Platform::TXmlNode& element, std::string location, std::string location64);

  std::string GetFrameWorkVersion() override { return FFrameWorkVersion; }
  std::string GetFrameWorkLocation() override { return FFrameWorkLocation; }
  std::string GetFrameWork64Location() override { return FFrameWork64Location; }
  std::string GetSDKLocation() override { return FSDKLocation; }
  std::string GetSDK64Location() override { return FSDK64Location; }
  std::string GetCLRVersion() override { return FCLRVersion; }
  std::string GetCustomActionDirectory() override { return FCustomActionDir; }
  std::int32_t GetFrameWorkVersionBigInt() override { return FVersionInt; }
  std::string GetToolPath(const std::string& toolName, TZBDotNetToolType toolType,
                          TZBDotNetArchitectureVer architecture) override;

private:
  std::string ToolPath(const std::string& toolName, TZBDotNetToolType toolType, TZBDotNetArchitectureVer architecture,
                       std::set<std::string>& visited);

  std::weak_ptr<IDotNetFrameWorkInfoService> FOwner;
  std::string FFrameWorkVersion;
  std::string FFrameWorkLocation;
  std::string FFrameWork64Location;
  std::string FBackupFramework;
  std::string FSDKLocation;
  std::string FSDK64Location;
  std::string FCLRVersion;
  std::string FCustomActionDir;
  std::int32_t FVersionInt = 0;
};

// The frameworks of the configuration file whose folder exists under the
// runtime's profile folder, in file order. Not thread-safe: filled on the
// first caller's thread and read afterwards.
class KAVLO_API TDotNetFrameWorkInfoService : public TWeakReferencedObject, public IDotNetFrameWorkInfoService
{
public:
  // configFileName: the "DotNetConfig.xml" to read; profilesRoot: the folder
  // of the framework folders ("" when the runtime is not installed).
  TDotNetFrameWorkInfoService(std::string configFileName, std::string profilesRoot);

  std::int32_t GetInstalledFrameWorkCount() override;
  IZBDotNetFrameWorkPtr GetFrameWork(std::int32_t index) override;
  IZBDotNetFrameWorkPtr GetFrameWorkByVersion(const std::string& version) override;
  IZBDotNetFrameWorkPtr GetHighestFramework() override;
  // Raises ".NET Configuration File <path> not found. ..." or "Error loading
  // .NET configuration file <path>: <reason>..." for an unreadable file, and
  // names the element and item that a framework lacks; the error is kept
  // until the next refresh.
  void Refresh() override;
  std::string GetConfigurationError() override { return FConfigurationError; }

  // The runtime's profile folder with a trailing "/"; "" when there is none.
  std::string GetFrameworkRootDir() const;

private:
  std::vector<IZBDotNetFrameWorkPtr> ReadFrameWorks();

  std::string FConfigFileName;
  std::string FProfilesRoot;
  std::vector<IZBDotNetFrameWorkPtr> FFrameWorkList;
  std::string FConfigurationError;
};

// The "DotNetConfig.xml" in programFolder when there is one, else the one in
// dataFolder when there is one, else the one in programFolder (named by the
// error about the missing file).
KAVLO_API std::string FindDotNetConfigFile(const std::string& programFolder, const std::string& dataFolder);

// A service over the configuration file and profile folder, refreshed; a
// configuration that could not be read leaves it without frameworks and
// with the error kept (GetConfigurationError) instead of raising it.
KAVLO_API IDotNetFrameWorkInfoServicePtr OpenDotNetFrameWorkInfoService(const std::string& configFileName,
                                                                        const std::string& profilesRoot);

// The process-wide service over the "DotNetConfig.xml" beside the program or
// in the data folder of the installed engine library, and the runtime's
// installed profiles; opened once, by the first call, and never raising:
// without a readable configuration .NET is unavailable and the rest of the
// engine runs.
KAVLO_API IDotNetFrameWorkInfoServicePtr DotNetFrameWorkInfoService();

// Raises ".NET is unavailable: " and the configuration's error when the
// service could not read its configuration file.
KAVLO_API void CheckDotNetConfiguration(IDotNetFrameWorkInfoService& frameWorks);

// "v4.0" gives 40, "v2.0.50727" 20: the first digit pair around a dot; a
// text without one is read as an integer, 0 when it is none.
KAVLO_API std::int32_t VersionToBigInt(const std::string& version);

} // namespace Kavlo
