/*
 * Gives named access, as text, to the values of version property sets. The public methods of the
 * base class forward to Internal methods, which look a name up in the class description of the
 * actual object and accept it only if it is published and not on the exclusion list. Derived sets
 * therefore mostly add entries to ClassMeta, and supply their own ToString, reset and option
 * handling. They form two chains, one for Win32 and one for .NET, in which an info set builds on a
 * numbers set and the numbers set on the base.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Classes.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Kavlo {

using Platform::SameName;

namespace {

std::string JoinNumbers(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d)
{
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
}

std::string CommaTextOf(const std::vector<std::string>& names)
{
  Platform::TStringList list;
  for (const std::string& name : names)
    list.Add(name);
  return list.CommaText();
}

// Compares without regard to case and drops every match; a name that is not there changes nothing,
// so callers need not check first.
void RemoveName(std::vector<std::string>& names, std::string_view name)
{
  std::erase_if(names, [&](const std::string& candidate) { return SameName(candidate, name); });
}

} // namespace

// TZBPropertySetObject

TZBPropertySetObject::TZBPropertySetObject() : FExcludedProperties(CoStringsImpl::Create()) {}

// The parent's ClassMeta() is an argument of the builder, so the parent's description exists
// before this one is built, whichever class is asked for first. The static makes it happen once.
// Members marked mvPublic are turned down by PublishedProperty, so HasProperty("Category") is
// false although scripts can read Category.
const TClassMeta& TZBPropertySetObject::ClassMeta()
{
  using T = TZBPropertySetObject;
  // Scripts see the set's interface beside its values: the public members
  // are neither stored nor listed among the set's properties.
  static const TClassMeta& meta = TClassBuilder<T>("TZBPropertySetObject", &TSerializableObject::ClassMeta())
                                    .ExposeMethods(TExposeRule{true, true, true, ""})
                                    .Property("Name", &T::GetName, &T::SetName)
                                    .Property("Category", &T::Get_Category)
                                    .Visibility(TMemberVisibility::mvPublic)
                                    .ExposeAs()
                                    .Property("ExcludedProperties", &T::Get_ExcludedProperties)
                                    .Visibility(TMemberVisibility::mvPublic)
                                    .ExposeAs()
                                    .Property("GetMemberNames", &T::Get_GetMemberNames)
                                    .Visibility(TMemberVisibility::mvPublic)
                                    .ExposeAs()
                                    .Method("Reset", &T::Reset)
                                    .Method("TypeName", &T::TypeName)
                                    .Method("GetPropertyAsString", &T::GetPropertyAsString)
                                    .Method("HasProperty", &T::HasProperty)
                                    .Method("SetPropertyAsString", &T::SetPropertyAsString)
                                    .Method("GetObject", &T::GetObject)
                                    .Method("GetPropertyList", &T::GetPropertyList)
                                    .Method("CanAcceptValue", &T::CanAcceptValue)
                                    .Method("ToString", &T::ToString)
                                    .Method("GetPropertyAlias", &T::GetPropertyAlias)
                                    .Method("GetPropertyListEx", &T::GetPropertyListEx)
                                    .Method("GetPropertyAsStringForScripting", &T::GetPropertyAsStringForScripting)
                                    .Method("SetPropertyAsStringForScripting", &T::SetPropertyAsStringForScripting)
                                    .Method("HasPropertyForScripting", &T::HasPropertyForScripting)
                                    .Method("TypeNameForScripting", &T::TypeNameForScripting)
                                    .Register();
  return meta;
}

std::string TZBPropertySetObject::Get_Category()
{
  return PropertySetCategory;
}

std::string TZBPropertySetObject::Get_Name()
{
  return FName;
}

void TZBPropertySetObject::Set_Name(const std::string& Value)
{
  FName = Value;
}

void TZBPropertySetObject::Reset()
{
  // Restores values only: the resets in these classes leave the set's name, its exclusions and its
  // hidden names as they are.
  InternalReset();
}

std::string TZBPropertySetObject::TypeName()
{
  return InternalGetTypeName();
}

std::string TZBPropertySetObject::GetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions)
{
  return InternalGetPropertyAsString(APropertyName, RaiseExceptions);
}

bool TZBPropertySetObject::HasProperty(const std::string& APropertyName)
{
  return InternalHasProperty(APropertyName);
}

void TZBPropertySetObject::SetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                               bool RaiseExceptions)
{
  InternalSetPropertyAsString(APropertyName, Value, RaiseExceptions);
}

Platform::Variant TZBPropertySetObject::GetObject()
{
  return ScriptObjectOf(AsInterface<IInterface>());
}

Platform::Variant TZBPropertySetObject::GetDispatchObject()
{
  const ICoreScriptingServicePtr service = CoreScriptingService();
  // Without a scripting service there is no wrapper to ask for, so the plain script object is
  // returned instead.
  return service ? service->GetDispatchWrapper3(AsInterface<IInterface>()) : GetObject();
}

std::string TZBPropertySetObject::GetPropertyList()
{
  return CommaTextOf(GetObjectPropertyList());
}

bool TZBPropertySetObject::CanAcceptValue(const std::string& APropertyName, const std::string& Value,
                                          std::string& ATypeName)
{
  return InternalCanAcceptValue(APropertyName, Value, ATypeName);
}

std::string TZBPropertySetObject::ToString()
{
  // The base has no values to put into text. The numbers sets replace this with their four-part
  // version, and the Win32 ProductVersion property depends on that.
  throw EPropertySetException("ToString not implemented");
}

IStringsObjectPtr TZBPropertySetObject::Get_ExcludedProperties()
{
  // Hands out the set's own list, not a copy: a name the caller adds is excluded from the next
  // lookup on.
  return FExcludedProperties;
}

IStringsObjectPtr TZBPropertySetObject::Get_GetMemberNames()
{
  // A new list on each call, so changing it has no effect on the set, unlike the list from
  // Get_ExcludedProperties.
  IStringsObjectPtr names = CoStringsImpl::Create();
  for (const std::string& name : GetObjectPropertyList())
    names->Add(name);
  return names;
}

std::string TZBPropertySetObject::GetPropertyAlias(const std::string& APropertyName)
{
  return APropertyName;
}

std::string TZBPropertySetObject::GetPropertyListEx(bool ExcludeOptions)
{
  std::vector<std::string> names = GetObjectPropertyList();
  // The parameter has the same name as the method and hides it, hence the this-> on the call.
  if (ExcludeOptions)
    this->ExcludeOptions(names);
  return CommaTextOf(names);
}

IPropertyStorePtr TZBPropertySetObject::GetPropertyStore()
{
  // The base keeps its values in members and has no store, so callers must be ready for null.
  return nullptr;
}

std::string TZBPropertySetObject::GetPropertyAsStringForScripting(const std::string& APropertyName,
                                                                  bool RaiseExceptions)
{
  // Script access takes the same path as plain access, so exclusions and exceptions apply to it in
  // the same way.
  return GetPropertyAsString(APropertyName, RaiseExceptions);
}

void TZBPropertySetObject::SetPropertyAsStringForScripting(const std::string& AName, const std::string& Value,
                                                           bool RaiseExceptions)
{
  SetPropertyAsString(AName, Value, RaiseExceptions);
}

bool TZBPropertySetObject::HasPropertyForScripting(const std::string& APropertyName)
{
  return HasProperty(APropertyName);
}

std::string TZBPropertySetObject::TypeNameForScripting()
{
  return TypeName();
}

void TZBPropertySetObject::HideProperty(const std::string& Name)
{
  // Hiding only takes a name out of the property lists. IsExcluded does not look at
  // FHiddenProperties, so a hidden property can still be read and set by name; to block access,
  // its name has to go into ExcludedProperties.
  if (std::ranges::none_of(FHiddenProperties, [&](const std::string& hidden) { return SameName(hidden, Name); }))
    FHiddenProperties.push_back(Name);
}

std::vector<std::string> TZBPropertySetObject::GetObjectPropertyList()
{
  std::vector<std::string> names;
  // The Kavlo:: is needed, since the member GetPropertyList would otherwise hide the free
  // function. ClassMetaOf(*this) gives the description of the actual object, so the fields of
  // derived sets are listed too.
  for (const TPropertyMeta* property : Kavlo::GetPropertyList(*ClassMetaOf(*this), false))
    names.push_back(property->Name);
  // The exclusion list is read afresh on each call, so a change to it shows in the next listing.
  std::erase_if(names, [&](const std::string& name) { return IsExcluded(name); });
  for (const std::string& hidden : FHiddenProperties)
    RemoveName(names, hidden);
  return names;
}

bool TZBPropertySetObject::InternalCanAcceptValue(const std::string& APropertyName, const std::string& Value,
                                                  std::string& ATypeName)
{
  // Cleared first, so an unknown or excluded property returns false with an empty type name and
  // nothing left over from an earlier call.
  ATypeName.clear();
  const TPropertyMeta* property = IsExcluded(APropertyName) ? nullptr : PublishedProperty(APropertyName);
  if (!property)
    return false;
  // Judges only the form of the text and stores nothing. A non-empty type name does not mean the
  // value was accepted: "abc" for an integer property gives "Integer" and false.
  switch (property->Kind) {
  case TPropertyKind::pkInteger:
    ATypeName = "Integer";
    return StrIsInt(Value);
  case TPropertyKind::pkInt64:
    // unsigned 32-bit values are integers of the host runtime
    ATypeName = property->TypeName == "Cardinal" ? "Integer" : "Int64";
    return StrIsInt(Value);
  case TPropertyKind::pkFloat:
  case TPropertyKind::pkDateTime:
    // Date properties are tested and reported as numbers, so a date written out as text has to
    // pass StrIsFloat to be accepted.
    ATypeName = "Float";
    return StrIsFloat(Value);
  case TPropertyKind::pkBoolean:
    ATypeName = "Boolean";
    // An empty text is accepted for a Boolean, while for the numeric kinds it is left to the
    // parsing test.
    return Value.empty() || StrIsBool(Value);
  case TPropertyKind::pkString:
    ATypeName = "String";
    return true;
  case TPropertyKind::pkVariant:
    // Takes any text but leaves the type name empty, so callers must go by the result and not by
    // the name.
    return true;
  // These kinds leave the switch and are refused with an empty type name, even if the text would
  // name a valid enumeration value.
  case TPropertyKind::pkEnumeration:
  case TPropertyKind::pkSet:
  case TPropertyKind::pkStringList:
  case TPropertyKind::pkObject:
    break;
  }
  return false;
}

std::string TZBPropertySetObject::InternalGetTypeName()
{
  return GetTypeName();
}

bool TZBPropertySetObject::InternalHasProperty(const std::string& APropertyName)
{
  return PublishedProperty(APropertyName) && !IsExcluded(APropertyName);
}

std::string TZBPropertySetObject::InternalGetPropertyAsString(const std::string& APropertyName, bool RaiseExceptions)
{
  // Reading an excluded property raises whatever RaiseExceptions says. The flag matters only for a
  // name that is not published: true raises, false gives an empty text, which looks the same as a
  // property that is empty.
  if (IsExcluded(APropertyName))
    throw EPropertySetException("Property " + APropertyName + " is excluded from this property set.");
  if (const TPropertyMeta* property = PublishedProperty(APropertyName))
    return GetPropAsString(*this, property);
  if (RaiseExceptions)
    throw EPropertySetException("Object does not have a property named : " + APropertyName);
  return {};
}

void TZBPropertySetObject::InternalSetPropertyAsString(const std::string& APropertyName, const std::string& Value,
                                                       bool /*RaiseExceptions*/)
{
  // Writing is more lenient than reading: an excluded or unknown name leaves the object unchanged
  // without an exception. A caller that must know whether the value can be stored has to ask
  // HasProperty first.
  if (IsExcluded(APropertyName))
    return;
  if (const TPropertyMeta* property = PublishedProperty(APropertyName))
    SetPropAsString(*this, property, Value);
}

