/*
 * Implements the actions that define a file set and those that later use it by name. The define
 * action holds the set, refreshes it from disk when it runs and logs what was found. The other
 * actions share one base, whose Execute acquires the set from the project object service, passes
 * it to DoFileSetOperation and releases it afterwards. They work on the list the set holds at that
 * moment; in this code only the define and refresh actions rebuild it. Missing names, missing sets
 * and standard exceptions from the set's operations end as error messages and a false result.
 */
#include "Core/Actions/FileSets/Kavlo.Core.Actions.FileSets.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Search.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace Kavlo {

using Platform::Variant;
namespace fs = std::filesystem;

namespace {

constexpr const char* Category = "File Sets";
constexpr const char* FileSetCategory = "FileSetObject";
// At most this many file lines go into one message.
constexpr int LinesPerMessage = 250001;

void AddLines(Platform::TStringList& list, std::initializer_list<const char*> lines)
{
  for (const char* line : lines)
    list.Add(line);
}

// A directory of its own: a symbolic link to one is not.
bool IsRealDirectory(const std::string& path)
{
  // symlink_status looks at the link itself, not at its target, which keeps the delete action from
  // descending through a link into a tree elsewhere. With the error_code overload a path that is
  // missing or cannot be read yields false instead of an exception.
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// Returns an empty text for an unsorted set, which the caller takes as "send nothing". Otherwise
// the order is added only when descending: size with ascending off gives "Files sorted by size
// (Descending)".
std::string SortMessage(IZBFileSet& fileSet)
{
  std::string text;
  switch (fileSet.GetSortBy()) {
  case TFileSetSorting::fsNone:
    return {};
  case TFileSetSorting::fsNameNatural:
    text = "Files naturally sorted by name";
    break;
  case TFileSetSorting::fsNameASCII:
    text = "Files ASCII sorted by name";
    break;
  case TFileSetSorting::fsSize:
    text = "Files sorted by size";
    break;
  case TFileSetSorting::fsDate:
    text = "Files sorted by date";
    break;
  }
  return fileSet.GetSortAscending() ? text : text + " (Descending)";
}

// Starts the class description of an action that uses a file set. The parent is
// TFileSetBaseAction, so FileSetName comes with it; the caller adds its own fields and must finish
// with Register.
template <class A>
TClassBuilder<A> UserClass(const char* className, const char* serializeName)
{
  TClassBuilder<A> builder(className, &TFileSetBaseAction::ClassMeta());
  builder.SerializeAs(serializeName);
  return builder;
}

} // namespace

// Define

TZBFileSetDefineAction::TZBFileSetDefineAction()
{
  SetCanTerminate(true);
}

TZBFileSetDefineAction::~TZBFileSetDefineAction()
{
  // Detach is called here as well as in BeforeDeletion, so the set is given up even when the
  // action is destroyed without that call. Detach therefore has to accept being called twice.
  FFileSet.Detach(GetProjectObjectService());
}

const TClassMeta& TZBFileSetDefineAction::ClassMeta()
{
  using A = TZBFileSetDefineAction;
  // The static is built and registered once, on the first call. BaseDirectory and FileSet are not
  // stored because they only mirror the set, which is saved as a child object through GetChildren.
  static const TClassMeta& meta = TClassBuilder<A>("TZBFileSetDefineAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.fileset.define")
                                    .Property("FileSetObject", &A::GetFileSetObject)
                                    .Property("FileSetName", &A::GetFileSetName, &A::SetFileSetName)
                                    .Field("FailIfNoFiles", &A::FailIfNoFiles)
                                    .Default(0)
                                    .Field("IncludeDateSizeInLog", &A::IncludeDateSizeInLog)
                                    .Default(1)
                                    .Property("BaseDirectory", &A::GetBaseDirectory, &A::SetBaseDirectory)
                                    .NotStored()
                                    .Property("FileSet", &A::GetFileSet)
                                    .NotStored()
                                    .Register();
  return meta;
}

IZBFileSetPtr TZBFileSetDefineAction::GetFileSetObject()
{
  // Gives null both when no object is held and when the held object is not a file set, so callers
  // must test the result.
  return std::dynamic_pointer_cast<IZBFileSet>(FFileSet.Object());
}

void TZBFileSetDefineAction::SetFileSetName(const std::string& value)
{
  FFileSet.SetName(GetProjectObjectService(), value);
}

std::string TZBFileSetDefineAction::GetBaseDirectory()
{
  const IZBFileSetPtr fileSet = GetFileSetObject();
  return fileSet ? fileSet->GetBaseDirectory() : std::string();
}

void TZBFileSetDefineAction::SetBaseDirectory(const std::string& value)
{
  // Without a set the value is dropped silently, so the set has to be in place before the base
  // directory is assigned. Reading in the same state gives an empty text.
  if (const IZBFileSetPtr fileSet = GetFileSetObject())
    fileSet->SetBaseDirectory(value);
}

Variant TZBFileSetDefineAction::GetFileSet()
{
  const IZBFileSetPtr fileSet = GetFileSetObject();
  return fileSet ? ScriptObjectOf(fileSet) : Variant::Null();
}

void TZBFileSetDefineAction::GetChildren(const TSerializeChildProc& proc)
{
  TZBAction::GetChildren(proc);
  // The set is handed out as a child so that it is serialized with the action. AddChildObject is
  // the other half: it attaches the set again when the child comes back.
  if (const auto fileSet = std::dynamic_pointer_cast<ISerializable>(FFileSet.Object()))
    proc(fileSet);
}

void TZBFileSetDefineAction::AddChildObject(const ISerializablePtr& child)
{
  // A file set is taken by the holder and goes no further; children of other types are left to the
  // base class.
  if (const auto fileSet = std::dynamic_pointer_cast<IZBFileSet>(child)) {
    FFileSet.Attach(GetProjectObjectService(), fileSet);
    return;
  }
  TZBAction::AddChildObject(child);
}

void TZBFileSetDefineAction::BeforeDeletion()
{
  TZBAction::BeforeDeletion();
  FFileSet.Detach(GetProjectObjectService());
}

void TZBFileSetDefineAction::TerminateAction()
{
  TZBAction::TerminateAction();
  StopSignalled();
}

bool TZBFileSetDefineAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  // Accepts any settings. A blank name, a name with a space or a missing set is reported only when
  // Execute runs.
  return true;
}

