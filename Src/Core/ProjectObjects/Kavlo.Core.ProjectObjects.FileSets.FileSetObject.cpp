/*
 * Walks the tree below a base directory, collects the paths the patterns take, then sorts them and
 * renders them as one text. RefreshFileSet runs the full sequence: empty the old result, expand
 * the texts through the action, search pattern by pattern, sort. Refresh alone searches with what
 * the last Prepare expanded and leaves the order found. Without filters the walk stores names and
 * marks sizes and times as pending, so code that needs them calls ReadPendingMetadata first. A
 * stop signalled on the action ends the walk and keeps the entries taken so far.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.NaturalSort.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace Kavlo {

namespace {

const std::string FileSetCategory = "FileSetObject";
const std::string IncludeListName = "PATTERNLIST";
const std::string ExcludeListName = "EXCLUDEPATTERNLIST";

std::string UpperAscii(std::string text)
{
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

// Compares byte by byte with A to Z folded to lower case; when one name is the start of the other,
// the shorter comes first, so "ab" precedes "abc". Bytes count as unsigned, which puts non-ASCII
// UTF-8 characters after the ASCII letters.
int CompareAsciiFolded(const std::string& a, const std::string& b)
{
  const auto fold = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };
  const std::size_t length = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i)
    if (fold(a[i]) != fold(b[i]))
      return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

template <class T>
int CompareThreeWay(T a, T b)
{
  return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

// What one search keeps: the exclude patterns split once and where the
// part of a path relative to the base directory starts.
struct TZBFileSetObject::TSearch
{
  std::vector<TFileSetPatternParts> Excludes;
  std::vector<IZBFileSetFilterPtr> Filters;
  std::string Base; // the expanded base directory without a trailing "/"
  // One pattern's walk meets every path once: only paths found by an
  // earlier pattern need the look-up, and only a later pattern needs them kept.
  bool CheckListed = false;
  bool KeepListed = false;
  std::unordered_set<std::string> Listed;
};

// Both pattern lists come from the same interface, so each is named at once; GetChildren hands
// them on, and AddChildObject uses the name to put a loaded list in the right place.
TZBFileSetObject::TZBFileSetObject()
  : FPatternList(TCoreIoC::Resolve<IZBFileSetPatternList>()),
    FExcludePatternList(TCoreIoC::Resolve<IZBFileSetPatternList>()),
    FFilterList(TCoreIoC::Resolve<IZBFileSetFilterList>())
{
  FPatternList->SetName(IncludeListName);
  FExcludePatternList->SetName(ExcludeListName);
}

TZBFileSetObject::~TZBFileSetObject() = default;

const TClassMeta& TZBFileSetObject::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFileSetObject>("TZBFileSetObject", &TSerializableObject::ClassMeta())
      .SerializeAs("fileset")
      .Property("Name", &TZBFileSetObject::GetName, &TZBFileSetObject::SetName)
      .Property("BaseDirectory", &TZBFileSetObject::GetBaseDirectory, &TZBFileSetObject::SetBaseDirectory)
      .Property("ExpandedBaseDirectory", &TZBFileSetObject::GetExpandedBaseDirectory)
      .Property("PatternList", &TZBFileSetObject::GetPatternList, &TZBFileSetObject::SetPatternList)
      .NotStored()
      .Property("ExcludePatternList", &TZBFileSetObject::GetExcludePatternList,
                &TZBFileSetObject::SetExcludePatternList)
      .NotStored()
      .Property("FilterList", &TZBFileSetObject::GetFilterList, &TZBFileSetObject::SetFilterList)
      .NotStored()
      .Property("OutputSeparator", &TZBFileSetObject::GetOutputSeparator, &TZBFileSetObject::SetOutputSeparator)
      .Property("OutputQuoting", &TZBFileSetObject::GetOutputQuoting, &TZBFileSetObject::SetOutputQuoting)
      .Property("Count", &TZBFileSetObject::GetCount)
      .Property("RecurseHiddenSystem", &TZBFileSetObject::GetRecurseHiddenSystem,
                &TZBFileSetObject::SetRecurseHiddenSystem)
      .Property("SortBy", &TZBFileSetObject::GetSortBy, &TZBFileSetObject::SetSortBy)
      .Property("SortAscending", &TZBFileSetObject::GetSortAscending, &TZBFileSetObject::SetSortAscending)
      .Property("IncludePatterns", &TZBFileSetObject::GetIncludePatterns)
      .NotStored()
      .Property("ExcludePatterns", &TZBFileSetObject::GetExcludePatterns)
      .NotStored()
      .Property("Filters", &TZBFileSetObject::GetFilters)
      .NotStored()
      .Method("GetFile", &TZBFileSetObject::GetFile)
      .MethodAlias("File")
      .Register();
  return meta;
}

namespace {

constexpr TScriptMethodEntry FileSetScriptMethods[] = {{"GetFile", "File"}};
const TScriptMethodTable FileSetScriptMethodTable(&TZBFileSetObject::ClassMeta, FileSetScriptMethods);

} // namespace

void TZBFileSetObject::RegisterScriptFunctions()
{
  const ICoreScriptingServicePtr service = TCoreIoC::Resolve<ICoreScriptingService>();
  FileSetScriptMethodTable.RegisterWith(*service);
  for (const TEnumMeta* enumeration :
       {&EnumMetaOf<TFileSetSepType>(), &EnumMetaOf<TFileSetSorting>(), &EnumMetaOf<TFilterWhen>(),
        &EnumMetaOf<TFileDateAttrib>(), &EnumMetaOf<TSizeCompare>(), &EnumMetaOf<TFileSizeUnits>()})
    service->RegisterEnumConstants(*enumeration);
  // Scripts know the quote types with the prefix "fs".
  const TEnumMeta& quoteTypes = EnumMetaOf<TFileSetQuoteType>();
  for (std::size_t ordinal = 0; ordinal < quoteTypes.ValueNames.size(); ++ordinal)
    service->RegisterConstant("fs" + quoteTypes.ValueNames[ordinal],
                              Platform::Variant(static_cast<std::int32_t>(ordinal)));
}

void TZBFileSetObject::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TZBFileSetObject>();
  TCoreIoCRegister::RegisterType<IZBFileSet, TZBFileSetObject>(false);
}

std::string TZBFileSetObject::Get_Category()
{
  return FileSetCategory;
}

void TZBFileSetObject::Reset()
{
  // The sizes have to be read while the entries are still there: after a search without filters
  // the total may still be 0 at this point, and once the list is empty it could not be worked out
  // any more.
  ReadPendingMetadata();
  FFileList.clear();
}

// A total of 0, an empty list and no pending read are the state from which a search adds up sizes,
// so a second search does not add to the first one's total.
void TZBFileSetObject::Clear()
{
  FFileList.clear();
  FTotalSize = 0;
  FMetadataPending = false;
}

const TFileSetFileList& TZBFileSetObject::GetFileList()
{
  ReadPendingMetadata();
  return FFileList;
}

std::int64_t TZBFileSetObject::GetTotalSize()
{
  ReadPendingMetadata();
  return FTotalSize;
}

// Fills in sizes and times after a search that had no filters. The walk adds nothing to the total
// in that case, so the sum starts from the 0 that Clear set: entries of 100 and 50 bytes and a
// vanished one give 150.
void TZBFileSetObject::ReadPendingMetadata()
{
  if (!FMetadataPending)
    return;
  FMetadataPending = false;
  TFileSetSearchRec record;
  for (TFileSetEntry& entry : FFileList) {
    // An entry removed since the search keeps its place, with no size and no date.
    const bool found = StatFileSetPath(entry.FileName, record);
    entry.Rec.Size = found ? record.Size : 0;
    entry.Rec.Time = found ? record.Time : -1;
    FTotalSize += entry.Rec.Size;
  }
}

// Unknown properties and those that are not published are treated alike. With raiseError false
// both give an empty string, which looks the same as an empty value; HasProperty tells these cases
// apart.
std::string TZBFileSetObject::GetPropertyAsString(const std::string& name, bool raiseError)
{
  const TPropertyMeta* property = ClassMeta().FindProperty(name);
  if (property && property->Visibility == TMemberVisibility::mvPublished)
    return GetPropAsString(*this, property);
  if (raiseError)
    throw Exception("Object does not have a property named : " + name);
  return {};
}

bool TZBFileSetObject::HasProperty(const std::string& name)
{
  const TPropertyMeta* property = ClassMeta().FindProperty(name);
  return property && property->Visibility == TMemberVisibility::mvPublished;
}

std::string TZBFileSetObject::GetFileName(int index)
{
  return index >= 0 && index < GetCount() ? FFileList[static_cast<std::size_t>(index)].FileName : std::string();
}

std::string TZBFileSetObject::GetFile(int index)
{
  if (index < 0 || index >= GetCount())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return FFileList[static_cast<std::size_t>(index)].FileName;
}

// Persistence

void TZBFileSetObject::GetChildren(const TSerializeChildProc& proc)
{
  for (const IInterfacePtr& list :
       {IInterfacePtr(FPatternList), IInterfacePtr(FExcludePatternList), IInterfacePtr(FFilterList)})
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(list))
      proc(child);
}

void TZBFileSetObject::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // A loaded list replaces the one the constructor made. Only the name separates the two pattern
  // lists: "PatternList" in any letter case becomes the include list, and every other name, an
  // empty one too, ends up as the exclude list.
  if (const auto patterns = std::dynamic_pointer_cast<IZBFileSetPatternList>(child)) {
    if (UpperAscii(patterns->GetName()) == IncludeListName)
      FPatternList = patterns;
    else
      FExcludePatternList = patterns;
  } else if (const auto filters = std::dynamic_pointer_cast<IZBFileSetFilterList>(child)) {
    FFilterList = filters;
  }
}

// Preparation and search

bool TZBFileSetObject::Prepare(const IZBActionInternalPtr& action)
{
  if (action) {
    if (!action->TryExpandExpression("BaseDirectory", FBaseDirectory, FExpandedBaseDirectory, true))
      return false;
    action->SendMessage("Fileset Base directory is : " + FExpandedBaseDirectory, TStatusTag::Information);
  } else {
    FExpandedBaseDirectory = FBaseDirectory;
  }
  for (int i = 0; i < FFilterList->GetCount(); ++i)
    if (!FFilterList->GetFileSetFilter(i)->Prepare(action))
      return false;
  for (int i = 0; i < FPatternList->GetCount(); ++i)
    if (!FPatternList->GetFileSetPattern(i)->Prepare(action, true))
      return false;
  for (int i = 0; i < FExcludePatternList->GetCount(); ++i)
    if (!FExcludePatternList->GetFileSetPattern(i)->Prepare(action, false))
      return false;
  return true;
}

void TZBFileSetObject::RefreshFileSet(const IZBActionInternalPtr& action)
{
  if (!action)
    throw Exception("A file set is refreshed for an action; none was given");
  // Emptied before Prepare, so a failed preparation leaves an empty file set rather than the
  // result of an earlier run.
  Clear();
  // Lets go of the action on every way out, exceptions included. A leftover FCurrentAction would
  // keep the action referenced and make a later direct Refresh listen to its stop signal.
  struct TRelease
  {
    IZBActionInternalPtr& Action;
    ~TRelease() { Action.reset(); }
  } release{FCurrentAction};
  FCurrentAction = action;
  if (!Prepare(action))
    throw Exception("Failed to prepare FileSet.");
  Refresh();
  // A stopped search leaves a partial list in the order found; sorting it could still cost a
  // metadata read for every entry.
  if (!action->IsStopSignalled())
    SortFileSet();
}

// Answers false outside RefreshFileSet, where FCurrentAction is empty, so a direct call of Refresh
// runs to its end.
bool TZBFileSetObject::IsStopRequested() const
{
  return FCurrentAction && FCurrentAction->IsStopSignalled();
}

void TZBFileSetObject::Refresh()
{
  Clear();
  TSearch search;
  search.Base = FExpandedBaseDirectory;
  // Trailing slashes go because paths are built by appending "/" to Base and IsFileExcluded cuts
  // Base off by its length: "/data//" becomes "/data". The length check keeps a lone "/", which
  // would otherwise look like an empty base directory.
  while (search.Base.size() > 1 && search.Base.back() == '/')
    search.Base.pop_back();
  // An empty base directory names no directory: search nothing rather
  // than the file system's root.
  if (search.Base.empty())
    return;
  // For the root, Base becomes empty so that appending "/etc" and "/" gives "/etc/" and not
  // "//etc/". This has to follow the test for an empty base, which would otherwise end the search.
  if (search.Base == "/")
    search.Base.clear();
  // Excludes are split once here instead of for each entry. The Mask decides their use: without
  // one an exclude names directories and IsDirectoryExcluded tests it, with one it names files and
  // IsFileExcluded does.
  for (int i = 0; i < FExcludePatternList->GetCount(); ++i)
    search.Excludes.push_back(SplitFileSetPattern(FExcludePatternList->GetFileSetPattern(i)->GetExpandedItem(), {}));
  for (int i = 0; i < FFilterList->GetCount(); ++i)
    search.Filters.push_back(FFilterList->GetFileSetFilter(i));
  const int patterns = FPatternList->GetCount();
  for (int i = 0; i < patterns && !IsStopRequested(); ++i) {
    // With three patterns, the first only records its paths, the second checks and records, the
    // third only checks. A single pattern does neither and keeps no set of names.
    search.CheckListed = i > 0;
    search.KeepListed = i < patterns - 1;
    ProcessPattern(search, FPatternList->GetFileSetPattern(i));
  }
}

void TZBFileSetObject::ProcessPattern(TSearch& search, const IZBFileSetPatternPtr& pattern)
{
  const TFileSetPatternParts parts = SplitFileSetPattern(pattern->GetExpandedItem(), "*.*");
  const std::string start = search.Base + parts.RootedDirectory + "/";
  TFileSetDirectory directory(start);
  ProcessDirectory(search, directory, start, {}, parts, pattern->GetRecurse(), pattern->GetIncludedAttributes());
}

namespace {

// Reads an entry's record; true when its type and every filter take it.
bool TakesRecord(const std::vector<IZBFileSetFilterPtr>& filters, const TFileSetDirectory& directory,
                 const TFileSetDirectory::TEntry& entry, const std::string& path, TIncludedAttributes attributes,
                 TFileSetSearchRec& record)
{
  if (!directory.Stat(entry, record))
    return false;
  const bool isDirectory = (record.Attr & faDirectory) != 0;
  if ((attributes == TIncludedAttributes::FilesOnly && isDirectory) ||
      (attributes == TIncludedAttributes::DirectoriesOnly && !isDirectory))
    return false;
  return std::all_of(filters.begin(), filters.end(),
                     [&](const IZBFileSetFilterPtr& filter) { return filter->TestMatch(record, path); });
}

} // namespace

// Takes the matching entries of one directory, then calls itself for the subdirectories. path is
// the full name and relativePath the part below the pattern's start directory; both end with "/",
// except that relativePath is empty at the start. A directory that cannot be read is passed over
// together with all that lies below it.
void TZBFileSetObject::ProcessDirectory(TSearch& search, TFileSetDirectory& directory, const std::string& path,
                                        const std::string& relativePath, const TFileSetPatternParts& parts,
                                        bool recurse, TIncludedAttributes attributes)
{
  if (IsStopRequested())
    return;
  std::vector<TFileSetDirectory::TEntry> entries;
  if (!directory.ReadEntries(entries))
    return;

  // The key has a slash at both ends so that whole directory names can be compared. With the
  // fragment "/obj/", the key "/src/obj/" is searched with or without recursion, "/src/obj/x/"
  // only with it, and "/src/" in neither case.
  const std::string key = "/" + relativePath;
  const std::string& fragment = parts.Fragment;
  const bool searchHere =
    fragment.empty() || key.ends_with(fragment) || (recurse && key.find(fragment) != std::string::npos);
  if (searchHere) {
    // Metadata is read during the walk only where a filter tests it or a
    // link's target decides whether it is taken; else on first use.
    const bool filtered = !search.Filters.empty();
    TFileSetSearchRec record;
    for (const TFileSetDirectory::TEntry& entry : entries) {
      if (IsStopRequested())
        return;
      if (!MatchesFileMask(entry.Name, parts.Mask, false))
        continue;
      // Links are told apart only once their target is known.
      if (!entry.IsLink &&
          ((attributes == TIncludedAttributes::FilesOnly && entry.IsDirectory) ||
           (attributes == TIncludedAttributes::DirectoriesOnly && !entry.IsDirectory)))
        continue;
      if (Platform::Trim(entry.Name).empty())
        continue;
      std::string fullName = path + entry.Name;
      if (search.CheckListed && search.Listed.contains(fullName))
        continue;
      if (std::any_of(search.Excludes.begin(), search.Excludes.end(), [&](const TFileSetPatternParts& exclude) {
            return IsFileExcluded(search, entry.Name, path, exclude);
          }))
        continue;
      const bool readsRecord = filtered || (entry.IsLink && attributes != TIncludedAttributes::FilesAndDirectories);
      if (readsRecord && !TakesRecord(search.Filters, directory, entry, path, attributes, record))
        continue;
      if (search.KeepListed)
        search.Listed.insert(fullName);
      // The number of entries before this one, so numbering starts at 0 and runs on across
      // patterns; sorting by fsNone restores this order.
      const auto order = static_cast<std::int64_t>(FFileList.size());
      if (filtered) {
        FFileList.push_back({std::move(fullName), {record.Time, record.Size, order}});
        FTotalSize += record.Size;
      } else {
        // Zeros stand in until ReadPendingMetadata runs. The filters do not change during a
        // search, so a result never mixes entries with and without metadata.
        FFileList.push_back({std::move(fullName), {0, 0, order}});
        FMetadataPending = true;
      }
    }
  }

  // Without recursion the walk still goes down when the pattern has a fragment, because the
  // directories that match it may lie at any depth.
  if ((!recurse && fragment.empty()) || IsStopRequested())
    return;
  for (const TFileSetDirectory::TEntry& entry : entries) {
    if (IsStopRequested())
      return;
    // A leading dot marks a hidden directory. This bars only the descent: the directory itself may
    // already have been listed above.
    if (!entry.IsDirectory || (!FRecurseHiddenSystem && entry.Name.front() == '.'))
      continue;
    const std::string sub = relativePath + entry.Name + "/";
    if (IsDirectoryExcluded(search, sub))
      continue;
    TFileSetDirectory child(directory, entry.Name);
    ProcessDirectory(search, child, path + entry.Name + "/", sub, parts, recurse, attributes);
  }
}

bool TZBFileSetObject::IsDirectoryExcluded(const TSearch& search, const std::string& relativePath)
{
  // Both sides end in a slash so that only whole names match a rooted exclude: "/bin" excludes
  // "/bin/" but not "/binary/".
  const std::string key = "/" + relativePath;
  for (const TFileSetPatternParts& exclude : search.Excludes) {
    if (!exclude.Mask.empty())
      continue;
    if ((!exclude.RootedDirectory.empty() && exclude.RootedDirectory + "/" == key) ||
        (!exclude.Fragment.empty() && key.find(exclude.Fragment) != std::string::npos))
      return true;
  }
  return false;
}

bool TZBFileSetObject::IsFileExcluded(const TSearch& search, const std::string& name, const std::string& directoryPath,
                                      const TFileSetPatternParts& exclude)
{
  if (exclude.Mask.empty())
    return false;
  // Where the exclude names a directory, that must fit before the mask counts. A rooted one means
  // exactly that directory: "/src" fits files in "/src/" but not in "/src/gui/". A fragment may
  // appear anywhere in the directory.
  if (!exclude.RootedDirectory.empty() || !exclude.Fragment.empty()) {
    // The directory relative to the base: "/" for the base itself.
    const std::string_view relative = std::string_view(directoryPath).substr(search.Base.size());
    if (!exclude.RootedDirectory.empty() ? relative != exclude.RootedDirectory + "/"
                                         : relative.find(exclude.Fragment) == std::string_view::npos)
      return false;
  }
  return MatchesFileMask(name, exclude.Mask, true);
}

// Sorting and rendering

void TZBFileSetObject::SortFileSet()
{
  using TCompare = std::function<int(const TFileSetEntry&, const TFileSetEntry&)>;
  TCompare compare;
  switch (FSortBy) {
  case TFileSetSorting::fsNone:
    std::sort(FFileList.begin(), FFileList.end(),
              [](const TFileSetEntry& a, const TFileSetEntry& b) { return a.Rec.OriginalOrder < b.Rec.OriginalOrder; });
    return;
  case TFileSetSorting::fsNameNatural:
    compare = [](const TFileSetEntry& a, const TFileSetEntry& b) {
      return XPSortCompareStrings(a.FileName, b.FileName);
    };
    break;
  case TFileSetSorting::fsNameASCII:
    compare = [](const TFileSetEntry& a, const TFileSetEntry& b) { return CompareAsciiFolded(a.FileName, b.FileName); };
    break;
  case TFileSetSorting::fsSize:
    ReadPendingMetadata();
    compare = [](const TFileSetEntry& a, const TFileSetEntry& b) { return CompareThreeWay(a.Rec.Size, b.Rec.Size); };
    break;
  case TFileSetSorting::fsDate:
    // An entry that vanished has the time -1, which as an unsigned number is 4294967295, so it
    // sorts as the newest.
    ReadPendingMetadata();
    // The packed form orders as an unsigned number; from 2044 on its top
    // bit is set.
    compare = [](const TFileSetEntry& a, const TFileSetEntry& b) {
      return CompareThreeWay(static_cast<std::uint32_t>(a.Rec.Time), static_cast<std::uint32_t>(b.Rec.Time));
    };
    break;
  }
  const bool ascending = FSortAscending;
  // Descending swaps the arguments instead of negating a test, so equal entries still compare as
  // not less, as std::sort requires. The sort is not stable: entries with equal keys may come out
  // in either order.
  std::sort(FFileList.begin(), FFileList.end(), [&](const TFileSetEntry& a, const TFileSetEntry& b) {
    return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
  });
}

std::string TZBFileSetObject::GetFileListAsString(TFileSetQuoteType quoting, const std::string& separator)
{
  const char* quote = quoting == TFileSetQuoteType::qtDouble ? "\"" : quoting == TFileSetQuoteType::qtSingle ? "'" : "";
  std::string result;
  for (const TFileSetEntry& entry : FFileList) {
    // Compares addresses rather than names to find the first entry, so separators stand only
    // between entries: a and b with double quotes and a comma give "a","b". An empty list gives an
    // empty text.
    if (&entry != &FFileList.front())
      result += separator;
    result.append(quote).append(entry.FileName).append(quote);
  }
  return result;
}

std::string TZBFileSetObject::GetFileListAsString()
{
  return GetFileListAsString(FOutputQuoting, FOutputSeparator);
}

std::string TZBFileSetObject::GetFileListAsString(TFileSetQuoteType quoting)
{
  return GetFileListAsString(quoting, FOutputSeparator);
}

std::string TZBFileSetObject::GetFileListAsString(TFileSetSepType separator)
{
  return GetFileListAsString(FOutputQuoting, separator);
}

std::string TZBFileSetObject::GetFileListAsString(TFileSetQuoteType quoting, TFileSetSepType separator)
{
  return GetFileListAsString(quoting, FileSetSeparator(separator));
}

std::string TZBFileSetObject::GetFileListAsString(const std::string& separator)
{
  return GetFileListAsString(FOutputQuoting, separator);
}

} // namespace Kavlo
