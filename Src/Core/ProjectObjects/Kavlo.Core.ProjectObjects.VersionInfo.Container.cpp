/*
 * Implements the parts of the version model that do more than store a field: the exclusive file
 * types, the Name=Value key list and the version texts derived from numbers or keys. The getters
 * compute their result at each call, so the order in which numbers, keys and switches are set does
 * not matter to them.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.Container.h"

#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.DateTime.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

using Platform::TStringList;

TVersionInfoContainer::TVersionInfoContainer(TTryExpandProc expandProc)
  : FKeys(std::make_unique<TStringList>()), FExpandProc(std::move(expandProc))
{}

TVersionInfoContainer::~TVersionInfoContainer() = default;

void TVersionInfoContainer::SetIsDLLFileType(bool value)
{
  // Setting one file type clears the other two, so at most one is on. Setting false leaves the
  // others alone: DLL true, driver true, DLL false ends with driver still on.
  FDLL = value;
  if (value)
    FDriver = FVXD = false;
}

void TVersionInfoContainer::SetIsDriverFileType(bool value)
{
  FDriver = value;
  if (value)
    FDLL = FVXD = false;
}

void TVersionInfoContainer::SetIsVXDFileType(bool value)
{
  FVXD = value;
  if (value)
    FDLL = FDriver = false;
}

void TVersionInfoContainer::SetVersionInfoKeys(const std::string& value)
{
  FKeys->SetText(value);
}

std::string TVersionInfoContainer::GetVersionInfoKeys()
{
  return FKeys->Text();
}

void TVersionInfoContainer::SetProductVersionString(const std::string& value)
{
  SetVersionInfoKey("ProductVersion", value);
}

void TVersionInfoContainer::SetFileVersionString(const std::string& value)
{
  SetVersionInfoKey("FileVersion", value);
}

void TVersionInfoContainer::SetVersionInfoKey(const std::string& Name, const std::string& Value)
{
  const std::string line = Name + "=" + Value;
  // An existing key is replaced in place, so it keeps its position and no second line of that name
  // is added.
  if (const int index = FKeys->IndexOfName(Name); index >= 0)
    FKeys->SetString(index, line);
  else
    FKeys->Add(line);
}

void TVersionInfoContainer::RemoveVersionInfoKey(const std::string& Name)
{
  if (const int index = FKeys->IndexOfName(Name); index >= 0)
    FKeys->Delete(index);
}

std::string TVersionInfoContainer::GetCompileDate()
{
  return TDateTimeUtils::DateToISO8601(Platform::Now(), false);
}

std::string TVersionInfoContainer::GetFileVersion()
{
  return std::to_string(FMajor) + "." + std::to_string(FMinor) + "." + std::to_string(FRelease) + "." +
    std::to_string(FBuild);
}

std::string TVersionInfoContainer::GetProductVersion()
{
  const std::string version = FLinkFileAndProductVersion ? GetFileVersion() : FProductVersion;
  return version.empty() ? FKeys->Values("ProductVersion") : version;
}

std::string TVersionInfoContainer::GetProductVersionString()
{
  return FAutoUpdateProductVersionString ? GetProductVersion() : FKeys->Values("ProductVersion");
}

std::string TVersionInfoContainer::GetFileVersionString()
{
  return FAutoUpdateFileVersionString ? GetFileVersion() : FKeys->Values("FileVersion");
}

bool TVersionInfoContainer::TryExpandExpression(const std::string& Name, const std::string& Value, bool Flag,
                                                std::string& Result)
{
  // Without an expand procedure every expansion fails, and GenerateVersionInfoRC then returns
  // false.
  return FExpandProc && FExpandProc(Name, Value, Result, Flag);
}

} // namespace Kavlo
