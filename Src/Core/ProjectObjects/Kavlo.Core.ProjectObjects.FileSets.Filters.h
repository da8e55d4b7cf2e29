#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

class IRegularExpression;

// Base of the five filter kinds.
class TZBFileSetFilterBase : public TZBFileSetFilter, public virtual IZBFileSetFilter
{
public:
  static const TClassMeta& ClassMeta();

  std::string GetTypeName() override = 0;
};

// Passes files whose text contains a search text. Only regular files can
// pass; a file that cannot be read is skipped with a warning to the action.
class TZBFileSetFilterContains : public TZBFileSetFilterBase, public virtual IZBFileSetFilterContains
{
public:
  static const TClassMeta& ClassMeta();

  bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) override;
  std::string GetTypeName() override { return "Contains"; }
  std::string GetFilterInfo() override { return "Select files that contain a particular text string"; }
  bool Prepare(const IZBActionInternalPtr& action) override;
  std::string GetCompareText() override { return FCompareText; }
  void SetCompareText(const std::string& value) override { FCompareText = value; }
  bool GetCaseSensitive() override { return FCaseSensitive; }
  void SetCaseSensitive(bool value) override { FCaseSensitive = value; }

private:
  bool FCaseSensitive = false;
  std::string FCompareText;
  std::string FExpandedCompareText;
  std::weak_ptr<IZBActionInternal> FAction; // receives the warnings of the search
};

// Passes entries whose full path contains a text or matches a regular
// expression.
class TZBFileSetFilterPathContains : public TZBFileSetFilterBase, public virtual IZBFileSetFilterPathContains
{
public:
  static const TClassMeta& ClassMeta();

  bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) override;
  std::string GetTypeName() override { return "Path Contains"; }
  std::string GetFilterInfo() override { return "Select files where the path contains a particular text string"; }
  bool Prepare(const IZBActionInternalPtr& action) override;
  std::string GetCompareText() override { return FCompareText; }
  void SetCompareText(const std::string& value) override { FCompareText = value; }
  bool GetCaseSensitive() override { return FCaseSensitive; }
  void SetCaseSensitive(bool value) override;
  bool GetIsRegExp() override { return FIsRegExp; }
  void SetIsRegexp(bool value) override { FIsRegExp = value; }

private:
  bool FCaseSensitive = false;
  std::string FCompareText;
  std::string FExpandedCompareText;
  bool FIsRegExp = false;
  std::shared_ptr<IRegularExpression> FRegEx; // compiled at the first test after a preparation
};

// Passes entries whose attribute bits meet "RSHA": an upper-case letter
// requires the attribute, a lower-case one forbids it, a dot ignores it.
class TZBFileSetFilterAttribs : public TZBFileSetFilterBase, public virtual IZBFileSetFilterAttribs
{
public:
  static const TClassMeta& ClassMeta();

  bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) override;
  std::string GetTypeName() override { return "Attributes"; }
  std::string GetFilterInfo() override { return "Select files that match certain attributes"; }
  bool Prepare(const IZBActionInternalPtr&) override { return true; }
  std::string GetAttribs() override { return FAttribs; }
  void SetAttribs(const std::string& value) override;

private:
  std::string FAttribs;
};

// Passes entries whose creation, last-write or last-access time lies before,
// after or within a window around a date-time.
class TZBFileSetFilterDate : public TZBFileSetFilterBase, public virtual IZBFileSetFilterDate
{
public:
  static const TClassMeta& ClassMeta();

  bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) override;
  std::string GetTypeName() override { return "Date/Time"; }
  std::string GetFilterInfo() override { return "Select files that match a certain date/time"; }
  bool Prepare(const IZBActionInternalPtr& action) override;
  double GetTheDateTime() override { return FTheDateTime; }
  void SetTheDateTime(double value) override { FTheDateTime = value; }
  TFilterWhen GetWhen() override { return FWhen; }
  void SetWhen(TFilterWhen value) override { FWhen = value; }
  std::uint32_t GetGranularity() override { return FGranularity; }
  void SetGranularity(std::uint32_t value) override { FGranularity = value; }
  std::string GetTheDateTimeAsStr() override { return FTheDateTimeAsStr; }
  void SetTheDateTimeAsStr(const std::string& value) override { FTheDateTimeAsStr = value; }
  TFileDateAttrib GetFileDateAttrib() override { return FFileDateAttrib; }
  void SetFileDateAttrib(TFileDateAttrib value) override { FFileDateAttrib = value; }

