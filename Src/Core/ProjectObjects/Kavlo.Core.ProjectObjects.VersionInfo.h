#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

class IZBAction;
class IPropertySet;
enum class TStatusTag : std::uint8_t;

// What a file's version information says.
struct TVersionRec
{
  std::string FileName;
  std::string FullFileName;
  std::string FileVersion;
  std::string Signature;
  std::uint16_t MajorVersion = 0;
  std::uint16_t MinorVersion = 0;
  std::uint16_t ReleaseVersion = 0;
  std::uint16_t BuildVersion = 0;
  std::string CompanyName;
  std::string FileDescription;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademarks;
  std::string OriginalFilename;
  std::string ProductName;
  std::string ProductVersion;
  std::string Comments;
  bool Loaded = false;
};

// Expands the value of a version key into result; false when it cannot.
using TTryExpandProc =
  std::function<bool(const std::string& name, const std::string& value, std::string& result, bool flag)>;

class IWritableVersionInformation : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0C4789F0-1C88-4B5A-B0A6-68AD73CA11A4}");

  virtual void SetMajorVersion(std::int32_t value) = 0;
  virtual void SetMinorVersion(std::int32_t value) = 0;
  virtual void SetReleaseVersion(std::int32_t value) = 0;
  virtual void SetBuildVersion(std::int32_t value) = 0;
  virtual void SetProductVersion(const std::string& value) = 0;
  virtual void SetIsDebugFlag(bool value) = 0;
  virtual void SetIsPrivateFlag(bool value) = 0;
  virtual void SetIsPreReleaseFlag(bool value) = 0;
  virtual void SetIsSpecialFlag(bool value) = 0;
  // Setting one file type clears the other two.
  virtual void SetIsDLLFileType(bool value) = 0;
  virtual void SetIsDriverFileType(bool value) = 0;
  virtual void SetIsVXDFileType(bool value) = 0;
  virtual void SetFileSubType(std::uint32_t value) = 0;
  virtual void SetLocale(std::int32_t value) = 0;
  virtual void SetCodePage(std::int32_t value) = 0;
  // All key lines (name=value) as one text.
  virtual void SetVersionInfoKeys(const std::string& value) = 0;
  virtual void SetIncludeCompileDate(bool value) = 0;
  virtual void SetLinkFileAndProductVersion(bool value) = 0;
  virtual void SetAutoUpdateFileVersionString(bool value) = 0;
  virtual void SetAutoUpdateProductVersionString(bool value) = 0;
  virtual void SetAutoIncBuild(bool value) = 0;
  virtual void SetIncludeVerInfo(bool value) = 0;
  // Set the keys "ProductVersion" and "FileVersion".
  virtual void SetProductVersionString(const std::string& value) = 0;
  virtual void SetFileVersionString(const std::string& value) = 0;
  virtual void SetVersionInfoKey(const std::string& Name, const std::string& Value) = 0;
  virtual void RemoveVersionInfoKey(const std::string& Name) = 0;
};

class IVersionInformation : public virtual IWritableVersionInformation
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A0273CA9-5EC4-44FA-8526-AFA3D2961380}");

  virtual bool GetAutoIncBuild() = 0;
  virtual bool GetIncludeVerInfo() = 0;
  // The current date and time in ISO 8601.
  virtual std::string GetCompileDate() = 0;
  virtual std::int32_t GetMajorVersion() = 0;
  virtual std::int32_t GetMinorVersion() = 0;
  virtual std::int32_t GetReleaseVersion() = 0;
  virtual std::int32_t GetBuildVersion() = 0;
  // The file version while linked, else the stored text, else the key "ProductVersion".
  virtual std::string GetProductVersion() = 0;
  // major.minor.release.build.
  virtual std::string GetFileVersion() = 0;
  virtual std::string GetProductVersionString() = 0;
  virtual std::string GetFileVersionString() = 0;
  virtual bool GetIsDebugFlag() = 0;
  virtual bool GetIsPrivateFlag() = 0;
  virtual bool GetIsPreReleaseFlag() = 0;
  virtual bool GetIsSpecialFlag() = 0;
  virtual bool GetIsDLLFileType() = 0;
  virtual bool GetIsDriverFileType() = 0;
  virtual bool GetIsVXDFileType() = 0;
  virtual std::uint32_t GetFileSubType() = 0;
  virtual std::int32_t GetLocale() = 0;
  virtual std::int32_t GetCodePage() = 0;
  virtual std::string GetVersionInfoKeys() = 0;
  virtual bool GetIncludeCompileDate() = 0;
  virtual bool GetLinkFileAndProductVersion() = 0;
  virtual bool GetAutoUpdateFileVersionString() = 0;
  virtual bool GetAutoUpdateProductVersionString() = 0;
  // False without an expansion procedure.
  virtual bool TryExpandExpression(const std::string& Name, const std::string& Value, bool Flag,
                                   std::string& Result) = 0;
};

using IVersionInformationPtr = std::shared_ptr<IVersionInformation>;

// The version information a build stamps into a file.
class TVersionInfoContainer : public IVersionInformation
{
public:
  explicit TVersionInfoContainer(TTryExpandProc expandProc);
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
  std::string FProductVersion;
  bool FDebug = false;
  bool FPreRelease = false;
  bool FSpecial = false;
  bool FPrivate = false;
  bool FDLL = false;
  bool FDriver = false;
  bool FVXD = false;
  std::uint32_t FFileSubType = 0;
  std::int32_t FLocale = 1033;
  std::int32_t FCodePage = 1252;
  std::unique_ptr<Platform::TStringList> FKeys;
  bool FIncludeCompileDate = false;
  bool FLinkFileAndProductVersion = true;
  bool FAutoUpdateFileVersionString = true;
  bool FAutoUpdateProductVersionString = false;
  bool FAutoIncBuild = true;
  bool FIncludeVerInfo = true;
  TTryExpandProc FExpandProc;
};

// Given the file and product versions a resource script will carry; it may
// change them, or set handled to write the script itself.
using TGenerateResourceScriptCallback =
  std::function<void(std::string& fileVersion, std::string& productVersion, bool& handled)>;

// Reads version information of files and writes VERSIONINFO resource scripts.
class TVersionInfo
{
public:
  TVersionInfo() = delete;

  // The version note of an ELF file ("" for the running program); problems
  // go to the action as messages with InfoTag. Never raises.
  static TVersionRec GetVersion(const std::string& FileName, const std::shared_ptr<IZBAction>& Action,
                                TStatusTag InfoTag);
  // One value of the file's string table; "" when there is none.
  static std::string GetCustomValue(const std::string& FileName, const std::string& Name);
  // "0x" and the flags in two hexadecimal digits and "L"; "" for an object
  // without IVersionInformation.
  static std::string GetFileFlagString(const IInterfacePtr& Implementer);
  // Fills the model from a Win32 version property set; other sets raise.
  static void LoadFromPropertySet(IPropertySet& PropertySet, IVersionInformation& VersionInfo);
  // Appends the VERSIONINFO block to Lines; false when an expansion fails or
  // the callback handled the versions.
  static bool GenerateVersionInfoRC(IVersionInformation& VersionInfo, Platform::TStringList& Lines,
                                    const std::string& ModuleName, bool IncludeHeader,
                                    const TGenerateResourceScriptCallback& Callback);
};

} // namespace Kavlo
