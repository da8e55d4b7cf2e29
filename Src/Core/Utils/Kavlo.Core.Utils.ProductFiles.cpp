/*
 * Builds the paths of the product's settings files from the machine's and the user's config
 * folders, and finds a default project folder, which is created when missing.
 */
#include "Core/Utils/Kavlo.Core.Utils.ProductFiles.h"

#include "Core/Utils/Kavlo.Core.Utils.Paths.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <fcntl.h>
#include <unistd.h>

namespace Kavlo {

namespace {

constexpr const char* ProductFolder = "Quenvale5";

std::string UserProductFile(const std::string& name)
{
  // The user folder comes without a trailing "/", unlike the machine's folder below.
  return TPathUtils::GetUserAppDataFolder() + "/" + ProductFolder + "/" + name;
}

} // namespace

std::string GetProductIniFileName()
{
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
  // Tested once, at the first call; a later change of permissions goes unseen.
  static const bool writable = [] {
    // Without O_CREAT a missing file is not created and counts as not writable.
    const int fd = ::open(GetProductIniFileName().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
      return false;
    ::close(fd);
    return true;
  }();
  return writable;
}

} // namespace Kavlo
