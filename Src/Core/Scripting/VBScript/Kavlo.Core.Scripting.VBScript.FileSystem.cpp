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
using VBScript::TAutomationMember;
namespace fs = std::filesystem;

namespace {

enum : DISPID {
  idBuildPath = 1,
  idGetAbsolutePathName,
  idGetBaseName,
  idGetExtensionName,
  idGetFileName,
  idGetParentFolderName,
  idGetDriveName,
  idDriveExists,
  idFileExists,
  idFolderExists,
  idGetDrive,
  idGetFile,
  idGetFolder,
  idGetSpecialFolder,
  idGetTempName,
  idCreateFolder,
  idCreateTextFile,
  idOpenTextFile,
  idDeleteFile,
  idDeleteFolder,
  idCopyFile,
  idCopyFolder,
  idMoveFile,
  idMoveFolder,
  idDrives,
};

constexpr TDispMemberKind Method = TDispMemberKind::dmkMethod;

constexpr TAutomationMember FileSystemMembers[] = {
  {"BuildPath", idBuildPath, Method},
  {"GetAbsolutePathName", idGetAbsolutePathName, Method},
  {"GetBaseName", idGetBaseName, Method},
  {"GetExtensionName", idGetExtensionName, Method},
  {"GetFileName", idGetFileName, Method},
  {"GetParentFolderName", idGetParentFolderName, Method},
  {"GetDriveName", idGetDriveName, Method},
  {"DriveExists", idDriveExists, Method},
  {"FileExists", idFileExists, Method},
  {"FolderExists", idFolderExists, Method},
  {"GetDrive", idGetDrive, Method},
  {"GetFile", idGetFile, Method},
  {"GetFolder", idGetFolder, Method},
  {"GetSpecialFolder", idGetSpecialFolder, Method},
  {"GetTempName", idGetTempName, Method},
  {"CreateFolder", idCreateFolder, Method},
  {"CreateTextFile", idCreateTextFile, Method},
  {"OpenTextFile", idOpenTextFile, Method},
  {"DeleteFile", idDeleteFile, Method},
  {"DeleteFolder", idDeleteFolder, Method},
  {"CopyFile", idCopyFile, Method},
  {"CopyFolder", idCopyFolder, Method},
  {"MoveFile", idMoveFile, Method},
  {"MoveFolder", idMoveFolder, Method},
  {"Drives", idDrives, TDispMemberKind::dmkProperty},
};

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
  std::span<const TAutomationMember> Members() const override { return FileSystemMembers; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    if (VBScript::IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    if (member == idDrives || member == idGetTempName) {
      CheckArgCount(args, 0, 0);
      return member == idDrives ? Variant(NewVBScriptCollection("Object", {Variant(NewVBScriptDrive())}, {"/"}))
                                : Variant(TempName());
    }
    if (args.empty())
      RaiseRuntimeError(VBScript::reWrongArgumentCount);
    const std::string path = VBScript::ToText(args[0]);
    if (member <= idGetDriveName)
      return PathPart(member, path, args);
    if (member <= idGetSpecialFolder)
      return Inquiry(member, path, args);
    return Change(member, path, args);
  }

private:
  // The members that only work on the text of a path.
  static Variant PathPart(DISPID member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, member == idBuildPath ? 2 : 1, member == idBuildPath ? 2 : 1);
    const fs::path trimmed = Trimmed(path);
    switch (member) {
    case idBuildPath: {
      const std::string name = VBScript::ToText(args[1]);
      if (path.empty() || path.ends_with('/') || name.starts_with('/'))
        return Variant(path + name);
      return Variant(path + "/" + name);
    }
    case idGetAbsolutePathName:
      return Variant(
        Trimmed(fs::absolute(path.empty() ? fs::path(".") : fs::path(path)).lexically_normal().string()).string());
    case idGetBaseName:
      return Variant(trimmed.stem().string());
    case idGetExtensionName: {
      const std::string extension = trimmed.extension().string();
      return Variant(extension.empty() ? extension : extension.substr(1));
    }
    case idGetFileName:
      return Variant(trimmed == "/" ? std::string() : trimmed.filename().string());
    case idGetParentFolderName:
      return Variant(trimmed.has_relative_path() ? trimmed.parent_path().string() : std::string());
    default:
      return Variant(trimmed.is_absolute() ? std::string("/") : std::string());
    }
  }

  // The members that look at the file system.
  static Variant Inquiry(DISPID member, const std::string& path, std::span<Variant> args)
  {
    CheckArgCount(args, 1, 1);
    std::error_code error;
    switch (member) {
    case idDriveExists:
      return Variant(IsDriveSpec(path));
    case idFileExists:
      return Variant(fs::is_regular_file(path, error));
    case idFolderExists:
      return Variant(fs::is_directory(path, error));
    case idGetDrive:
      if (!IsDriveSpec(path))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptDrive());
    case idGetFile:
      if (!fs::is_regular_file(path, error))
        RaiseRuntimeError(VBScript::reFileNotFound);
      return Variant(NewVBScriptFile(Trimmed(path).string()));
    case idGetFolder:
      if (!fs::is_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    default:
      return Variant(NewVBScriptFolder(SpecialFolder(VBScript::ToLong(args[0]))));
    }
  }

  // The members that change the file system.
  static Variant Change(DISPID member, const std::string& path, std::span<Variant> args)
  {
    switch (member) {
    case idCreateFolder: {
      CheckArgCount(args, 1, 1);
      std::error_code error;
      if (fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      if (!fs::create_directory(path, error))
        RaiseRuntimeError(VBScript::rePathNotFound);
      return Variant(NewVBScriptFolder(Trimmed(path).string()));
    }
    case idCreateTextFile: {
      CheckArgCount(args, 1, 3);
      std::error_code error;
      if (!OptionalFlag(args, 1, true) && fs::exists(path, error))
        RaiseRuntimeError(VBScript::reFileExists);
      return Variant(OpenVBScriptTextStream(path, 2, true, OptionalFlag(args, 2, false) ? -1 : 0));
    }
    case idOpenTextFile:
      CheckArgCount(args, 1, 4);
      return Variant(OpenVBScriptTextStream(path, args.size() > 1 ? VBScript::ToLong(args[1]) : 1,
                                            OptionalFlag(args, 2, false),
                                            args.size() > 3 ? VBScript::ToLong(args[3]) : 0));
    case idDeleteFile:
    case idDeleteFolder:
      CheckArgCount(args, 1, 2);
      DeleteItems(path, member == idDeleteFolder);
      return Variant();
    case idCopyFile:
    case idCopyFolder:
      CheckArgCount(args, 2, 3);
      (member == idCopyFile ? CopyFileItems : CopyFolderItems)(path, VBScript::ToText(args[1]),
                                                               OptionalFlag(args, 2, true));
      return Variant();
    default:
      CheckArgCount(args, 2, 2);
      MoveItems(path, VBScript::ToText(args[1]), member == idMoveFolder);
      return Variant();
    }
  }

  // 0 the system's root, 1 its programs, 2 the folder for temporary files.
  static std::string SpecialFolder(std::int32_t kind)
  {
    switch (kind) {
    case 0:
      return "/";
    case 1:
      return "/usr/bin";
    case 2:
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