bool TZBFileSetDefineAction::ShowInCodeCompleteEx(const std::string& typeName, const std::string& propertyName)
{
  if (propertyName == "FileSetObject" || propertyName == "FileSet")
    return false;
  return TZBAction::ShowInCodeCompleteEx(typeName, propertyName);
}

void TZBFileSetDefineAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  props.Add("FileSet");
}

void TZBFileSetDefineAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  // Each line has the form property=text, where the part before the equals sign must be spelled as
  // the property is in ClassMeta.
  AddLines(alias, {"FileSetName=FileSet Name", "FailIfNoFiles=Fail if no files found", "BaseDirectory=Base Directory"});
}

void TZBFileSetDefineAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  AddLines(desc,
           {"FileSetName=The name of the FileSet.  Use this name in other actions that refer to the FileSet",
            "FailIfNoFiles=Fail the action if no files found that match the patterns and filters when the "
            "action runs"});
}

std::string TZBFileSetDefineAction::GetActionName()
{
  return "FileSet define";
}

std::string TZBFileSetDefineAction::GetFormattedDescription()
{
  return InternalGetActionName() + " [ " + GetFileSetName() + " ]";
}

std::string TZBFileSetDefineAction::GetQuickHelpFilename()
{
  return "FileSets.html";
}

int TZBFileSetDefineAction::GetHelpTopicID()
{
  return 6230;
}

bool TZBFileSetDefineAction::Stopping()
{
  // Either condition is enough to stop. Execute asks after the scan, and ListFiles asks before
  // each file, so a long listing can be cut short.
  return GetTerminated() || IsStopSignalled();
}

