#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

// The file sets: named selections of files below a base directory, their
// include and exclude patterns, their filters and the lists that hold them.
namespace Kavlo {

class TZBFileSetObject;

using IZBActionInternalPtr = std::shared_ptr<IZBActionInternal>;

enum class TFileSetQuoteType { qtDouble, qtSingle, qtNone };
enum class TFileSetSepType { spCRLF, spCR, spLF, spComma, spSpace, spTab, spColon, spSemiColon, spOther, spNone };
enum class TFileSetSorting { fsNone, fsNameNatural, fsNameASCII, fsSize, fsDate };
enum class TFilterWhen { swBefore, swAfter, swEqual };
enum class TFileDateAttrib { daCreated, daModified, daAccessed };
enum class TFileSizeUnits { fsuBytes, fsuKBs, fsuMBs, fsuGBs };
enum class TSizeCompare { scLess, scMore, scEqual };

template <>
const TEnumMeta& EnumMetaOf<TFileSetQuoteType>();
template <>
const TEnumMeta& EnumMetaOf<TFileSetSepType>();
template <>
const TEnumMeta& EnumMetaOf<TFileSetSorting>();
template <>
const TEnumMeta& EnumMetaOf<TFilterWhen>();
template <>
const TEnumMeta& EnumMetaOf<TFileDateAttrib>();
template <>
const TEnumMeta& EnumMetaOf<TFileSizeUnits>();
template <>
const TEnumMeta& EnumMetaOf<TSizeCompare>();

// The separator text of a separator type; spOther and spNone give "".
KAVLO_API std::string FileSetSeparator(TFileSetSepType separator);

// What the file set keeps about each entry it lists.
struct TFileRec
{
  std::int32_t Time = 0; // last-write time, local, packed (date high word, time low word)
  std::int64_t Size = 0;
  std::int64_t OriginalOrder = 0; // 0-based discovery index
};

// One entry of a file set's list: its full path and its record.
struct TFileSetEntry
{
  std::string FileName;
  TFileRec Rec;
};

using TFileSetFileList = std::vector<TFileSetEntry>;

// Attribute bits of a search entry.
inline constexpr std::uint32_t faReadOnly = 0x01; // no write permission for the owner
inline constexpr std::uint32_t faHidden = 0x02;   // a dot file
inline constexpr std::uint32_t faSysFile = 0x04;  // a device, pipe or socket
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20; // a regular file

// An entry found by a file set's directory search, as filters test it.
// Raw times count seconds since 1970-01-01 UTC.
struct TFileSetSearchRec
{
  std::string Name;
  std::uint32_t Attr = 0;
  std::int64_t Size = 0;
  std::int32_t Time = 0;                    // packed local last-write time, as TFileRec::Time
  std::optional<std::int64_t> CreationTime; // none when the file system keeps none
  std::int64_t LastAccessTime = 0;
  std::int64_t LastWriteTime = 0;
};

// One include or exclude pattern of a file set.
class IZBFileSetPattern : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{379FB370-81CD-4DC3-950E-F5D7AC2F2F95}");

  virtual bool GetRecurse() = 0;
  virtual void SetRecurse(bool value) = 0;
  virtual std::string GetItem() = 0;
  virtual void SetItem(const std::string& value) = 0;
  virtual std::string GetComment() = 0;
  virtual void SetComment(const std::string& value) = 0;
  virtual std::string GetExpandedItem() = 0;
  // Expands the item through the action (without one, takes it as it is).
  virtual bool Prepare(const IZBActionInternalPtr& action, bool isInclude) = 0;
  virtual bool GetDirectoriesOnly() = 0;
  virtual void SetDirectoriesOnly(bool value) = 0;
  virtual TIncludedAttributes GetIncludedAttributes() = 0;
  virtual void SetIncludedAttributes(TIncludedAttributes value) = 0;
};

using IZBFileSetPatternPtr = std::shared_ptr<IZBFileSetPattern>;

