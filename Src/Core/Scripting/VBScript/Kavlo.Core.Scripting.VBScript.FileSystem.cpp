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

enum class TMember : DISPID {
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

constexpr TScriptMember Members[] = {
  ScriptMethod("buildpath", TMember::BuildPath),
  ScriptMethod("getabsolutepathname", TMember::GetAbsolutePathName),
  ScriptMethod("getbasename", TMember::GetBaseName),
  ScriptMethod("getextensionname", TMember::GetExtensionName),
  ScriptMethod("getfilename", TMember::GetFileName),
  ScriptMethod("getparentfoldername", TMember::GetParentFolderName),
  ScriptMethod("getdrivename", TMember::GetDriveName),
  ScriptMethod("driveexists", TMember::DriveExists),
  ScriptMethod("fileexists", TMember::FileExists),
  ScriptMethod("folderexists", TMember::FolderExists),
  ScriptMethod("getdrive", TMember::GetDrive),
  ScriptMethod("getfile", TMember::GetFile),
  ScriptMethod("getfolder", TMember::GetFolder),
  ScriptMethod("getspecialfolder", TMember::GetSpecialFolder),
  ScriptMethod("gettempname", TMember::GetTempName),
  ScriptMethod("createfolder", TMember::CreateFolder),
  ScriptMethod("createtextfile", TMember::CreateTextFile),
  ScriptMethod("opentextfile", TMember::OpenTextFile),
  ScriptMethod("deletefile", TMember::DeleteFile),
  ScriptMethod("deletefolder", TMember::DeleteFolder),
  ScriptMethod("copyfile", TMember::CopyFile),
  ScriptMethod("copyfolder", TMember::CopyFolder),
  ScriptMethod("movefile", TMember::MoveFile),
  ScriptMethod("movefolder", TMember::MoveFolder),
  ScriptProperty("drives", TMember::Drives),
};
const TScriptMemberTable FileSystemMemberTable("Scripting.FileSystemObject", Members);

// A path without the "/" that ends it (the root stays "/").
fs::path Trimmed(const std::string& text)
{
  std::string path = text;
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return fs::path(path);
}

// A drive name: the root, or a letter with a colon, which all
// name the root file system.
bool IsDriveSpec(const std::string& spec)
{
  return spec == "/" ||
    (spec.size() >= 2 && spec.size() <= 3 && std::isalpha(static_cast<unsigned char>(spec[0])) && spec[1] == ':' &&
     (spec.size() == 2 || spec[2] == '\\' || spec[2] == '/'));
}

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
    const auto member = static_cast<TMember>(number);
    if (VBScript::IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    if (member == TMember::Drives || member == TMember::GetTempName) {
      CheckArgCount(args, 0, 0);
      return member == TMember::Drives ? Variant(NewVBScriptCollection("Object", {Variant(NewVBScriptDrive())}, {"/"}))
                                       : Variant(TempName());
    }
    if (args.empty())
      RaiseRuntimeError(VBScript::reWrongArgumentCount);
    const std::string path = VBScript::ToText(args[0]);
    if (member <= TMember::GetDriveName)
      return PathPart(member, path, args);
    if (member <= TMember::GetSpecialFolder)
      return Inquiry(member, path, args);
    return Change(member, path, args);
  }

private:
  // The members that only work on the text of a path.
  static Variant PathPart(TMember member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, member == TMember::BuildPath ? 2 : 1, member == TMember::BuildPath ? 2 : 1);
    const fs::path trimmed = Trimmed(path);
    switch (member) {
    case TMember::BuildPath: {
      const std::string name = VBScript::ToText(args[1]);
      if (path.empty() || path.ends_with('/') || name.starts_with('/'))
        return Variant(path + name);
      return Variant(path + "/" + name);
    }
    case TMember::GetAbsolutePathName:
      return Variant(
        Trimmed(fs::absolute(path.empty() ? fs::path(".") : fs::path(path)).lexically_normal().string()).string());
    case TMember::GetBaseName:
      return Variant(trimmed.stem().string());
    case TMember::GetExtensionName: {
      const std::string extension = trimmed.extension().string();
      return Variant(extension.empty() ? extension : extension.substr(1));
    }
    case TMember::GetFileName:
      return Variant(trimmed == "/" ? std::string() : trimmed.filename().string());
    case TMember::GetParentFolderName:
      return Variant(trimmed.has_relative_path() ? trimmed.parent_path().string() : std::string());
    default:
      return Variant(trimmed.is_absolute() ? std::string("/") : std::string());
    }
  }

  // The members that look at the file system.
  static Variant Inquiry(TMember member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, 1, 1);
    std::error_code error;
    switch (member) {
    case TMember::DriveExists:
      return Variant(IsDriveSpec(path));
    case TMember::FileExists:
      return Variant(fs::is_regular_file(path, error));
    case TMember::FolderExists:
      return Variant(fs::is_directory(path, error));
    case TMember::GetDrive:
      if (!IsDriveSpec(path))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptDrive());
    case TMember::GetFile:
      if (!fs::is_regular_file(path, error))
        RaiseRuntimeError(VBScript::reFileNotFound);
      return Variant(NewVBScriptFile(Trimmed(path).string()));
    case TMember::GetFolder:
      if (!fs::is_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    default:
      return Variant(NewVBScriptFolder(SpecialFolder(VBScript::ToLong(args[0]))));
    }
  }

  // The members that change the file system.
  static Variant Change(TMember member, const std::string& path, std::span<Variant> args)
  {
    switch (member) {
    case TMember::CreateFolder: {
      CheckArgCount(args, 1, 1);
      std::error_code error;
      if (fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      if (!fs::create_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    }
    case TMember::CreateTextFile: {
      CheckArgCount(args, 1, 3);
      std::error_code error;
      if (!OptionalFlag(args, 1, true) && fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      return Variant(OpenVBScriptTextStream(path, 2, true, OptionalFlag(args, 2, false) ? -1 : 0));
    }
    case TMember::OpenTextFile:
      CheckArgCount(args, 1, 4);
      return Variant(OpenVBScriptTextStream(path, args.size() > 1 ? VBScript::ToLong(args[1]) : 1,
                                            OptionalFlag(args, 2, false),
                                            args.size() > 3 ? VBScript::ToLong(args[3]) : 0));
    case TMember::DeleteFile:
    case TMember::DeleteFolder:
      CheckArgCount(args, 1, 2);
      DeleteItems(path, member == TMember::DeleteFolder);
      return Variant();
    case TMember::CopyFile:
    case TMember::CopyFolder:
      CheckArgCount(args, 2, 3);
      (member == TMember::CopyFile ? CopyFileItems : CopyFolderItems)(path, VBScript::ToText(args[1]),
                                                                      OptionalFlag(args, 2, true));
      return Variant();
    default:
      CheckArgCount(args, 2, 2);
      MoveItems(path, VBScript::ToText(args[1]), member == TMember::MoveFolder);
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
      return Trimmed(fs::temp_directory_path().string()).string();
    default:
      RaiseRuntimeError(VBScript::reInvalidCall);
    }
  }

  static std::string TempName()
  {
    static constexpr char Digits[] = "0123456789ABCDEF";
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