// Logs the files in blocks inside one message group. With 250002 files the first message holds
// 250001 lines and the second holds one. If a stop ends the loop early, the lines gathered so far
// are still sent.
void TZBFileSetDefineAction::ListFiles(const TFileSetFileList& files)
{
  StartMessageGroup("Found " + std::to_string(files.size()) + " files", TMessageGroupType::gtMessages,
                    TStatusTag::Information);
  std::size_t index = 0;
  try {
    std::string text;
    int lines = 0;
    for (; index < files.size() && !Stopping(); ++index) {
      const TFileSetEntry& file = files[index];
      const std::string line = IncludeDateSizeInLog ? file.FileName + ", Size:" + Platform::IntToStr(file.Rec.Size) +
          ", Date:" + Platform::DateTimeToStr(FileDateToDateTime(file.Rec.Time))
                                                    : file.FileName;
      // The line break goes before every line but the first of a block, so no message starts or
      // ends with an empty line. This relies on lines being set back to 0 together with the text.
      text += (lines > 0 ? "\r\n" : "") + line;
      if (++lines == LinesPerMessage) {
        SendMessage(text, TStatusTag::Information);
        text.clear();
        lines = 0;
      }
    }
    if (lines > 0)
      SendMessage(text, TStatusTag::Information);
  } catch (...) {
    // Logs the index that was reached, to show how far the listing got, and closes the group
    // before passing the exception on. Without that, later messages would land in the open group.
    SendMessage(std::to_string(index), TStatusTag::Information);
    EndMessageGroup();
    throw;
  }
  EndMessageGroup();
}

