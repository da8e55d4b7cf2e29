#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kavlo {

struct TPropertyMeta;

// Base of every property set: its published properties are the set's
// properties, reached by name as text. Names in the excluded list are
// neither seen nor changed; hidden names are only left out of the lists.
class TZBPropertySetObject : public TSerializableObject, public virtual IPropertySet, public virtual IPropertySetPrivate
{
public:
  TZBPropertySetObject();
  static const TClassMeta& ClassMeta();

  // IProjectObject
  std::string Get_Category() override;
  std::string Get_Name() override;
  void Set_Name(const std::string& Value) override;
  void Reset() override;

  // IPropertySet
  std::string TypeName() override;
  std::string GetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions) override;
  bool HasProperty(const std::string& APropertyName) override;
  void SetPropertyAsString(const std::string& APropertyName, const std::string& Value, bool RaiseExceptions) override;
  Platform::Variant GetObject() override;
  std::string GetPropertyList() override;
  bool CanAcceptValue(const std::string& APropertyName, const std::string& Value, std::string& ATypeName) override;
  // Raises "ToString not implemented" unless the class gives one.
  std::string ToString() override;
  IStringsObjectPtr Get_ExcludedProperties() override;
  IStringsObjectPtr Get_GetMemberNames() override;
  std::string GetPropertyAlias(const std::string& APropertyName) override;
  std::string GetPropertyListEx(bool ExcludeOptions) override;

  // IPropertySetPrivate
  TZBPropertySetObject* GetPropertySetObject() override { return this; }
  IPropertyStorePtr GetPropertyStore() override;

  // What the script bridge calls.
  std::string GetPropertyAsStringForScripting(const std::string& APropertyName, bool RaiseExceptions);
  void SetPropertyAsStringForScripting(const std::string& AName, const std::string& Value, bool RaiseExceptions);
  bool HasPropertyForScripting(const std::string& APropertyName);
  std::string TypeNameForScripting();
  virtual Platform::Variant GetDispatchObject();

  // Leaves the name out of the property lists.
  void HideProperty(const std::string& Name);

  std::string GetName() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }

  // The set's type name, as its class registers it.
  virtual std::string GetTypeName() = 0;

protected:
  // The published property names minus the excluded and hidden ones.
  virtual std::vector<std::string> GetObjectPropertyList();
  virtual bool InternalCanAcceptValue(const std::string& APropertyName, const std::string& Value,
                                      std::string& ATypeName);
  virtual std::string InternalGetTypeName();
  virtual bool InternalHasProperty(const std::string& APropertyName);
  virtual std::string InternalGetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions);
  virtual void InternalSetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                           bool RaiseExceptions);
  virtual void InternalReset();
  // Removes the class's option properties from names.
  virtual void ExcludeOptions(std::vector<std::string>& names);

  bool IsExcluded(const std::string& APropertyName);
  // The published property of that name, or nullptr.
  const TPropertyMeta* PublishedProperty(const std::string& APropertyName);

private:
  std::string FName;
  IStringsObjectPtr FExcludedProperties;
  std::vector<std::string> FHiddenProperties;
};

// Version numbers of a native executable.
class TZBWin32VersionNumberPropertySetObject : public TZBPropertySetObject
{
public:
  static const TClassMeta& ClassMeta();
  static std::string ClassTypeName() { return "Win32 Version Numbers"; }
  std::string GetTypeName() override { return ClassTypeName(); }
  // Major.Minor.Release.Build.
  std::string ToString() override;

protected:
  std::int32_t MajorVersion = 0;
  std::int32_t MinorVersion = 0;
  std::int32_t ReleaseVersion = 0;
  std::int32_t BuildVersion = 0;
  bool LinkProductVersion = true;
  bool AutoUpdateFileVersionString = true;
  bool AutoUpdateProductVersionString = true;

  void InternalReset() override;
  void ExcludeOptions(std::vector<std::string>& names) override;
};

// Version numbers with the texts and flags of a native version resource.
class TZBWin32VersionInfoPropertySet : public TZBWin32VersionNumberPropertySetObject
{
public:
  static const TClassMeta& ClassMeta();
  static std::string ClassTypeName() { return "Win32 Version Info"; }
  std::string GetTypeName() override { return ClassTypeName(); }
  // The display names of the flag and type properties.
  std::string GetPropertyAlias(const std::string& APropertyName) override;

  // The four numbers while LinkProductVersion is set, else the stored text.
  std::string GetProductVersion();
  void SetProductVersion(const std::string& value) { FProductVersion = value; }

protected:
  std::string CompanyName;
  std::string FileDescription;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademarks;
  std::string OriginalFilename;
  std::string ProductName;
  std::string CompileDate;
  std::string FileVersionString;
  std::string ProductVersionString;
  std::string SpecialBuildDetails;
  bool FileFlagDebug = false;
  bool FileFlagSpecial = false;
  bool FileFlagPrivate = false;
  bool FileFlagPreRelease = false;
  bool FileTypeDRV = false;
  bool FileTypeDLL = false;
  bool FileTypeVXD = false;
  std::uint32_t FileSubType = 0;
  bool IncludeCompileDate = true;

  // Keeps SpecialBuildDetails.
  void InternalReset() override;

private:
  std::string FProductVersion;
};

// Version numbers of an assembly; while LinkFileVersion is set the assembly
// numbers also set the file numbers.
class TZBDotNetVersionNumberPropertySetObject : public TZBPropertySetObject
{
public:
  static const TClassMeta& ClassMeta();
  static std::string ClassTypeName() { return ".Net Assembly Numbers"; }
  std::string GetTypeName() override { return ClassTypeName(); }
  // Major.Minor.Build.Revision.
  std::string ToString() override;

  void SetMajorVersion(std::int32_t value);
  void SetMinorVersion(std::int32_t value);
  void SetBuildVersion(std::int32_t value);
  void SetRevisionVersion(std::int32_t value);

protected:
  std::int32_t MajorVersion = 0;
  std::int32_t MinorVersion = 0;
  std::int32_t BuildVersion = 0;
  std::int32_t RevisionVersion = 0;
  std::int32_t FileMajorVersion = 0;
  std::int32_t FileMinorVersion = 0;
  std::int32_t FileBuildVersion = 0;
  std::int32_t FileRevisionVersion = 0;
  bool LinkFileVersion = true;

  void InternalReset() override;
};

// Assembly numbers with the texts of the assembly attributes.
class TZBDotNetVersionInfoPropertySetObject : public TZBDotNetVersionNumberPropertySetObject
{
public:
  static const TClassMeta& ClassMeta();
  static std::string ClassTypeName() { return ".Net Assembly Info"; }
  std::string GetTypeName() override { return ClassTypeName(); }

protected:
  std::string Title;
  std::string Description;
  std::string Company;
  std::string Product;
  std::string Copyright;
  std::string Trademark;
  std::string InformationalVersion;

  void InternalReset() override;
};

} // namespace Kavlo
