/*
 * Turns the XML configuration file into a list of framework objects and answers queries about
 * their versions, folders and tool paths. Refresh drives the reading: it finds the profile root,
 * loads the document and builds one object for each Framework element whose folder exists, keeping
 * the error text when that fails. Lookups then work on the finished list in file order. Each
 * framework holds a weak reference back to the service, which it follows to reach its backup
 * framework when a tool is missing from its own folder. The service must be owned by a shared_ptr
 * before Refresh runs.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"

#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

namespace Kavlo {

namespace {

using Platform::TXmlNode;

constexpr const char* ProductName = "Quenvale";
constexpr const char* ConfigFileName = "DotNetConfig.xml";

// An empty path stays empty instead of becoming "/", so callers can still tell that there is no
// folder. "/a" becomes "/a/", and "/a/" is returned unchanged.
std::string WithTrailingSlash(const std::string& path)
{
  return path.empty() || path.back() == '/' ? path : path + '/';
}

// The text of a child element; nullopt when there is none.
std::optional<std::string> ChildText(const TXmlNode& element, const char* name)
{
  if (const TXmlNode child = element.SelectSingleNode(name))
    return child.Text();
  return std::nullopt;
}

// Unwraps an item the element must have. The version goes into the message so that the faulty
// element can be found in the file; it is empty while the version attribute itself is being read.
std::string Required(std::optional<std::string> value, const std::string& version, const char* item,
                     const std::string& fileName)
{
  if (!value)
    throw Exception("The Framework element \"" + version + "\" of " + fileName + " has no " + item);
  return std::move(*value);
}

} // namespace

// Members are initialized in the order of their declaration, so both framework locations must stay
// declared before the SDK locations copied from them. The copies read the members, because the
// parameters have already been moved from.
TZBDotNetFrameWork::TZBDotNetFrameWork(std::weak_ptr<IDotNetFrameWorkInfoService> owner, const std::string& fileName,
                                       const TXmlNode& element, std::string location, std::string location64)
  : FOwner(std::move(owner)),
    FFrameWorkLocation(std::move(location)),
    FFrameWork64Location(std::move(location64)),
    // The runtime keeps its SDK tools (sn, al, resgen, ilasm, gacutil, the
    // compilers) in each profile's own folder; the SDKInstallPath entries
    // name registry keys, which have nothing to say here.
    FSDKLocation(FFrameWorkLocation),
    FSDK64Location(FFrameWork64Location)
{
  // Read first, since the error about a missing "integer" attribute quotes this version.
  FFrameWorkVersion = Required(element.GetAttribute("version"), "", "\"version\" attribute", fileName);
  FVersionInt =
    Platform::StrToInt(Required(element.GetAttribute("integer"), FFrameWorkVersion, "\"integer\" attribute", fileName));
  // Without a CLRVersion element the name of the framework's folder serves: a location ending in
  // "/4.0" gives "4.0". An element that is present but empty gives "", not the folder name.
  FCLRVersion = ChildText(element, "CLRVersion").value_or(Platform::ExtractFileName(FFrameWorkLocation));
  FCustomActionDir = ChildText(element, "CustomActionDirectory").value_or("");
  FBackupFramework = ChildText(element, "BackupFramework").value_or("");
}

std::string TZBDotNetFrameWork::GetToolPath(const std::string& toolName, TZBDotNetToolType toolType,
                                            TZBDotNetArchitectureVer architecture)
{
  // One set is shared by the whole chain of backups that this call follows; a new call starts with
  // an empty one.
  std::set<std::string> visited;
  return ToolPath(toolName, toolType, architecture, visited);
}

std::string TZBDotNetFrameWork::ToolPath(const std::string& toolName, TZBDotNetToolType toolType,
                                         TZBDotNetArchitectureVer architecture, std::set<std::string>& visited)
{
  const bool is64 = architecture == TZBDotNetArchitectureVer::ta64;
  switch (toolType) {
  case TZBDotNetToolType::ttFramework: {
    // Folded because backups are found without regard to case: "V2.0" and "v2.0" must count as the
    // same framework, or a ring spelled in mixed case would not be recognized.
    visited.insert(Platform::FoldName(FFrameWorkVersion));
    std::string path = WithTrailingSlash(is64 ? FFrameWork64Location : FFrameWorkLocation);
    path = (path.empty() ? "/" : path) + toolName;
    // The path is returned even when no file is there, so a caller that needs the tool must check
    // for it. With 4.0 backed by 2.0 and the tool in neither folder, the result is the path in
    // 2.0's folder, the last one asked.
    if (TPathUtils::FileExists(path) || FBackupFramework.empty() ||
        visited.contains(Platform::FoldName(FBackupFramework)))
      return path;
    // A backup already asked counts as missing: a ring of backups ends.
    const IDotNetFrameWorkInfoServicePtr owner = FOwner.lock();
    // The cast reaches the private ToolPath, which takes the visited set; the public GetToolPath
    // would start a new set and lose track of the ring. If the service is gone, or the backup is
    // not installed, this framework's own path is the answer.
    const auto backup =
      owner ? std::dynamic_pointer_cast<TZBDotNetFrameWork>(owner->GetFrameWorkByVersion(FBackupFramework)) : nullptr;
    return backup ? backup->ToolPath(toolName, toolType, architecture, visited) : path;
  }
  // SDK tools have no fallback: the path is built without looking at the disk or at the backup
  // framework.
  case TZBDotNetToolType::ttSDK: {
    const std::string folder = WithTrailingSlash(is64 ? FSDK64Location : FSDKLocation);
    return (folder.empty() ? "/" : folder) + toolName;
  }
  case TZBDotNetToolType::ttNone:
  case TZBDotNetToolType::ttBoth:
    break;
  }
  return {};
}

TDotNetFrameWorkInfoService::TDotNetFrameWorkInfoService(std::string configFileName, std::string profilesRoot)
  : FConfigFileName(std::move(configFileName)), FProfilesRoot(std::move(profilesRoot))
{}

std::int32_t TDotNetFrameWorkInfoService::GetInstalledFrameWorkCount()
{
  return static_cast<std::int32_t>(FFrameWorkList.size());
}

IZBDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetFrameWork(std::int32_t index)
{
  // The range is checked while the index is still signed; a negative one would turn into a huge
  // position in the cast below.
  if (index < 0 || index >= GetInstalledFrameWorkCount())
    throw Exception("No .NET framework at index " + std::to_string(index));
  return FFrameWorkList[static_cast<std::size_t>(index)];
}

IZBDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetFrameWorkByVersion(const std::string& version)
{
  // When two elements carry the same version, the first in file order wins.
  for (const IZBDotNetFrameWorkPtr& framework : FFrameWorkList)
    if (Platform::SameName(framework->GetFrameWorkVersion(), version))
      return framework;
  return nullptr;
}

IZBDotNetFrameWorkPtr TDotNetFrameWorkInfoService::GetHighestFramework()
{
  IZBDotNetFrameWorkPtr highest;
  // Starting at 0 with a strict comparison leaves out frameworks whose integer is 0 or less, and
  // keeps the earlier of two equals: for 20, 40, 40 the first 40 is returned.
  std::int32_t highestInt = 0;
  for (const IZBDotNetFrameWorkPtr& framework : FFrameWorkList)
    if (framework->GetFrameWorkVersionBigInt() > highestInt) {
      highest = framework;
      highestInt = framework->GetFrameWorkVersionBigInt();
    }
  return highest;
}

std::string TDotNetFrameWorkInfoService::GetFrameworkRootDir() const
{
  return TPathUtils::DirectoryExists(FProfilesRoot) ? WithTrailingSlash(FProfilesRoot) : std::string();
}

void TDotNetFrameWorkInfoService::Refresh()
{
  // Both are emptied before reading, so a failed refresh leaves no frameworks from the previous
  // one, and a successful one leaves no old error. Framework pointers handed out earlier stay
  // valid through their own shared ownership.
  FFrameWorkList.clear();
  FConfigurationError.clear();
  try {
    FFrameWorkList = ReadFrameWorks();
  } catch (const Exception& error) {
    FConfigurationError = error.Message();
    throw;
  }
}

std::vector<IZBDotNetFrameWorkPtr> TDotNetFrameWorkInfoService::ReadFrameWorks()
{
  const std::string root = GetFrameworkRootDir();
  // Tested before the configuration file: without a profile folder the list is simply empty, and a
  // missing file is not an error.
  if (root.empty())
    return {};
  if (!TPathUtils::FileExists(FConfigFileName))
    throw Exception(".NET Configuration File " + FConfigFileName + " not found. You may need to reinstall " +
                    ProductName);
  const Platform::TXmlDocumentPtr document = Platform::TXmlDocument::Create();
  if (!document->Load(FConfigFileName))
    throw Exception("Error loading .NET configuration file " + FConfigFileName + ": " + document->ParseError().Reason +
                    "\r\nYou may need to reinstall " + ProductName);

  // A 64-bit process: the runtime's folders serve it, there is no second view.
  const auto self = std::dynamic_pointer_cast<IDotNetFrameWorkInfoService>(shared_from_this());
  // The pointer to the service above comes from shared_from_this, which throws unless a shared_ptr
  // already owns the service, so this cannot run from the constructor. The frameworks store it as
  // a weak_ptr, which avoids a cycle with the list that owns them.
  std::vector<IZBDotNetFrameWorkPtr> frameworks;
  for (const TXmlNode& element : document->SelectNodes("//Framework")) {
    const std::optional<std::string> directory = ChildText(element, "Directory");
    if (!directory)
      throw Exception("The Framework element \"" + element.GetAttribute("version").value_or("") + "\" of " +
                      FConfigFileName + " has no Directory");
    // The root already ends in "/", so the directory is appended as it stands.
    std::string location = root + *directory;
    // A framework that is described but not installed is skipped silently. Its version and integer
    // attributes are then not checked, whereas a missing Directory raises for every element.
    if (TPathUtils::DirectoryExists(location))
      frameworks.push_back(
        std::make_shared<TZBDotNetFrameWork>(self, FConfigFileName, element, std::move(location), ""));
  }
  return frameworks;
}

std::string FindDotNetConfigFile(const std::string& programFolder, const std::string& dataFolder)
{
  const std::string besideProgram = WithTrailingSlash(programFolder) + ConfigFileName;
  if (TPathUtils::FileExists(besideProgram))
    return besideProgram;
  const std::string inData = WithTrailingSlash(dataFolder) + ConfigFileName;
  return TPathUtils::FileExists(inData) ? inData : besideProgram;
}

IDotNetFrameWorkInfoServicePtr OpenDotNetFrameWorkInfoService(const std::string& configFileName,
                                                              const std::string& profilesRoot)
{
  // Construction and reading are separate steps because Refresh needs the shared_ptr made here.
  auto service = std::make_shared<TDotNetFrameWorkInfoService>(configFileName, profilesRoot);
  try {
    service->Refresh();
  } catch (const Exception&) {
    // Kept by the service: raised by whatever needs .NET, each time.
  }
  return service;
}

IDotNetFrameWorkInfoServicePtr DotNetFrameWorkInfoService()
{
  // A local static is initialized once even when several threads make the first call together;
  // that covers the opening only, not a later Refresh.
  static const IDotNetFrameWorkInfoServicePtr service = [] {
    const std::string dataFolder = TPathUtils::GetModulePath() + KAVLO_DATA_FROM_LIBRARY_DIR;
    return OpenDotNetFrameWorkInfoService(FindDotNetConfigFile(TPathUtils::GetAppPath(), dataFolder),
                                          KAVLO_MONO_PROFILES_DIR);
  }();
  return service;
}

void CheckDotNetConfiguration(IDotNetFrameWorkInfoService& frameWorks)
{
  if (const std::string error = frameWorks.GetConfigurationError(); !error.empty())
    throw Exception(".NET is unavailable: " + error);
}

std::int32_t VersionToBigInt(const std::string& version)
{
  // The pattern keeps the digit on each side of the first dot and drops the rest, so "v4.7.2"
  // becomes "47" and gives 47. A text that does not match passes through unchanged: "45" gives 45,
  // and "abc" fails to parse and gives 0.
  std::int32_t value = 0;
  return Platform::TryStrToInt(RegEx::Replace(version, R"(^\w*(\d)\.(\d).*)", "$1$2"), value) ? value : 0;
}

} // namespace Kavlo