bool TZBFileSetDefineAction::Execute()
{
  const IZBFileSetPtr fileSet = GetFileSetObject();
  const std::string name = GetFileSetName();
  if (name.empty()) {
    SendMessage("File set name is blank", TStatusTag::Error);
    return false;
  }
  if (!fileSet) {
    SendMessage("File set object is nil - have you set the file set name?", TStatusTag::Error);
    return false;
  }
  if (name.find(' ') != std::string::npos) {
    SendMessage("File Set names cannot contain spaces.", TStatusTag::Error);
    return false;
  }
  // Only the refresh is covered here: a standard exception from the scan becomes two error
  // messages and a false result, while one from ListFiles further down leaves Execute.
  try {
    fileSet->RefreshFileSet(std::dynamic_pointer_cast<IZBActionInternal>(Self()));
  } catch (const std::exception& e) {
    SendMessage("Failed to define file set:", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
  // A stop during the scan fails the action before the file list is looked at or logged.
  if (Stopping()) {
    SendMessage("Stop Requested", TStatusTag::Error);
    return false;
  }
  const TFileSetFileList& files = fileSet->GetFileList();
  if (files.empty())
    SendMessage("No files found", TStatusTag::Information);
  else
    ListFiles(files);
  if (IsStopSignalled()) {
    SendMessage("Stop Requested", TStatusTag::Error);
    return true;
  }
  // An empty set is an error only with FailIfNoFiles on; otherwise the set counts as defined with
  // zero files. The "No files found" message has been sent in both cases.
  if (FailIfNoFiles && files.empty()) {
    SendMessage("Unable to define fileset, no files found.", TStatusTag::Error);
    return false;
  }
  if (const std::string sorted = SortMessage(*fileSet); !sorted.empty())
    SendMessage(sorted, TStatusTag::Information);
  SendMessage("FileSet " + name + " defined.", TStatusTag::Success);
  return true;
}

// Base of the users

const TClassMeta& TFileSetBaseAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TFileSetBaseAction>("TFileSetBaseAction", &TZBAction::ClassMeta())
                                    .Field("FileSetName", &TFileSetBaseAction::FileSetName)
                                    .Register();
  return meta;
}

// The frame shared by all actions that use a set: they override DoFileSetOperation and get a set
// that has been found and is not null. A standard exception they let through is reported here and
// fails the action.
bool TFileSetBaseAction::Execute()
{
  if (FileSetName.empty()) {
    SendMessage("File set name is not set", TStatusTag::Error);
    return false;
  }
  try {
    TAcquiredProjectObject<IZBFileSet> fileSet(GetProjectObjectService(), FileSetName, FileSetCategory);
    if (!fileSet) {
      SendMessage("File set object not found: " + FileSetName, TStatusTag::Error);
      return false;
    }
    SendMessage("Using FileSet: " + FileSetName, TStatusTag::Information);
    // The result is kept in a variable because the set must stay acquired until the operation is
    // over. Release then runs for success and failure alike, still inside the try, so an exception
    // it raises is reported too.
    const bool result = DoFileSetOperation(fileSet.Get());
    fileSet.Release();
    return result;
  } catch (const std::exception& e) {
    SendMessage("File set operation failed:", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
}

std::string TFileSetBaseAction::GetFormattedDescription()
{
  return InternalGetActionName() + " [ " + FileSetName + " ]";
}

std::string TFileSetBaseAction::GetQuickHelpFilename()
{
  return "FileSets.html";
}

// To Variable

const TClassMeta& TZBFileSetToVariableAction::ClassMeta()
{
  using A = TZBFileSetToVariableAction;
  // SeparatorChar matters only when SeparatorType is spOther and UseDefaultSeparator is off. With
  // the defaults given here the names are put in double quotes and separated by CRLF.
  static const TClassMeta& meta = UserClass<A>("TZBFileSetToVariableAction", "action.fileset.tovariable")
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .TypeName("TVariableName")
                                    .Field("UseDefaultQuote", &A::UseDefaultQuote)
                                    .Default(0)
                                    .Field("UseDefaultSeparator", &A::UseDefaultSeparator)
                                    .Default(0)
                                    .Field("SeparatorChar", &A::SeparatorChar)
                                    .Field("QuoteType", &A::QuoteType)
                                    .Default(TFileSetQuoteType::qtDouble)
                                    .Field("SeparatorType", &A::SeparatorType)
                                    .Default(TFileSetSepType::spCRLF)
                                    .Register();
  return meta;
}

std::string TZBFileSetToVariableAction::GetFormattedDescription()
{
  return TFileSetBaseAction::GetFormattedDescription() + " -> [ " + ZBVariable + " ]";
}

bool TZBFileSetToVariableAction::DoFileSetOperation(const IZBFileSetPtr& FileSet)
{
  const bool other = SeparatorType == TFileSetSepType::spOther;
  std::string separator;
  // The separator is an expression, expanded only if it will be used. A failed expansion ends the
  // action before the variable is touched.
  if (!UseDefaultSeparator && other && !TryExpandExpression("Separator", SeparatorChar, separator, true))
    return false;
  if (ZBVariable.empty()) {
    SendMessage("Error: Variable not set", TStatusTag::Error);
    return false;
  }
  SendMessage("Setting variable: " + ZBVariable, TStatusTag::Information);
  std::string text;
  // Whatever is marked as default is left out of the call, so the file set decides it. With both
  // flags off, qtDouble and spCRLF go to the overload taking two types; with spOther the expanded
  // text takes the place of the separator type.
  if (UseDefaultQuote && UseDefaultSeparator)
    text = FileSet->GetFileListAsString();
  else if (UseDefaultQuote)
    text = other ? FileSet->GetFileListAsString(separator) : FileSet->GetFileListAsString(SeparatorType);
  else if (UseDefaultSeparator)
    text = FileSet->GetFileListAsString(QuoteType);
  else
    text = other ? FileSet->GetFileListAsString(QuoteType, separator)
                 : FileSet->GetFileListAsString(QuoteType, SeparatorType);
  SetVariable(ZBVariable, Variant(text));
  SendMessage("Success", TStatusTag::Success);
  return true;
}

// Log Files

const TClassMeta& TZBFileSetLogFilesAction::ClassMeta()
{
  static const TClassMeta& meta =
    UserClass<TZBFileSetLogFilesAction>("TZBFileSetLogFilesAction", "action.fileset.logfiles").Register();
  return meta;
}

// The whole list goes into a single message, without the block limit that ListFiles applies. Three
// files give three lines with two line breaks between them.
bool TZBFileSetLogFilesAction::DoFileSetOperation(const IZBFileSetPtr& FileSet)
{
  const TFileSetFileList& files = FileSet->GetFileList();
  std::string text;
  for (std::size_t i = 0; i < files.size(); ++i)
    text += (i > 0 ? "\r\n" : "") + files[i].FileName;
  SendMessage(text, TStatusTag::Information);
  SendMessage("Logged " + std::to_string(files.size()) + " files", TStatusTag::Success);
  return true;
}

// Refresh

const TClassMeta& TZBFileSetRefreshAction::ClassMeta()
{
  static const TClassMeta& meta =
    UserClass<TZBFileSetRefreshAction>("TZBFileSetRefreshAction", "action.fileset.refresh").Register();
  return meta;
}

bool TZBFileSetRefreshAction::DoFileSetOperation(const IZBFileSetPtr& FileSet)
{
  // Catching here gives a failed refresh its own message; otherwise the general one in the base
  // Execute would appear. A refresh that finds no files still succeeds, with a count of 0.
  try {
    FileSet->RefreshFileSet(std::dynamic_pointer_cast<IZBActionInternal>(Self()));
  } catch (const std::exception& e) {
    SendMessage(std::string("Failed to refresh FileSet: ") + e.what(), TStatusTag::Error);
    return false;
  }
  SendMessage("Files found: " + std::to_string(FileSet->GetCount()), TStatusTag::Information);
  SendMessage("FileSet " + FileSetName + " refreshed", TStatusTag::Success);
  return true;
}

// Delete Files

const TClassMeta& TZBFileSetDeleteAction::ClassMeta()
{
  using A = TZBFileSetDeleteAction;
  static const TClassMeta& meta = UserClass<A>("TZBFileSetDeleteAction", "action.fileset.deletefiles")
                                    .Field("IgnoreDeleteFailures", &A::IgnoreDeleteFailures)
                                    .Default(0)
                                    .Field("LogEachFileDelete", &A::LogEachFileDelete)
                                    .Default(0)
                                    .Field("PurgeFolders", &A::PurgeFolders)
                                    .Default(0)
                                    .Register();
  return meta;
}

void TZBFileSetDeleteAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TFileSetBaseAction::GetPropertyAlias(alias);
  AddLines(alias,
           {"IgnoreDeleteFailures=Ignore delete failures", "LogEachFileDelete=Log each file deleted",
            "FileSetName=FileSet name"});
}

void TZBFileSetDeleteAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TFileSetBaseAction::GetPropertyHelp(desc);
  AddLines(desc,
           {"IgnoreDeleteFailures=Do not fail the action or stop deleting files if a file fails to be deleted",
            "LogEachFileDelete=Write the filename to the log for each file as it's being deleted",
            "FileSetName=The name of the FileSet to use"});
}

// rmdir removes only empty directories, so the contents must be gone first. A first failure is
// logged as a warning and tried once more after a second; only the second failure is kept in
// FLastError, for the caller's message.
bool TZBFileSetDeleteAction::RemoveDirectory(const std::string& path, bool PauseBeforeRemoveDir)
{
  if (PauseBeforeRemoveDir)
    Sleep(100);
  if (::rmdir(path.c_str()) == 0)
    return true;
  SendMessage(std::string(std::strerror(errno)) + " : Retrying...", TStatusTag::Warning);
  Sleep(1000);
  if (::rmdir(path.c_str()) == 0)
    return true;
  FLastError = std::strerror(errno);
  return false;
}

// Empties a directory but leaves the directory itself to the caller. It stops at the first
// failure, with the reason in FLastError and what was already deleted gone. Count grows by files
// and links, not by directories: two files plus a subdirectory holding one file add 3.
bool TZBFileSetDeleteAction::DelTree(const std::string& directory, bool LogEach, int& Count, bool PauseBeforeRemoveDir,
                                     bool ClearAttributes)
{
  std::error_code error;
  // Listing a directory and unlinking its entries need the owner's rights on the directory itself.
  // A failure here is not reported: the iterator below sets the same error variable afresh, and if
  // access really is lacking, the later steps fail.
  if (ClearAttributes)
    fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, error);
  // The entries are collected before anything is deleted, because what a directory iterator
  // returns is unspecified while entries are being removed. An error during listing therefore
  // returns before this directory has lost a file.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  if (error) {
    FLastError = error.message();
    return false;
  }
  for (const fs::path& entry : entries) {
    const std::string path = entry.string();
    // A symbolic link to a directory fails this test and goes to unlink below, which removes the
    // link and leaves its target alone.
    if (IsRealDirectory(path)) {
      if (LogEach)
        SendMessage("Recursing directory [" + path + "]", TStatusTag::Information);
      if (!DelTree(path, LogEach, Count, PauseBeforeRemoveDir, ClearAttributes))
        return false;
      if (LogEach)
        SendMessage("Removing directory [" + path + "]", TStatusTag::Information);
      if (!RemoveDirectory(path, PauseBeforeRemoveDir))
        return false;
      continue;
    }
    // unlink depends on the rights of the containing directory, not on those of the file, so a
    // read-only file needs no change of its own first.
    if (::unlink(path.c_str()) != 0) {
      FLastError = std::strerror(errno);
      return false;
    }
    if (LogEach)
      SendMessage("Deleted: " + path, TStatusTag::Information);
    ++Count;
  }
  return true;
}