class IZBFileSetPatternList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{211EFDD4-1844-4F5F-840E-0AF58BBD4293}");

  virtual int GetCount() = 0;
  // Raises the list's index error outside 0 to count - 1.
  virtual IZBFileSetPatternPtr GetFileSetPattern(int index) = 0;
  virtual void Clear() = 0;
  virtual IZBFileSetPatternPtr AddFileSetPattern() = 0;
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& value) = 0;
};

using IZBFileSetPatternListPtr = std::shared_ptr<IZBFileSetPatternList>;

// A test every entry a file set finds must pass.
class IZBFileSetFilter : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E86084C3-4EEC-4894-B3A4-7523570023B0}");

  // directory: the entry's directory with a trailing delimiter.
  virtual bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) = 0;
  virtual std::string GetTypeName() = 0;
  virtual std::string GetFilterInfo() = 0;
  virtual bool Prepare(const IZBActionInternalPtr& action) = 0;
};

using IZBFileSetFilterPtr = std::shared_ptr<IZBFileSetFilter>;

class IZBFileSetFilterContains : public virtual IZBFileSetFilter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{067C72F3-DE9F-4AEB-B7CD-9C771DFB9526}");

  virtual std::string GetCompareText() = 0;
  virtual void SetCompareText(const std::string& value) = 0;
  virtual bool GetCaseSensitive() = 0;
  virtual void SetCaseSensitive(bool value) = 0;
};

class IZBFileSetFilterPathContains : public virtual IZBFileSetFilter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{ADDB9F94-48AD-4498-8B6D-06704A19E649}");

  virtual std::string GetCompareText() = 0;
  virtual void SetCompareText(const std::string& value) = 0;
  virtual bool GetCaseSensitive() = 0;
  virtual void SetCaseSensitive(bool value) = 0;
  virtual bool GetIsRegExp() = 0;
  virtual void SetIsRegexp(bool value) = 0;
};

class IZBFileSetFilterAttribs : public virtual IZBFileSetFilter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E68F6904-1819-47EB-8529-671AB20CD634}");

  virtual std::string GetAttribs() = 0;
  virtual void SetAttribs(const std::string& value) = 0;
};

class IZBFileSetFilterDate : public virtual IZBFileSetFilter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{95FB3E48-A592-4124-846C-0C394422F2E3}");

  virtual double GetTheDateTime() = 0;
  virtual void SetTheDateTime(double value) = 0;
  virtual TFilterWhen GetWhen() = 0;
  virtual void SetWhen(TFilterWhen value) = 0;
  virtual std::uint32_t GetGranularity() = 0;
  virtual void SetGranularity(std::uint32_t value) = 0;
  virtual std::string GetTheDateTimeAsStr() = 0;
  virtual void SetTheDateTimeAsStr(const std::string& value) = 0;
  virtual TFileDateAttrib GetFileDateAttrib() = 0;
  virtual void SetFileDateAttrib(TFileDateAttrib value) = 0;
};

class IZBFileSetFilterSize : public virtual IZBFileSetFilter
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A3382534-1764-45DF-90B4-5B594425BB76}");

  virtual TSizeCompare GetCompareBy() = 0;
  virtual std::uint32_t GetSize() = 0;
  virtual TFileSizeUnits GetUnits() = 0;
  virtual void SetCompareBy(TSizeCompare value) = 0;
  virtual void SetSize(std::uint32_t value) = 0;
  virtual void SetUnits(TFileSizeUnits value) = 0;
};

class IZBFileSetFilterList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{20531302-847A-40DD-BBCC-C29B995720A3}");

  // Appends the filter and returns it.
  virtual IZBFileSetFilterPtr AddFileSetFilter(const IZBFileSetFilterPtr& filter) = 0;
  virtual int GetCount() = 0;
  virtual void Clear() = 0;
  // nullptr outside 0 to count - 1.
  virtual IZBFileSetFilterPtr GetFileSetFilter(int index) = 0;
};

using IZBFileSetFilterListPtr = std::shared_ptr<IZBFileSetFilterList>;

// Base of the filter classes: the class answers its type name.
class KAVLO_API TZBFileSetFilter : public TSerializableObject
{
public:
  static const TClassMeta& ClassMeta();
  virtual std::string GetTypeName() = 0;
};