private:
  double FExpandedDateTime = 0;
  std::uint32_t FGranularity = 0;
  std::string FTheDateTimeAsStr;
  double FTheDateTime = 0;
  TFilterWhen FWhen = TFilterWhen::swBefore;
  TFileDateAttrib FFileDateAttrib = TFileDateAttrib::daCreated;
};

// Passes entries smaller than, larger than or equal to a size in bytes,
// KB, MB or GB (not rounded: 1536 bytes are 1.5 KB).
class TZBFileSetFilterSize : public TZBFileSetFilterBase, public virtual IZBFileSetFilterSize
{
public:
  static const TClassMeta& ClassMeta();

  bool TestMatch(const TFileSetSearchRec& entry, const std::string& directory) override;
  std::string GetTypeName() override { return "Size"; }
  std::string GetFilterInfo() override { return "Select files that are of a certain size"; }
  bool Prepare(const IZBActionInternalPtr&) override { return true; }
  TSizeCompare GetCompareBy() override { return FCompareBy; }
  std::uint32_t GetSize() override { return FSize; }
  TFileSizeUnits GetUnits() override { return FUnits; }
  void SetCompareBy(TSizeCompare value) override { FCompareBy = value; }
  void SetSize(std::uint32_t value) override { FSize = value; }
  void SetUnits(TFileSizeUnits value) override { FUnits = value; }

private:
  std::uint32_t FSize = 0;
  TFileSizeUnits FUnits = TFileSizeUnits::fsuBytes;
  TSizeCompare FCompareBy = TSizeCompare::scLess;
};

// The filters of a file set, in the order they are tested.
class TZBFileSetFilterList : public TSerializableObject, public virtual IZBFileSetFilterList
{
public:
  static const TClassMeta& ClassMeta();
  // Joins the list, the registry and the filter classes to the service
  // container and the serialization registry.
  static void RegisterTypes();
  // Registers the five filter kinds with the registry.
  static void RegisterFilterTypes();
  // Shows the list's methods to scripts.
  static void RegisterScriptFunctions();

  IZBFileSetFilterPtr AddFileSetFilter(const IZBFileSetFilterPtr& filter) override;
  int GetCount() override { return static_cast<int>(FFilters.size()); }
  void Clear() override { FFilters.clear(); }
  IZBFileSetFilterPtr GetFileSetFilter(int index) override;

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // Script methods. AddFilter gives nullptr for a type name not registered;
  // Delete outside 0 to count - 1 does nothing; IndexOf compares by
  // identity and gives -1 for a value that holds no filter of this list.
  IZBFileSetFilterPtr AddFilter(const std::string& typeName);
  void Delete(int index);
  int IndexOf(const Platform::Variant& value);
  IZBFileSetFilterPtr GetFilter(int index) { return GetFileSetFilter(index); }

private:
  std::vector<IZBFileSetFilterPtr> FFilters;
};

// The process-wide filter registry. Lock order: FLock alone; no call goes
// out while it is held.
class TZBFileSetFilterRegistry : public TWeakReferencedObject, public virtual IZBFileSetFilterRegistry
{
public:
  std::vector<TFileSetFilterType> GetFilterTypes() override;
  IZBFileSetFilterPtr CreateFilter(const std::string& typeName) override;
  TZBFileSetFilterFrameClass GetFrameClass(const std::string& typeName) override;
  void RegisterFilter(TZBFileSetFilterClass filterClass) override;
  void RegisterFrame(TZBFileSetFilterClass filterClass, TZBFileSetFilterFrameClass frameClass) override;

private:
  std::mutex FLock;
  std::vector<TFileSetFilterType> FFilters;
  std::vector<std::pair<std::string, TZBFileSetFilterFrameClass>> FFrames;
};

} // namespace Kavlo