bool TZBFileSetDeleteAction::DoFileSetOperation(const IZBFileSetPtr& FileSet)
{
  StartMessageGroup("Files deleted", TMessageGroupType::gtMessages, TStatusTag::Information);
  int count = 0;
  for (const TFileSetEntry& entry : FileSet->GetFileList()) {
    const std::string& path = entry.FileName;
    bool deleted = false;
    // With PurgeFolders off, a directory in the list goes to unlink, which refuses directories, so
    // it is treated as a failed delete.
    if (PurgeFolders && IsRealDirectory(path)) {
      // The folder is removed only once DelTree has emptied it. Only its contents are counted: a
      // folder with three files adds 3, an empty one adds 0.
      deleted = DelTree(path, LogEachFileDelete, count, false, true) && RemoveDirectory(path, false);
    } else {
      deleted = ::unlink(path.c_str()) == 0;
      if (deleted)
        ++count;
      else
        FLastError = std::strerror(errno);
    }
    if (deleted) {
      if (LogEachFileDelete)
        SendMessage("Deleted: " + path, TStatusTag::Information);
      continue;
    }
    const std::string failure = "Delete failed (" + FLastError + ") : " + path;
    // By default the first failure ends the action, and the group has to be closed before
    // returning. With IgnoreDeleteFailures on, the failure is logged as information and the loop
    // goes on, so the action succeeds even if some files remain.
    if (!IgnoreDeleteFailures) {
      SendMessage(failure, TStatusTag::Error);
      EndMessageGroup();
      return false;
    }
    SendMessage(failure, TStatusTag::Information);
  }
  EndMessageGroup();
  SendMessage("Deleted " + std::to_string(count) + " files.", TStatusTag::Success);
  return true;
}

// Makes the five actions known to the action service, which must exist by then. Asking for each
// ClassMeta also builds and registers that class if this is its first use. TFileSetBaseAction is
// left out because it serves only as their parent.
void RegisterFileSetActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass(Category, &TZBFileSetDefineAction::ClassMeta(), "FILESET");
  service->RegisterActionClass(Category, &TZBFileSetToVariableAction::ClassMeta(), "FILESETTOVAR");
  service->RegisterActionClass(Category, &TZBFileSetLogFilesAction::ClassMeta(), "FILESETLOG");
  service->RegisterActionClass(Category, &TZBFileSetRefreshAction::ClassMeta(), "FILESETREFRESH");
  service->RegisterActionClass(Category, &TZBFileSetDeleteAction::ClassMeta(), "FILESETDELETE");
}

} // namespace Kavlo