// Does nothing because the base has no values of its own; sets with values replace it.
void TZBPropertySetObject::InternalReset() {}

// Which properties count as options depends on the set, so the base removes none.
void TZBPropertySetObject::ExcludeOptions(std::vector<std::string>& /*names*/) {}

bool TZBPropertySetObject::IsExcluded(const std::string& APropertyName)
{
  return FExcludedProperties->IndexOf(APropertyName) >= 0;
}

const TPropertyMeta* TZBPropertySetObject::PublishedProperty(const std::string& APropertyName)
{
  // Null both for a name the class does not know and for one that is not published, so callers
  // need a single check. The result points into the class description and is not theirs to free.
  const TPropertyMeta* property = ClassMetaOf(*this)->FindProperty(APropertyName);
  return property && property->Visibility == TMemberVisibility::mvPublished ? property : nullptr;
}

// TZBWin32VersionNumberPropertySetObject

const TClassMeta& TZBWin32VersionNumberPropertySetObject::ClassMeta()
{
  using T = TZBWin32VersionNumberPropertySetObject;
  // The defaults of 1 for the three switches match the true that InternalReset gives them; change
  // both together, or a reset set would no longer equal the declared defaults.
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBWin32VersionNumberPropertySetObject", &TZBPropertySetObject::ClassMeta())
      .SerializeAs("propertyset.win32.numbers")
      .Field("MajorVersion", &T::MajorVersion)
      .Field("MinorVersion", &T::MinorVersion)
      .Field("ReleaseVersion", &T::ReleaseVersion)
      .Field("BuildVersion", &T::BuildVersion)
      .Field("LinkProductVersion", &T::LinkProductVersion)
      .Default(1)
      .Field("AutoUpdateFileVersionString", &T::AutoUpdateFileVersionString)
      .Default(1)
      .Field("AutoUpdateProductVersionString", &T::AutoUpdateProductVersionString)
      .Default(1)
      .Register();
  return meta;
}

