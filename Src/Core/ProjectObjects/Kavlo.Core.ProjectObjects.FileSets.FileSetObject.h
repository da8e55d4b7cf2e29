#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kavlo {

class TFileSetDirectory;
struct TFileSetPatternParts;

// A named selection of files and directories below a base directory, a
// project object of category "FileSetObject". It expands its texts through
// the action it serves, walks the directory tree, keeps what the patterns
// take and the exclusions and filters let through, sorts the result and
// renders it as one text. It has no lock: one action refreshes it at a
// time, others share it through the project-object list's acquire and
// release.
class TZBFileSetObject : public TSerializableObject, public virtual IZBFileSet
{
public:
  TZBFileSetObject();
  ~TZBFileSetObject() override;
  static const TClassMeta& ClassMeta();
  // Joins the serialization registry and the service container.
  static void RegisterTypes();
  // Shows scripts the entry at an index as "File" and the file-set
  // enumerations as constants.
  static void RegisterScriptFunctions();

  // IProjectObject
  std::string Get_Category() override;
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& value) override { FName = value; }
  // Empties the file list; the total size stays until the next search.
  void Reset() override;

  // IZBFileSet
  TZBFileSetObject* GetObject() override { return this; }
  std::string GetPropertyAsString(const std::string& name, bool raiseError) override;
  bool HasProperty(const std::string& name) override;
  void RefreshFileSet(const IZBActionInternalPtr& action) override;
  void Refresh() override;
  const TFileSetFileList& GetFileList() override;
  IZBFileSetPatternListPtr GetPatternList() override { return FPatternList; }
  void SetPatternList(const IZBFileSetPatternListPtr& value) override { FPatternList = value; }
  IZBFileSetPatternListPtr GetExcludePatternList() override { return FExcludePatternList; }
  void SetExcludePatternList(const IZBFileSetPatternListPtr& value) override { FExcludePatternList = value; }
  IZBFileSetFilterListPtr GetFilterList() override { return FFilterList; }
  void SetFilterList(const IZBFileSetFilterListPtr& value) override { FFilterList = value; }
  std::string GetBaseDirectory() override { return FBaseDirectory; }
  void SetBaseDirectory(const std::string& value) override { FBaseDirectory = value; }
  std::string GetExpandedBaseDirectory() override { return FExpandedBaseDirectory; }
  TFileSetQuoteType GetOutputQuoting() override { return FOutputQuoting; }
  TFileSetSepType GetOutputSeparator() override { return FOutputSeparator; }
  void SetOutputQuoting(TFileSetQuoteType value) override { FOutputQuoting = value; }
  void SetOutputSeparator(TFileSetSepType value) override { FOutputSeparator = value; }
  std::string GetFileListAsString() override;
  std::string GetFileListAsString(TFileSetQuoteType quoting) override;
  std::string GetFileListAsString(TFileSetSepType separator) override;
  std::string GetFileListAsString(TFileSetQuoteType quoting, TFileSetSepType separator) override;
  std::string GetFileListAsString(TFileSetQuoteType quoting, const std::string& separator) override;
  std::string GetFileListAsString(const std::string& separator) override;
  std::int64_t GetTotalSize() override;
  bool GetRecurseHiddenSystem() override { return FRecurseHiddenSystem; }
  void SetRecurseHiddenSystem(bool value) override { FRecurseHiddenSystem = value; }
  int GetCount() override { return static_cast<int>(FFileList.size()); }
  std::string GetFileName(int index) override;
  bool GetSortAscending() override { return FSortAscending; }
  TFileSetSorting GetSortBy() override { return FSortBy; }
  void SetSortAscending(bool value) override { FSortAscending = value; }
  void SetSortBy(TFileSetSorting value) override { FSortBy = value; }

  // ISerializable: the include list, the exclude list, the filter list.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  // The entry at index; raises the list's index error outside the list.
  std::string GetFile(int index);
  std::string GetName() { return FName; }
  void SetName(const std::string& value) { FName = value; }
  // Empties the file list and the total size.
  void Clear();
  // Expands the base directory, then prepares the filters, the include and
  // the exclude patterns; false at the first that fails.
  bool Prepare(const IZBActionInternalPtr& action);
  void SortFileSet();

private:
  struct TSearch;

  bool IsStopRequested() const;
  // Reads the size and last-write time of the entries the search took by
  // name alone, and the total size.
  void ReadPendingMetadata();
  void ProcessPattern(TSearch& search, const IZBFileSetPatternPtr& pattern);
  void ProcessDirectory(TSearch& search, TFileSetDirectory& directory, const std::string& path,
                        const std::string& relativePath, const TFileSetPatternParts& parts, bool recurse,
                        TIncludedAttributes attributes);
  static bool IsDirectoryExcluded(const TSearch& search, const std::string& relativePath);
  static bool IsFileExcluded(const TSearch& search, const std::string& name, const std::string& directoryPath,
                             const TFileSetPatternParts& exclude);
  IZBFileSetPatternListPtr GetIncludePatterns() { return FPatternList; }
  IZBFileSetPatternListPtr GetExcludePatterns() { return FExcludePatternList; }
  IZBFileSetFilterListPtr GetFilters() { return FFilterList; }

  std::string FName;
  std::string FBaseDirectory;
  TFileSetFileList FFileList;
  IZBFileSetPatternListPtr FPatternList;
  IZBFileSetPatternListPtr FExcludePatternList;
  IZBFileSetFilterListPtr FFilterList;
  TFileSetQuoteType FOutputQuoting = TFileSetQuoteType::qtDouble;
  TFileSetSepType FOutputSeparator = TFileSetSepType::spComma;
  std::string FExpandedBaseDirectory;
  bool FRecurseHiddenSystem = false;
  std::int64_t FTotalSize = 0;
  // The search read no metadata (no filter needed it): the entries' sizes,
  // times and the total size are read on first use.
  bool FMetadataPending = false;
  bool FSortAscending = false;
  TFileSetSorting FSortBy = TFileSetSorting::fsNone;
  IZBActionInternalPtr FCurrentAction; // only during RefreshFileSet
};

} // namespace Kavlo
