/*
 * Implements the File, Folder and Drive objects scripts get, and the copy, move and delete
 * operations behind them. One item class serves files and folders: it holds a path and a folder
 * flag, and a script call arrives in CallMember, which either changes the disk or hands a plain
 * read to ReadProperty. The item's own Copy, Move and Delete go through the same free functions,
 * where Matching turns a spec into a list of paths and Target decides where each one goes. Failed
 * operations come back as std::error_code and are turned into script errors by RaiseFileError.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.FileSystemItems.h"

#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Collection.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.TextStream.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fnmatch.h>

namespace Kavlo {

using namespace Platform;
using VBScript::CheckArgCount;
using VBScript::IsPut;
using VBScript::RaiseRuntimeError;
namespace fs = std::filesystem;

namespace {

// Raises the script error a failed file operation stands for.
[[noreturn]] void RaiseFileError(const std::error_code& error, int missing)
{
  // The caller picks the error for a missing entry, since the same system code means "file not
  // found" in one operation and "path not found" in another.
  if (error == std::errc::no_such_file_or_directory)
    RaiseRuntimeError(missing);
  if (error == std::errc::file_exists || error == std::errc::directory_not_empty)
    RaiseRuntimeError(VBScript::reFileExists);
  // Any other failure, a full disk for example, also reaches the script as permission denied.
  RaiseRuntimeError(VBScript::rePermissionDenied);
}

// A time of the file system as a local date.
Variant FileDate(const fs::path& path)
{
  std::error_code error;
  const auto written = fs::last_write_time(path, error);
  if (error)
    RaiseFileError(error, VBScript::reFileNotFound);
  // The file clock has its own epoch, so the time must be converted to the system clock before
  // to_time_t can take it.
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  // localtime_r fills the caller's own struct, so threads do not share a result as they would with
  // localtime.
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0: March 2024 is held as 124 and 2, and becomes 2024
  // and 3 here.
  return Variant::FromDate(EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                          local.tm_min, local.tm_sec, 0));
}

// FileSystemObject's attribute bits: 1 read-only, 2 hidden (a dot name),
// 16 folder, 32 archive (files).
std::int32_t Attributes(const fs::path& path)
{
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // The bits add up: a dot file without the owner's write permission gives 32 + 1 + 2 = 35.
  std::int32_t attributes = fs::is_directory(status) ? 16 : 32;
  // Only the owner's write bit counts, not whether the current process may write.
  if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
    attributes |= 1;
  if (path.filename().string().starts_with('.'))
    attributes |= 2;
  return attributes;
}

// A file's type as "TXT File" from its extension, "File" without one.
std::string TypeText(const fs::path& path)
{
  // The extension includes its dot, so "a.txt" gives ".txt" and in the end "TXT File". A name such
  // as ".profile" has no extension, and "a." has just the dot; both are shorter than 2 and give
  // "File".
  std::string extension = path.extension().string();
  if (extension.size() < 2)
    return "File";
  // toupper is undefined for negative values, so bytes above 127 have to pass through unsigned
  // char.
  for (char& c : extension)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension.substr(1) + " File";
}

// Adds up the regular files of the whole tree as a double, because the sum may exceed 32 bits.
// Subfolders without read permission are skipped. An error while walking ends the loop and the sum
// so far is returned, so a folder that cannot be opened counts as 0.
double FolderSize(const fs::path& path)
{
  double size = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file(error))
      size += static_cast<double>(it->file_size(error));
  return size;
}

// The entries a spec names: the path itself, or with * or ? in its last
// part the matching entries of its folder.
std::vector<fs::path> Matching(const std::string& spec, bool folders)
{
  // The list is complete before a caller touches the first entry, so copying or deleting cannot
  // disturb the directory walk. An empty result means nothing matched, which the callers report as
  // not found.
  const fs::path path(spec);
  const std::string pattern = path.filename().string();
  std::vector<fs::path> found;
  std::error_code error;
  if (pattern.find_first_of("*?") == std::string::npos) {
    // The kind must agree too: a folder's path asked for as a file yields nothing.
    if (fs::exists(path, error) && fs::is_directory(path, error) == folders)
      found.push_back(path);
    return found;
  }
  // A bare "*.txt" has no parent path, and an empty path cannot be listed, so the current folder
  // stands in.
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // Without flags fnmatch respects case and lets * match a leading dot, so "*" also finds hidden
  // entries. The order is whatever the directory yields. A folder that cannot be opened gives no
  // entries.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    if (entry.is_directory(error) == folders && fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
      found.push_back(entry.path());
  return found;
}

// Where one source goes: into the destination when it ends in "/" or is
// a folder taking several sources, else the destination itself.
fs::path Target(const fs::path& source, const std::string& destination, bool many)
{
  std::error_code error;
  // "/a/x.txt" to "/b/" gives "/b/x.txt". To "/b" it gives "/b" itself, even if that is a folder,
  // unless several sources are being handled.
  if (destination.ends_with('/') || (many && fs::is_directory(destination, error)))
    return fs::path(destination) / source.filename();
  return fs::path(destination);
}

// The members every item has.
enum class TItemMember : DISPID {
  // The default member, so an item used as a plain value gives its path.
  Path = DISPID_VALUE,
  Name = 1,
  ShortName,
  ShortPath,
  Size,
  Type,
  DateCreated,
  DateLastModified,
  DateLastAccessed,
  Attributes,
  ParentFolder,
  Drive,
  Delete,
  Copy,
  Move,
  // The order matters from here on: CallMember takes every member after this one as belonging to
  // folders only, so a new member for files must go before it.
  OpenAsTextStream,
  Files,
  SubFolders,
  IsRootFolder,
  CreateTextFile,
};

constexpr TScriptMember ItemMembers[] = {
  ScriptProperty("path", TItemMember::Path),
  ScriptProperty("name", TItemMember::Name),
  ScriptProperty("shortname", TItemMember::ShortName),
  ScriptProperty("shortpath", TItemMember::ShortPath),
  ScriptProperty("size", TItemMember::Size),
  ScriptProperty("type", TItemMember::Type),
  ScriptProperty("datecreated", TItemMember::DateCreated),
  ScriptProperty("datelastmodified", TItemMember::DateLastModified),
  ScriptProperty("datelastaccessed", TItemMember::DateLastAccessed),
  ScriptProperty("attributes", TItemMember::Attributes),
  ScriptProperty("parentfolder", TItemMember::ParentFolder),
  ScriptProperty("drive", TItemMember::Drive),
  ScriptMethod("delete", TItemMember::Delete),
  ScriptMethod("copy", TItemMember::Copy),
  ScriptMethod("move", TItemMember::Move),
  ScriptMethod("openastextstream", TItemMember::OpenAsTextStream), // files only
  ScriptProperty("files", TItemMember::Files),                     // folders only from here
  ScriptProperty("subfolders", TItemMember::SubFolders),
  ScriptProperty("isrootfolder", TItemMember::IsRootFolder),
  ScriptMethod("createtextfile", TItemMember::CreateTextFile),
};
const TScriptMemberTable ItemMemberTable("Scripting.FileSystemObject File and Folder", ItemMembers);

// A File or a Folder: its path, and the members both have.
class TFileSystemItem : public VBScript::TAutomationObject
{
public:
  // Nothing is looked up on disk here; an item may name a missing entry, and the flag, not the
  // disk, decides whether it acts as a file or a folder.
  TFileSystemItem(fs::path path, bool folder) : FPath(std::move(path)), FFolder(folder) {}
  std::string TypeName() const override { return FFolder ? "Folder" : "File"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return ItemMemberTable; }

  // Sorts out what the item's kind does not offer, then runs the methods here and leaves the
  // properties to ReadProperty. Each branch checks its own argument count before it touches the
  // disk.
  Variant CallMember(DISPID number, TDispatchFlags flags, std::span<Variant> args) override
  {
    const auto member = static_cast<TItemMember>(number);
    // Name is the one member that can be assigned; the check below rejects a put on any other, so
    // this case has to come first.
    if (member == TItemMember::Name && IsPut(flags)) {
      CheckArgCount(args, 1, 1);
      Rename(VBScript::ToText(args[0]));
      return Variant();
    }
    if (IsPut(flags) || (member == TItemMember::OpenAsTextStream && FFolder) ||
        (member > TItemMember::OpenAsTextStream && !FFolder))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    switch (member) {
    case TItemMember::Delete:
      CheckArgCount(args, 0, 1);
      DeleteItems(FPath.string(), FFolder);
      return Variant();
    case TItemMember::Copy:
      // Without a second argument existing targets are overwritten.
      CheckArgCount(args, 1, 2);
      (FFolder ? CopyFolderItems : CopyFileItems)(FPath.string(), VBScript::ToText(args[0]),
                                                  args.size() < 2 || VBScript::ToBoolean(args[1]));
      return Variant();
    case TItemMember::Move:
      CheckArgCount(args, 1, 1);
      MoveItems(FPath.string(), VBScript::ToText(args[0]), FFolder);
      // The object follows its item: with one source Target gives the same place MoveItems used,
      // so a file "/a/x.txt" moved to "/b/" now has the path "/b/x.txt". It must run after the
      // move, which needs the old path and leaves it in place when it raises an error.
      FPath = Target(FPath, VBScript::ToText(args[0]), false);
      return Variant();
    case TItemMember::OpenAsTextStream:
      CheckArgCount(args, 0, 2);
      return Variant(OpenVBScriptTextStream(FPath.string(), args.empty() ? 1 : VBScript::ToLong(args[0]), false,
                                            args.size() < 2 ? 0 : VBScript::ToLong(args[1])));
    case TItemMember::CreateTextFile:
      CheckArgCount(args, 1, 3);
      return Variant(OpenVBScriptTextStream((FPath / VBScript::ToText(args[0])).string(), 2, true,
                                            args.size() > 2 && VBScript::ToBoolean(args[2]) ? -1 : 0));
    default:
      CheckArgCount(args, 0, 0);
      return ReadProperty(member);
    }
  }

private:
  Variant ReadProperty(TItemMember member) const
  {
    std::error_code error;
    switch (member) {
    case TItemMember::Path:
    // The short forms of path and name are the same as the long ones here.
    case TItemMember::ShortPath:
      return Variant(FPath.string());
    case TItemMember::Name:
    case TItemMember::ShortName:
      // The root "/" has an empty file name, so its whole path serves as its name.
      return Variant(FPath.filename().empty() ? FPath.string() : FPath.filename().string());
    case TItemMember::Size: {
      // Only the file branch can set the error; FolderSize keeps its own.
      const double size = FFolder ? FolderSize(FPath) : static_cast<double>(fs::file_size(FPath, error));
      if (error)
        RaiseFileError(error, VBScript::reFileNotFound);
      // A size up to 2147483647 fits a 32-bit integer; a larger one, 3000000000 for example, is
      // given as a double.
      return size <= 2147483647.0 ? Variant(static_cast<std::int32_t>(size)) : Variant(size);
    }
    case TItemMember::Type:
      return Variant(FFolder ? std::string("File Folder") : TypeText(FPath));
    case TItemMember::DateCreated:
    case TItemMember::DateLastModified:
    case TItemMember::DateLastAccessed:
      // The three dates are all answered with the time of the last write.
      return FileDate(FPath);
    case TItemMember::Attributes:
      return Variant(Attributes(FPath));
    case TItemMember::ParentFolder:
      // The parent of "/" is "/" again, so without the second test a script walking upwards would
      // never reach the end. A path without a parent gives an empty object reference.
      if (!FPath.has_parent_path() || FPath.parent_path() == FPath)
        return Variant(IDispatchPtr());
      return Variant(NewVBScriptFolder(FPath.parent_path().string()));
    case TItemMember::Drive:
      return Variant(NewVBScriptDrive());
    case TItemMember::IsRootFolder:
      // An empty path equals its own empty root path, which the second test rules out.
      return Variant(FPath == FPath.root_path() && FPath.has_root_path());
    default:
      // Only Files and SubFolders are left by now.
      return Children(member == TItemMember::SubFolders);
    }
  }

  // Lists the folder once, at the time of the call. Names and items are filled in step, so that
  // entry i of one belongs to entry i of the other.
  Variant Children(bool folders) const
  {
    std::vector<std::string> names;
    std::vector<Variant> items;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(FPath, error)) {
      if (entry.is_directory(error) != folders)
        continue;
      names.push_back(entry.path().filename().string());
      items.emplace_back(folders ? NewVBScriptFolder(entry.path().string()) : NewVBScriptFile(entry.path().string()));
    }
    // A folder that cannot be opened skips the loop and leaves its error for this check.
    if (error)
      RaiseFileError(error, VBScript::rePathNotFound);
    return Variant(NewVBScriptCollection("Object", std::move(items), std::move(names)));
  }

  void Rename(const std::string& name)
  {
    // A slash would turn the rename into a move to another folder.
    if (name.empty() || name.find('/') != std::string::npos)
      RaiseRuntimeError(VBScript::reInvalidCall);
    const fs::path target = FPath.parent_path() / name;
    std::error_code error;
    // rename silently replaces an existing file, so the target has to be checked first. Renaming
    // an item to the name it already has therefore fails as well.
    if (fs::exists(target, error))
      RaiseRuntimeError(VBScript::reFileExists);
    fs::rename(FPath, target, error);
    if (error)
      RaiseFileError(error, VBScript::reFileNotFound);
    // Reached only on success, so after a failed rename the object still names the old entry.
    FPath = target;
  }

  fs::path FPath;
  bool FFolder;
};

enum class TDriveMember : DISPID {
  Path = DISPID_VALUE,
  DriveLetter = 1,
  RootFolder,
  IsReady,
  AvailableSpace,
  FreeSpace,
  TotalSize,
  DriveType,
  FileSystem,
  VolumeName,
  SerialNumber,
  ShareName,
};

constexpr TScriptMember DriveMembers[] = {
  ScriptProperty("path", TDriveMember::Path),
  ScriptProperty("driveletter", TDriveMember::DriveLetter),
  ScriptProperty("rootfolder", TDriveMember::RootFolder),
  ScriptProperty("isready", TDriveMember::IsReady),
  ScriptProperty("availablespace", TDriveMember::AvailableSpace),
  ScriptProperty("freespace", TDriveMember::FreeSpace),
  ScriptProperty("totalsize", TDriveMember::TotalSize),
  ScriptProperty("drivetype", TDriveMember::DriveType),
  ScriptProperty("filesystem", TDriveMember::FileSystem),
  ScriptProperty("volumename", TDriveMember::VolumeName),
  ScriptProperty("serialnumber", TDriveMember::SerialNumber),
  ScriptProperty("sharename", TDriveMember::ShareName),
};
const TScriptMemberTable DriveMemberTable("Scripting.FileSystemObject Drive", DriveMembers);

// The root file system as the one drive.
class TDrive : public VBScript::TAutomationObject
{
public:
  std::string TypeName() const override { return "Drive"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return DriveMemberTable; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    // Unlike an item, a drive has no member that can be assigned.
    if (IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    CheckArgCount(args, 0, 0);
    std::error_code error;
    // One query serves the three size members, each of which picks its own field below.
    const fs::space_info space = fs::space("/", error);
    switch (static_cast<TDriveMember>(member)) {
    case TDriveMember::Path:
      return Variant("/");
    case TDriveMember::RootFolder:
      return Variant(NewVBScriptFolder("/"));
    case TDriveMember::IsReady:
      return Variant(true);
    case TDriveMember::AvailableSpace:
      // Space sizes are doubles because byte counts soon outgrow 32 bits. This one is what an
      // unprivileged process may use; FreeSpace can be larger, as it includes reserved blocks.
      return Variant(static_cast<double>(space.available));
    case TDriveMember::FreeSpace:
      return Variant(static_cast<double>(space.free));
    case TDriveMember::TotalSize:
      return Variant(static_cast<double>(space.capacity));
    case TDriveMember::DriveType:
      return Variant(std::int32_t{2});
    case TDriveMember::SerialNumber:
      return Variant(std::int32_t{0});
    default:
      // DriveLetter, FileSystem, VolumeName and ShareName have no value here and read as empty
      // text.
      return Variant(std::string());
    }
  }
};

} // namespace

IDispatchPtr NewVBScriptFile(const std::string& path)
{
  // The path is not checked, so a missing file shows only when a member reaches for it.
  return std::make_shared<TFileSystemItem>(fs::path(path), false);
}

IDispatchPtr NewVBScriptFolder(const std::string& path)
{
  return std::make_shared<TFileSystemItem>(fs::path(path), true);
}

IDispatchPtr NewVBScriptDrive()
{
  return std::make_shared<TDrive>();
}

// Copies the matches one by one and stops at the first error; files copied before it stay in
// place.
void CopyFileItems(const std::string& source, const std::string& destination, bool overwrite)
{
  const std::vector<fs::path> sources = Matching(source, false);
  if (sources.empty())
    RaiseRuntimeError(VBScript::reFileNotFound);
  for (const fs::path& from : sources) {
    const fs::path to = Target(from, destination, sources.size() > 1);
    std::error_code error;
    // Happens when a single file is copied to a folder given without the trailing "/": Target then
    // returns the folder itself, which a file cannot replace.
    if (fs::is_directory(to, error))
      RaiseRuntimeError(VBScript::rePermissionDenied);
    if (!overwrite && fs::exists(to, error))
      RaiseRuntimeError(VBScript::reFileExists);
    // Overwriting can be allowed at this point, since the check above has already stopped the
    // copies that must not replace anything.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    if (error)
      RaiseFileError(error, VBScript::rePathNotFound);
  }
}

void CopyFolderItems(const std::string& source, const std::string& destination, bool overwrite)
{
  const std::vector<fs::path> sources = Matching(source, true);
  if (sources.empty())
    RaiseRuntimeError(VBScript::rePathNotFound);
  for (const fs::path& from : sources) {
    const fs::path to = Target(from, destination, sources.size() > 1);
    std::error_code error;
    if (!overwrite && fs::exists(to, error))
      RaiseRuntimeError(VBScript::reFileExists);
    // A folder that already exists is merged into: files of the same name are replaced, others in
    // it stay.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error)
      RaiseFileError(error, VBScript::rePathNotFound);
  }
}

// Has no overwrite choice, unlike the copies: an existing target always ends the move with an
// error, and entries moved before it stay moved.
void MoveItems(const std::string& source, const std::string& destination, bool folders)
{
  const std::vector<fs::path> sources = Matching(source, folders);
  if (sources.empty())
    RaiseRuntimeError(folders ? VBScript::rePathNotFound : VBScript::reFileNotFound);
  for (const fs::path& from : sources) {
    const fs::path to = Target(from, destination, sources.size() > 1);
    std::error_code error;
    // Needed because rename would replace an existing file without a word.
    if (fs::exists(to, error))
      RaiseRuntimeError(VBScript::reFileExists);
    fs::rename(from, to, error);
    if (error)
      RaiseFileError(error, VBScript::rePathNotFound);
  }
}

void DeleteItems(const std::string& spec, bool folders)
{
  const std::vector<fs::path> found = Matching(spec, folders);
  if (found.empty())
    RaiseRuntimeError(folders ? VBScript::rePathNotFound : VBScript::reFileNotFound);
  for (const fs::path& path : found) {
    std::error_code error;
    // Removes a folder with all its contents; for a symbolic link just the link goes. A path that
    // vanished since the listing is no error to remove_all, so it passes silently.
    fs::remove_all(path, error);
    if (error)
      RaiseFileError(error, VBScript::reFileNotFound);
  }
}

} // namespace Kavlo