std::string TZBWin32VersionNumberPropertySetObject::ToString()
{
  return JoinNumbers(MajorVersion, MinorVersion, ReleaseVersion, BuildVersion);
}

void TZBWin32VersionNumberPropertySetObject::InternalReset()
{
  MajorVersion = MinorVersion = ReleaseVersion = BuildVersion = 0;
  LinkProductVersion = AutoUpdateFileVersionString = AutoUpdateProductVersionString = true;
}

void TZBWin32VersionNumberPropertySetObject::ExcludeOptions(std::vector<std::string>& names)
{
  // The names are compared as text with those given in ClassMeta. A property renamed there but not
  // here would stay in the list without any error.
  for (const char* option : {"LinkProductVersion", "AutoUpdateFileVersionString", "AutoUpdateProductVersionString"})
    RemoveName(names, option);
}

// TZBWin32VersionInfoPropertySet

const TClassMeta& TZBWin32VersionInfoPropertySet::ClassMeta()
{
  using T = TZBWin32VersionInfoPropertySet;
  // ProductVersion goes through a getter because its text may be computed, while the other entries
  // read and write their members directly. The switches and numbers come from the parent's
  // description.
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBWin32VersionInfoPropertySet", &TZBWin32VersionNumberPropertySetObject::ClassMeta())
      .SerializeAs("propertyset.win32.info")
      .Property("ProductVersion", &T::GetProductVersion, &T::SetProductVersion)
      .Field("CompanyName", &T::CompanyName)
      .Field("FileDescription", &T::FileDescription)
      .Field("InternalName", &T::InternalName)
      .Field("LegalCopyright", &T::LegalCopyright)
      .Field("LegalTrademarks", &T::LegalTrademarks)
      .Field("OriginalFilename", &T::OriginalFilename)
      .Field("ProductName", &T::ProductName)
      .Field("CompileDate", &T::CompileDate)
      .Field("FileVersionString", &T::FileVersionString)
      .Field("ProductVersionString", &T::ProductVersionString)
      .Field("SpecialBuildDetails", &T::SpecialBuildDetails)
      .Field("FileFlagDebug", &T::FileFlagDebug)
      .Field("FileFlagSpecial", &T::FileFlagSpecial)
      .Field("FileFlagPrivate", &T::FileFlagPrivate)
      .Field("FileFlagPreRelease", &T::FileFlagPreRelease)
      .Field("FileTypeDRV", &T::FileTypeDRV)
      .Field("FileTypeDLL", &T::FileTypeDLL)
      .Field("FileTypeVXD", &T::FileTypeVXD)
      .Field("FileSubType", &T::FileSubType)
      .Field("IncludeCompileDate", &T::IncludeCompileDate)
      .Default(1)
      .Register();
  return meta;
}

