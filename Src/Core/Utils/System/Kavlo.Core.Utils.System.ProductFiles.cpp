/*
 * Builds the paths of the product's option, variable, project and data files from the system's
 * folders, and finds out whether the machine options file can be written. That answer is kept in
 * one mutex-guarded object shared by IsZarnbuildINIWritable and ForgetZarnbuildINIWritable. The
 * ini and variable file functions only compose names, while GetDefaultProjectDir may create its
 * folder.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"

#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace Kavlo {

namespace {

constexpr const char* ProductFolder = "Quenvale5";

std::string UserProductFile(const std::string& name)
{
  return TPathUtils::GetUserAppDataFolder() + "/" + ProductFolder + "/" + name;
}

// The file appears with the first save, so a missing file whose folder can
// be written counts as writable.
bool MachineIniWritable()
{
  const std::string fileName = GetProductIniFileName();
  // For an existing file its own permission decides; the folder is not looked at.
  if (::access(fileName.c_str(), F_OK) == 0)
    return ::access(fileName.c_str(), W_OK) == 0;
  std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  std::error_code ignored;
  // Climbs to the nearest folder that exists, since the missing ones would have to be made inside
  // it. With /a present and /a/b missing, /a must be a writable directory. The error code overload
  // makes a failed check count as missing instead of throwing.
  while (!folder.empty() && !std::filesystem::exists(folder, ignored))
    folder = folder.parent_path();
  return !folder.empty() && std::filesystem::is_directory(folder, ignored) && ::access(folder.c_str(), W_OK) == 0;
}

// Whether the machine options file is writable, once found out.
struct TKeptWritable
{
  std::mutex Lock;
  std::optional<bool> Answer;
};

TKeptWritable& KeptWritable()
{
  // Built on the first call, which the language makes thread-safe.
  static TKeptWritable kept;
  return kept;
}

} // namespace

std::string GetProductIniFileName()
{
  // No separator is added after the common folder, so that path must already end in one, unlike
  // the user folder in UserProductFile.
  return TPathUtils::GetCommonAppDataFolder() + "Kavlo/" + ProductFolder + "/Quenvale5.ini";
}

std::string GetProductUserIniFileName()
{
  return UserProductFile("Quenvale5.ini");
}

std::string GetZBUserVariablesIniFileName()
{
  return UserProductFile("UserVariables.ini");
}

std::string GetUserPersistentVarFile()
{
  return UserProductFile("PersistentVars.xml");
}

std::string GetDefaultProjectDir()
{
  try {
    const std::string folder = TPathUtils::GetMyDocumentsFolder() + "Quenvale Projects/";
    return TPathUtils::ForceDirectories(folder) ? folder : std::string();
  } catch (const Exception&) {
    return {};
  }
}

bool IsZarnbuildINIWritable()
{
  TKeptWritable& kept = KeptWritable();
  // The lock is held during the file check too, so threads asking at the same time share one
  // check.
  std::lock_guard lock(kept.Lock);
  if (!kept.Answer)
    kept.Answer = MachineIniWritable();
  return *kept.Answer;
}

void ForgetZarnbuildINIWritable()
{
  TKeptWritable& kept = KeptWritable();
  std::lock_guard lock(kept.Lock);
  kept.Answer.reset();
}

std::string FindProductDataFile(const std::string& name)
{
  const std::string candidates[] = {
    TPathUtils::GetAppPath() + name,
    Platform::TSpecialFolders::UserData() + "/Kavlo/" + name,
    Platform::TSpecialFolders::MachineData() + "/Kavlo/" + name,
    TPathUtils::GetModulePath() + KAVLO_DATA_FROM_LIBRARY_DIR "/" + name,
  };
  std::error_code error;
  for (const std::string& candidate : candidates)
    if (std::filesystem::exists(candidate, error))
      return candidate;
  // With no match the caller still gets a usable path to create or to name in a message, not an
  // empty string.
  return candidates[0];
}

} // namespace Kavlo