// Filter classes and the classes of the host's editing frames.
using TZBFileSetFilterClass = const TClassMeta*;
using TZBFileSetFilterFrameClass = const TClassMeta*;

struct TFileSetFilterType
{
  std::string TypeName;
  TZBFileSetFilterClass FilterClass = nullptr;
};

// Filter classes by type name, for scripts and the designer to create
// filters by name. Names compare without regard to case.
class IZBFileSetFilterRegistry : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3E3E365E-EF5D-4C38-94E2-020C6993C510}");

  // The registered types in registration order.
  virtual std::vector<TFileSetFilterType> GetFilterTypes() = 0;
  // nullptr for a name not registered.
  virtual IZBFileSetFilterPtr CreateFilter(const std::string& typeName) = 0;
  virtual TZBFileSetFilterFrameClass GetFrameClass(const std::string& typeName) = 0;
  // A type name already registered keeps its first class, and its first
  // frame class. Both raise Platform::EArgumentNilException for no class,
  // and Exception for a filter class that makes no filter.
  virtual void RegisterFilter(TZBFileSetFilterClass filterClass) = 0;
  virtual void RegisterFrame(TZBFileSetFilterClass filterClass, TZBFileSetFilterFrameClass frameClass) = 0;
};

using IZBFileSetFilterRegistryPtr = std::shared_ptr<IZBFileSetFilterRegistry>;

// A file set: what the actions, scripts and the reference language see.
class IZBFileSet : public virtual IProjectObject
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1ACC003D-B8E2-49F0-B0A4-CB9959D12C71}");

  virtual TZBFileSetObject* GetObject() = 0;
  // The published property as text; "" when there is none, or with
  // raiseError an error naming it.
  virtual std::string GetPropertyAsString(const std::string& name, bool raiseError) = 0;
  virtual bool HasProperty(const std::string& name) = 0;
  // Prepares through the action, searches and sorts.
  virtual void RefreshFileSet(const IZBActionInternalPtr& action) = 0;
  // Searches again with the values the last preparation expanded.
  virtual void Refresh() = 0;
  virtual const TFileSetFileList& GetFileList() = 0;
  virtual IZBFileSetPatternListPtr GetPatternList() = 0;
  virtual void SetPatternList(const IZBFileSetPatternListPtr& value) = 0;
  virtual IZBFileSetPatternListPtr GetExcludePatternList() = 0;
  virtual void SetExcludePatternList(const IZBFileSetPatternListPtr& value) = 0;
  virtual IZBFileSetFilterListPtr GetFilterList() = 0;
  virtual void SetFilterList(const IZBFileSetFilterListPtr& value) = 0;
  virtual std::string GetBaseDirectory() = 0;
  virtual void SetBaseDirectory(const std::string& value) = 0;
  virtual std::string GetExpandedBaseDirectory() = 0;
  virtual TFileSetQuoteType GetOutputQuoting() = 0;
  virtual TFileSetSepType GetOutputSeparator() = 0;
  virtual void SetOutputQuoting(TFileSetQuoteType value) = 0;
  virtual void SetOutputSeparator(TFileSetSepType value) = 0;
  virtual std::string GetFileListAsString() = 0;
  virtual std::string GetFileListAsString(TFileSetQuoteType quoting) = 0;
  virtual std::string GetFileListAsString(TFileSetSepType separator) = 0;
  virtual std::string GetFileListAsString(TFileSetQuoteType quoting, TFileSetSepType separator) = 0;
  virtual std::string GetFileListAsString(TFileSetQuoteType quoting, const std::string& separator) = 0;
  virtual std::string GetFileListAsString(const std::string& separator) = 0;
  virtual std::int64_t GetTotalSize() = 0;
  virtual bool GetRecurseHiddenSystem() = 0;
  virtual void SetRecurseHiddenSystem(bool value) = 0;
  virtual int GetCount() = 0;
  // "" outside 0 to count - 1.
  virtual std::string GetFileName(int index) = 0;
  virtual bool GetSortAscending() = 0;
  virtual TFileSetSorting GetSortBy() = 0;
  virtual void SetSortAscending(bool value) = 0;
  virtual void SetSortBy(TFileSetSorting value) = 0;
};