std::string TZBWin32VersionInfoPropertySet::GetPropertyAlias(const std::string& APropertyName)
{
  // A name without an entry comes back just as the caller spelled it: "filetypedll" gives "DLL",
  // but "FileTypeDRV" stays "FileTypeDRV".
  static const std::array<std::pair<const char*, const char*>, 5> aliases{{{"FileTypeDLL", "DLL"},
                                                                           {"FileFlagDebug", "DebugBuild"},
                                                                           {"FileFlagSpecial", "SpecialBuild"},
                                                                           {"FileFlagPrivate", "PrivateBuild"},
                                                                           {"FileFlagPreRelease", "PreReleaseBuild"}}};
  for (const auto& [name, alias] : aliases)
    if (SameName(APropertyName, name))
      return alias;
  return APropertyName;
}

std::string TZBWin32VersionInfoPropertySet::GetProductVersion()
{
  return LinkProductVersion ? ToString() : FProductVersion;
}

void TZBWin32VersionInfoPropertySet::InternalReset()
{
  TZBWin32VersionNumberPropertySetObject::InternalReset();
  // Goes over addresses, so that clear() works on the members themselves; a list of strings would
  // hold copies.
  for (std::string* text :
       {&FProductVersion, &CompanyName, &FileDescription, &InternalName, &LegalCopyright, &LegalTrademarks,
        &OriginalFilename, &ProductName, &CompileDate, &FileVersionString, &ProductVersionString})
    text->clear();
  FileFlagDebug = FileFlagSpecial = FileFlagPrivate = FileFlagPreRelease = false;
  FileTypeDRV = FileTypeDLL = FileTypeVXD = false;
  FileSubType = 0;
  IncludeCompileDate = true;
}

