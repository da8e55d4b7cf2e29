#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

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

// The settable side of a version model: the numbers, flags, file type,
// language and the key lines of the string table a resource script carries.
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

// A version model as GenerateVersionInfoRC reads it; NewVersionInformation
// makes one. For one thread at a time.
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

// A new, empty version model (the numbers 0, locale 1033, code page 1252,
// no keys) that expands key values with expandProc; without one, nothing
// expands and GenerateVersionInfoRC gives false. Never raises.
KAVLO_API IVersionInformationPtr NewVersionInformation(TTryExpandProc expandProc);

// Given the file and product versions a resource script will carry; it may
// change them, or set handled to write the script itself.
using TGenerateResourceScriptCallback =
  std::function<void(std::string& fileVersion, std::string& productVersion, bool& handled)>;

// Reads version information of files and writes VERSIONINFO resource scripts.
class KAVLO_API TVersionInfo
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