using IZBFileSetPtr = std::shared_ptr<IZBFileSet>;

// An ordered list of file sets.
class IZBFileSetList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3B26313A-44FF-4FBD-9C62-54728E1CED2A}");

  virtual int GetCount() = 0;
  // Raises the list's index error outside 0 to count - 1.
  virtual IZBFileSetPtr GetFileSet(int index) = 0;
  // The first file set of that name (ASCII letters folded); nullptr when none.
  virtual IZBFileSetPtr FindFileSet(const std::string& name) = 0;
};

using IZBFileSetListPtr = std::shared_ptr<IZBFileSetList>;

class IZBFileSetListPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3C9A2348-D94B-457A-8747-56FD8C39774C}");

  virtual void AddFileSet(const IZBFileSetPtr& fileSet) = 0;
};

class IZBFileSetDesignServices : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3273D979-1CB2-453B-94C6-F119A6E898EE}");

  // A new list of the file sets of the project open in the designer; empty
  // without a designer.
  virtual IZBFileSetListPtr GetFileSets() = 0;
};

using IZBFileSetDesignServicesPtr = std::shared_ptr<IZBFileSetDesignServices>;

// The file sets of a project, as the project offers them to the engine.
class IZBFileSetService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{645FD313-9BAB-4B0E-836A-9C0D67631314}");

  virtual IZBFileSetListPtr GetFileSetList() = 0;
  virtual IZBFileSetPtr GetFileSetByName(const std::string& name) = 0;
  virtual int GetFileSetIndex(const std::string& name) = 0;
  virtual IZBFileSetPtr GetFileSetByIndex(int index) = 0;
};

// A file set as custom actions and scripts see it. Quote and separator
// types travel as the ordinals of TFileSetQuoteType and TFileSetSepType.
class IFileSet : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{91F29CAD-A421-49DA-B6E7-CC8A6A6E954C}");

  // Searches again with the last expanded values; no preparation, no sorting.
  virtual void Refresh() = 0;
  virtual std::string Get_ExpandedBaseDirectory() = 0;
  virtual std::string GetFileListEx(int quoteType, int separatorType) = 0;
  virtual std::int64_t GetTotalSize() = 0;
  // Rendered with the file set's own quoting and separator.
  virtual std::string GetFileList() = 0;
  virtual int Get_OutputSeparatorType() = 0;
  virtual void Set_OutputSeparatorType(int value) = 0;
  virtual int Get_OutputQuoteType() = 0;
  virtual void Set_OutputQuoteType(int value) = 0;
  virtual std::string Get_Name() = 0;
  virtual int Get_Count() = 0;
  // "" outside 0 to count - 1.
  virtual std::string FileName(int index) = 0;
};

using IFileSetPtr = std::shared_ptr<IFileSet>;

class IFileSetList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{961B5190-8197-4926-8B25-474BDC2BA616}");

  virtual int Count() = 0;
  // The first of that name, ASCII letters folded; nullptr when none.
  virtual IFileSetPtr FindFileSetByName(const std::string& name) = 0;
  // nullptr outside 0 to count - 1.
  virtual IFileSetPtr FileSets(int index) = 0;
};

using IFileSetListPtr = std::shared_ptr<IFileSetList>;

// The file sets of a project (and of the root project behind a run's
// stand-in) for custom actions and scripts.
class IFileSetService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{87C3892A-2F97-4ABC-B974-79155E313BB3}");

  // The project's own file sets.
  virtual IFileSetListPtr GetFileSetList() = 0;
  // These three look in the project's file sets, then the root project's.
  virtual IFileSetPtr GetFileSetByName(const std::string& name) = 0;
  virtual IFileSetPtr GetFileSetByIndex(int index) = 0;
  virtual int GetFileSetIndex(const std::string& name) = 0;
  // The file set locked for the caller, waiting while another holds it;
  // every acquisition is ended by ReleaseFileSet.
  virtual IFileSetPtr AquireFileSetByName(const std::string& name) = 0;
  virtual IFileSetPtr AquireFileSetByIndex(int index) = 0;
  virtual void ReleaseFileSet(const IFileSetPtr& fileSet) = 0;
};

} // namespace Kavlo