// TZBDotNetVersionNumberPropertySetObject

const TClassMeta& TZBDotNetVersionNumberPropertySetObject::ClassMeta()
{
  using T = TZBDotNetVersionNumberPropertySetObject;
  // The four main numbers are written through setters, so a value stored by name also reaches the
  // file version while the two are linked. The file numbers are plain fields and can be set on
  // their own, which does not change the main ones.
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBDotNetVersionNumberPropertySetObject", &TZBPropertySetObject::ClassMeta())
      .SerializeAs("propertyset.dotnet.numbers")
      .Property(
        "MajorVersion", [](T& self) { return self.MajorVersion; }, &T::SetMajorVersion)
      .Property(
        "MinorVersion", [](T& self) { return self.MinorVersion; }, &T::SetMinorVersion)
      .Property(
        "BuildVersion", [](T& self) { return self.BuildVersion; }, &T::SetBuildVersion)
      .Property(
        "RevisionVersion", [](T& self) { return self.RevisionVersion; }, &T::SetRevisionVersion)
      .Field("FileMajorVersion", &T::FileMajorVersion)
      .Field("FileMinorVersion", &T::FileMinorVersion)
      .Field("FileBuildVersion", &T::FileBuildVersion)
      .Field("FileRevisionVersion", &T::FileRevisionVersion)
      .Field("LinkFileVersion", &T::LinkFileVersion)
      .Default(1)
      .Register();
  return meta;
}

std::string TZBDotNetVersionNumberPropertySetObject::ToString()
{
  return JoinNumbers(MajorVersion, MinorVersion, BuildVersion, RevisionVersion);
}

void TZBDotNetVersionNumberPropertySetObject::SetMajorVersion(std::int32_t value)
{
  MajorVersion = value;
  // The copy is made only at this moment. Switching LinkFileVersion on later copies nothing until
  // a number is set again, and assigning the member directly bypasses the copy.
  if (LinkFileVersion)
    FileMajorVersion = value;
}

void TZBDotNetVersionNumberPropertySetObject::SetMinorVersion(std::int32_t value)
{
  MinorVersion = value;
  if (LinkFileVersion)
    FileMinorVersion = value;
}

void TZBDotNetVersionNumberPropertySetObject::SetBuildVersion(std::int32_t value)
{
  BuildVersion = value;
  if (LinkFileVersion)
    FileBuildVersion = value;
}

void TZBDotNetVersionNumberPropertySetObject::SetRevisionVersion(std::int32_t value)
{
  RevisionVersion = value;
  if (LinkFileVersion)
    FileRevisionVersion = value;
}

void TZBDotNetVersionNumberPropertySetObject::InternalReset()
{
  MajorVersion = MinorVersion = BuildVersion = RevisionVersion = 0;
  // Cleared explicitly because the line above assigns the members without their setters, so
  // nothing is carried over, whatever the link says.
  FileMajorVersion = FileMinorVersion = FileBuildVersion = FileRevisionVersion = 0;
  LinkFileVersion = true;
}

// TZBDotNetVersionInfoPropertySetObject

const TClassMeta& TZBDotNetVersionInfoPropertySetObject::ClassMeta()
{
  using T = TZBDotNetVersionInfoPropertySetObject;
  // The texts are independent fields; InformationalVersion in particular does not follow the
  // version numbers and has to be set by itself.
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBDotNetVersionInfoPropertySetObject", &TZBDotNetVersionNumberPropertySetObject::ClassMeta())
      .SerializeAs("propertyset.dotnet.info")
      .Field("Title", &T::Title)
      .Field("Description", &T::Description)
      .Field("Company", &T::Company)
      .Field("Product", &T::Product)
      .Field("Copyright", &T::Copyright)
      .Field("Trademark", &T::Trademark)
      .Field("InformationalVersion", &T::InformationalVersion)
      .Register();
  return meta;
}

void TZBDotNetVersionInfoPropertySetObject::InternalReset()
{
  // The class name makes this the parent's reset, for the numbers and the link; without it the
  // method would call itself without end.
  TZBDotNetVersionNumberPropertySetObject::InternalReset();
  for (std::string* text : {&Title, &Description, &Company, &Product, &Copyright, &Trademark, &InformationalVersion})
    text->clear();
}

} // namespace Kavlo
