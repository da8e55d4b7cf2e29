/*
 * Gives VBScript a file system object built on std::filesystem, with "/" as its one drive.
 * CallMember receives a member's number and its arguments in the order written, and passes them to
 * one of three handlers: PathPart for path texts, Inquiry for looking things up, Change for
 * creating, opening, copying, moving and deleting. The object has no fields, so no call depends on
 * an earlier one. Failures the handlers detect reach the script through RaiseRuntimeError.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.FileSystem.h"

#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Collection.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.FileSystemItems.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.TextStream.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <filesystem>
#include <random>

namespace Kavlo {

using namespace Platform;
using VBScript::CheckArgCount;
using VBScript::RaiseRuntimeError;
namespace fs = std::filesystem;

namespace {

// The order matters: CallMember picks the handler by comparing numbers. Up to GetDriveName (7) a
// member goes to PathPart, up to GetSpecialFolder (14) to Inquiry, and beyond that to Change,
// except GetTempName and Drives. A new member must stand within the group of its handler.
enum class TFileSystemMember : DISPID {
  BuildPath = 1,
  GetAbsolutePathName,
  GetBaseName,
  GetExtensionName,
  GetFileName,
  GetParentFolderName,
  GetDriveName,
  DriveExists,
  FileExists,
  FolderExists,
  GetDrive,
  GetFile,
  GetFolder,
  GetSpecialFolder,
  GetTempName,
  CreateFolder,
  CreateTextFile,
  OpenTextFile,
  DeleteFile,
  DeleteFolder,
  CopyFile,
  CopyFolder,
  MoveFile,
  MoveFolder,
  Drives,
};

// The folders GetSpecialFolder knows, by the number scripts pass.
enum class TSpecialFolder : std::int32_t { Windows, System, Temporary };

constexpr TScriptMember FileSystemMembers[] = {
  ScriptMethod("buildpath", TFileSystemMember::BuildPath),
  ScriptMethod("getabsolutepathname", TFileSystemMember::GetAbsolutePathName),
  ScriptMethod("getbasename", TFileSystemMember::GetBaseName),
  ScriptMethod("getextensionname", TFileSystemMember::GetExtensionName),
  ScriptMethod("getfilename", TFileSystemMember::GetFileName),
  ScriptMethod("getparentfoldername", TFileSystemMember::GetParentFolderName),
  ScriptMethod("getdrivename", TFileSystemMember::GetDriveName),
  ScriptMethod("driveexists", TFileSystemMember::DriveExists),
  ScriptMethod("fileexists", TFileSystemMember::FileExists),
  ScriptMethod("folderexists", TFileSystemMember::FolderExists),
  ScriptMethod("getdrive", TFileSystemMember::GetDrive),
  ScriptMethod("getfile", TFileSystemMember::GetFile),
  ScriptMethod("getfolder", TFileSystemMember::GetFolder),
  ScriptMethod("getspecialfolder", TFileSystemMember::GetSpecialFolder),
  ScriptMethod("gettempname", TFileSystemMember::GetTempName),
  ScriptMethod("createfolder", TFileSystemMember::CreateFolder),
  ScriptMethod("createtextfile", TFileSystemMember::CreateTextFile),
  ScriptMethod("opentextfile", TFileSystemMember::OpenTextFile),
  ScriptMethod("deletefile", TFileSystemMember::DeleteFile),
  ScriptMethod("deletefolder", TFileSystemMember::DeleteFolder),
  ScriptMethod("copyfile", TFileSystemMember::CopyFile),
  ScriptMethod("copyfolder", TFileSystemMember::CopyFolder),
  ScriptMethod("movefile", TFileSystemMember::MoveFile),
  ScriptMethod("movefolder", TFileSystemMember::MoveFolder),
  ScriptProperty("drives", TFileSystemMember::Drives),
};
const TScriptMemberTable FileSystemMemberTable("Scripting.FileSystemObject", FileSystemMembers);

// A path without the "/" that ends it (the root stays "/").
fs::path Trimmed(const std::string& text)
{
  std::string path = text;
  // The size test keeps the root and also guards back() against empty text: "/a/b//" becomes
  // "/a/b", "///" becomes "/", and "" stays "".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return fs::path(path);
}

// A drive name: the root, or a letter with a colon, which all
// name the root file system.
bool IsDriveSpec(const std::string& spec)
{
  // "C:", "c:\" and "C:/" pass; "C:\Temp" is too long and "C" too short. The cast is needed
  // because isalpha is undefined for negative char values.
  return spec == "/" ||
    (spec.size() >= 2 && spec.size() <= 3 && std::isalpha(static_cast<unsigned char>(spec[0])) && spec[1] == ':' &&
     (spec.size() == 2 || spec[2] == '\\' || spec[2] == '/'));
}

// The truth value of an argument the script may leave out at the end of the call; fallback stands
// in when it did.
bool OptionalFlag(std::span<Variant> args, std::size_t index, bool fallback)
{
  return index < args.size() ? VBScript::ToBoolean(args[index]) : fallback;
}

class TFileSystemObject : public VBScript::TAutomationObject
{
public:
  std::string TypeName() const override { return "FileSystemObject"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return FileSystemMemberTable; }

  Variant CallMember(DISPID number, TDispatchFlags flags, std::span<Variant> args) override
  {
    const auto member = static_cast<TFileSystemMember>(number);
    if (VBScript::IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    // These two take no arguments, so they are answered before the code below, which needs
    // args[0].
    if (member == TFileSystemMember::Drives || member == TFileSystemMember::GetTempName) {
      CheckArgCount(args, 0, 0);
      // The collection has a name, so the drive is found as Drives("/") and not by position.
      return member == TFileSystemMember::Drives
        ? Variant(NewVBScriptCollection("Object", {Variant(NewVBScriptDrive())}, {"/"}))
        : Variant(TempName());
    }
    // Every member left takes at least one argument. It is read as text here even for
    // GetSpecialFolder, which goes back to args[0] for its number.
    if (args.empty())
      RaiseRuntimeError(VBScript::reWrongArgumentCount);
    const std::string path = VBScript::ToText(args[0]);
    if (member <= TFileSystemMember::GetDriveName)
      return PathPart(member, path, args);
    if (member <= TFileSystemMember::GetSpecialFolder)
      return Inquiry(member, path, args);
    return Change(member, path, args);
  }

private:
  // The members that only work on the text of a path.
  static Variant PathPart(TFileSystemMember member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, member == TFileSystemMember::BuildPath ? 2 : 1, member == TFileSystemMember::BuildPath ? 2 : 1);
    const fs::path trimmed = Trimmed(path);
    switch (member) {
    case TFileSystemMember::BuildPath: {
      const std::string name = VBScript::ToText(args[1]);
      // Adds a "/" only where neither side brings one: "a" and "b" give "a/b", "a/" and "b" also
      // "a/b", and an empty path gives just the name.
      if (path.empty() || path.ends_with('/') || name.starts_with('/'))
        return Variant(path + name);
      return Variant(path + "/" + name);
    }
    // A relative path starts from the current directory, and an empty one means that directory.
    // Dots are resolved on the text alone, without following links, and the path need not exist:
    // "/a/b/../c/" becomes "/a/c". Trimming comes last because normalising "/a/." leaves "/a/".
    case TFileSystemMember::GetAbsolutePathName:
      return Variant(
        Trimmed(fs::absolute(path.empty() ? fs::path(".") : fs::path(path)).lexically_normal().string()).string());
    // Only the last extension goes: "/a/x.tar.gz" gives "x.tar". A name such as ".profile" is all
    // base name and has no extension.
    case TFileSystemMember::GetBaseName:
      return Variant(trimmed.stem().string());
    case TFileSystemMember::GetExtensionName: {
      const std::string extension = trimmed.extension().string();
      // extension() includes the dot, which is cut off here; substr(1) would throw on empty text.
      return Variant(extension.empty() ? extension : extension.substr(1));
    }
    // Uses the trimmed path, since filename() of "/a/b/" would be empty instead of "b".
    case TFileSystemMember::GetFileName:
      return Variant(trimmed == "/" ? std::string() : trimmed.filename().string());
    case TFileSystemMember::GetParentFolderName:
      // "/a/b" gives "/a", "/a" gives "/", and both "/" and "a" give empty text. The root needs
      // the test because its parent_path() is "/" again, and a script climbing from folder to
      // folder would never reach an end.
      return Variant(trimmed.has_relative_path() ? trimmed.parent_path().string() : std::string());
    default:
      return Variant(trimmed.is_absolute() ? std::string("/") : std::string());
    }
  }

  // The members that look at the file system.
  static Variant Inquiry(TFileSystemMember member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, 1, 1);
    // Taken by the checks below so that they do not throw; a path that cannot be examined counts
    // as not there. They follow links, so a link to a file is a file.
    std::error_code error;
    switch (member) {
    case TFileSystemMember::DriveExists:
      // Decided by the form of the text alone, without a look at the disk.
      return Variant(IsDriveSpec(path));
    case TFileSystemMember::FileExists:
      return Variant(fs::is_regular_file(path, error));
    case TFileSystemMember::FolderExists:
      return Variant(fs::is_directory(path, error));
    case TFileSystemMember::GetDrive:
      if (!IsDriveSpec(path))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptDrive());
    case TFileSystemMember::GetFile:
      if (!fs::is_regular_file(path, error))
        RaiseRuntimeError(VBScript::reFileNotFound);
      return Variant(NewVBScriptFile(Trimmed(path).string()));
    case TFileSystemMember::GetFolder:
      if (!fs::is_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    default:
      // Takes 0, 1 or 2 in the order of TSpecialFolder; other numbers raise an error in
      // SpecialFolder.
      return Variant(NewVBScriptFolder(SpecialFolder(VBScript::ToLong(args[0]))));
    }
  }

  // The members that change the file system.
  static Variant Change(TFileSystemMember member, const std::string& path, std::span<Variant> args)
  {
    switch (member) {
    case TFileSystemMember::CreateFolder: {
      CheckArgCount(args, 1, 1);
      std::error_code error;
      // Must come before create_directory, which also returns false for a folder that exists; the
      // script would then be told that the path was not found.
      if (fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      // Makes one level only, so a missing parent fails here, as does any other reason the folder
      // cannot be made.
      if (!fs::create_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    }
    case TFileSystemMember::CreateTextFile: {
      CheckArgCount(args, 1, 3);
      std::error_code error;
      // Overwriting is the default; only an explicit False makes an existing path an error.
      if (!OptionalFlag(args, 1, true) && fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      // CreateTextFile(p, True, True) opens the stream just as OpenTextFile(p, 2, True, -1) does.
      return Variant(OpenVBScriptTextStream(path, 2, true, OptionalFlag(args, 2, false) ? -1 : 0));
    }
    case TFileSystemMember::OpenTextFile:
      CheckArgCount(args, 1, 4);
      // Left-out arguments default one by one, so OpenTextFile(p) is the same as OpenTextFile(p,
      // 1, False, 0).
      return Variant(OpenVBScriptTextStream(path, args.size() > 1 ? VBScript::ToLong(args[1]) : 1,
                                            OptionalFlag(args, 2, false),
                                            args.size() > 3 ? VBScript::ToLong(args[3]) : 0));
    case TFileSystemMember::DeleteFile:
    case TFileSystemMember::DeleteFolder:
      CheckArgCount(args, 1, 2);
      // Deleting, copying and moving get the path as the script wrote it, with any "/" at its end.
      DeleteItems(path, member == TFileSystemMember::DeleteFolder);
      return Variant();
    case TFileSystemMember::CopyFile:
    case TFileSystemMember::CopyFolder:
      CheckArgCount(args, 2, 3);
      (member == TFileSystemMember::CopyFile ? CopyFileItems : CopyFolderItems)(path, VBScript::ToText(args[1]),
                                                                                OptionalFlag(args, 2, true));
      return Variant();
    // MoveFile and MoveFolder. A new member that reaches Change needs its own case above, or a
    // call with two arguments would move files.
    default:
      CheckArgCount(args, 2, 2);
      MoveItems(path, VBScript::ToText(args[1]), member == TFileSystemMember::MoveFolder);
      return Variant();
    }
  }

  // The system's root, its programs, the folder for temporary files.
  static std::string SpecialFolder(std::int32_t kind)
  {
    switch (static_cast<TSpecialFolder>(kind)) {
    case TSpecialFolder::Windows:
      return "/";
    case TSpecialFolder::System:
      return "/usr/bin";
    case TSpecialFolder::Temporary:
      // The system's answer may end in "/", so it is trimmed like the other paths.
      return Trimmed(fs::temp_directory_path().string()).string();
    default:
      RaiseRuntimeError(VBScript::reInvalidCall);
    }
  }

  // Makes up a name such as "tmp4F0A2.tmp", one of 16^5 = 1,048,576. It creates no file and does
  // not check whether one of that name exists.
  static std::string TempName()
  {
    static constexpr char Digits[] = "0123456789ABCDEF";
    // One generator per thread, seeded at its first use there, so scripts on different threads
    // need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    std::string name = "tmp";
    for (int i = 0; i < 5; ++i)
      name += Digits[generator() % 16];
    return name + ".tmp";
  }
};

} // namespace

IDispatchPtr NewVBScriptFileSystemObject()
{
  return std::make_shared<TFileSystemObject>();
}

} // namespace Kavlo
