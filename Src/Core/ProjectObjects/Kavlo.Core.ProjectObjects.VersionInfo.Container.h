/*
 * Holds the version settings of one file in memory, from which TVersionInfo generates a resource
 * script. Most accessors only store or return a field; the others keep the file types exclusive,
 * edit the key list or derive a version text. The numeric version and the version texts among the
 * keys are separate data, and the link and auto-update switches decide which of them a getter
 * reports.
 */
#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

// The version model behind NewVersionInformation: the version information
// a build stamps into a file.
class TVersionInfoContainer : public IVersionInformation
{
public:
  explicit TVersionInfoContainer(TTryExpandProc expandProc);
  // Defined in the source file because TStringList is only declared here, and deleting it through
  // the unique_ptr needs the complete type.
  ~TVersionInfoContainer() override;

  void SetMajorVersion(std::int32_t value) override { FMajor = value; }
  void SetMinorVersion(std::int32_t value) override { FMinor = value; }
  void SetReleaseVersion(std::int32_t value) override { FRelease = value; }
  void SetBuildVersion(std::int32_t value) override { FBuild = value; }
  void SetProductVersion(const std::string& value) override { FProductVersion = value; }
  void SetIsDebugFlag(bool value) override { FDebug = value; }
  void SetIsPrivateFlag(bool value) override { FPrivate = value; }
  void SetIsPreReleaseFlag(bool value) override { FPreRelease = value; }
  void SetIsSpecialFlag(bool value) override { FSpecial = value; }
  void SetIsDLLFileType(bool value) override;
  void SetIsDriverFileType(bool value) override;
  void SetIsVXDFileType(bool value) override;
  void SetFileSubType(std::uint32_t value) override { FFileSubType = value; }
  void SetLocale(std::int32_t value) override { FLocale = value; }
  void SetCodePage(std::int32_t value) override { FCodePage = value; }
  void SetVersionInfoKeys(const std::string& value) override;
  void SetIncludeCompileDate(bool value) override { FIncludeCompileDate = value; }
  void SetLinkFileAndProductVersion(bool value) override { FLinkFileAndProductVersion = value; }
  void SetAutoUpdateFileVersionString(bool value) override { FAutoUpdateFileVersionString = value; }
  void SetAutoUpdateProductVersionString(bool value) override { FAutoUpdateProductVersionString = value; }
  void SetAutoIncBuild(bool value) override { FAutoIncBuild = value; }
  void SetIncludeVerInfo(bool value) override { FIncludeVerInfo = value; }
  void SetProductVersionString(const std::string& value) override;
  void SetFileVersionString(const std::string& value) override;
  void SetVersionInfoKey(const std::string& Name, const std::string& Value) override;
  void RemoveVersionInfoKey(const std::string& Name) override;

  bool GetAutoIncBuild() override { return FAutoIncBuild; }
  bool GetIncludeVerInfo() override { return FIncludeVerInfo; }
  std::string GetCompileDate() override;
  std::int32_t GetMajorVersion() override { return FMajor; }
  std::int32_t GetMinorVersion() override { return FMinor; }
  std::int32_t GetReleaseVersion() override { return FRelease; }
  std::int32_t GetBuildVersion() override { return FBuild; }
  std::string GetProductVersion() override;
  std::string GetFileVersion() override;
  std::string GetProductVersionString() override;
  std::string GetFileVersionString() override;
  bool GetIsDebugFlag() override { return FDebug; }
  bool GetIsPrivateFlag() override { return FPrivate; }
  bool GetIsPreReleaseFlag() override { return FPreRelease; }
  bool GetIsSpecialFlag() override { return FSpecial; }
  bool GetIsDLLFileType() override { return FDLL; }
  bool GetIsDriverFileType() override { return FDriver; }
  bool GetIsVXDFileType() override { return FVXD; }
  std::uint32_t GetFileSubType() override { return FFileSubType; }
  std::int32_t GetLocale() override { return FLocale; }
  std::int32_t GetCodePage() override { return FCodePage; }
  std::string GetVersionInfoKeys() override;
  bool GetIncludeCompileDate() override { return FIncludeCompileDate; }
  bool GetLinkFileAndProductVersion() override { return FLinkFileAndProductVersion; }
  bool GetAutoUpdateFileVersionString() override { return FAutoUpdateFileVersionString; }
  bool GetAutoUpdateProductVersionString() override { return FAutoUpdateProductVersionString; }
  bool TryExpandExpression(const std::string& Name, const std::string& Value, bool Flag, std::string& Result) override;

private:
  std::int32_t FMajor = 0;
  std::int32_t FMinor = 0;
  std::int32_t FRelease = 0;
  std::int32_t FBuild = 0;
  // Read only while FLinkFileAndProductVersion is off; otherwise the file version is reported in
  // its place.
  std::string FProductVersion;
  // The four build flags are independent of each other and may be combined, unlike the file types
  // below.
  bool FDebug = false;
  bool FPreRelease = false;
  bool FSpecial = false;
  bool FPrivate = false;
  // At most one of these three is true, which the setters ensure. All false stands for none of
  // these types, and the script then gets FILETYPE 0x1L.
  bool FDLL = false;
  bool FDriver = false;
  bool FVXD = false;
  std::uint32_t FFileSubType = 0;
  // Locale and code page together name the string block of the script, each as four hex digits:
  // 1033 is 0409 and 1252 is 04E4, which gives "040904E4".
  std::int32_t FLocale = 1033;
  std::int32_t FCodePage = 1252;
  // One Name=Value line per key, never null after construction. The FileVersion and ProductVersion
  // texts are kept here too, apart from the numbers above.
  std::unique_ptr<Platform::TStringList> FKeys;
  bool FIncludeCompileDate = false;
  bool FLinkFileAndProductVersion = true;
  // On, the file version text is built from the four numbers; off, it is the FileVersion key.
  bool FAutoUpdateFileVersionString = true;
  // Off by default, unlike the file version's switch, so the product version text comes from the
  // ProductVersion key until this is turned on.
  bool FAutoUpdateProductVersionString = false;
  // Only stored for callers: nothing in this class raises the build number.
  bool FAutoIncBuild = true;
  bool FIncludeVerInfo = true;
  // May be empty; TryExpandExpression then returns false for every text.
  TTryExpandProc FExpandProc;
};

} // namespace Kavlo
