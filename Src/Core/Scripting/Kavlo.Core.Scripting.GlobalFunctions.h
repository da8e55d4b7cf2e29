#pragma once

#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// Makes the text-file reader object CreateFileReader answers; the custom
// action layer, which owns that object, installs it at start-up.
using TCreateFileReaderMethod = std::function<std::shared_ptr<Platform::IDispatch>()>;
THostHook<TCreateFileReaderMethod>& CreateFileReaderMethod();

// The message box results scripts compare with (mrOK .. mrHELP).
inline constexpr std::int32_t MessageBoxResultOK = 1;

// The global functions of every script: version parts, paths, files, INI
// values, dates, processes, encryption, string lists, and the functions
// that need the host's window, which go through the host hooks (without a
// hook a message box logs its text and answers OK, a dialog answers
// cancelled, and the clipboard and project save raise). No state: scripts
// call it on their own thread.
class TGlobalScriptFunctionsWrapper : public TGlobalWrapper
{
public:
  TGlobalScriptFunctionsWrapper();
  static const TClassMeta& ClassMeta();

  // The host's window.
  std::string BrowseForDirectory(const std::string& currentDir, const std::string& title);
  std::string BrowseForFile(const std::string& initialFile, const std::string& filter, const std::string& title,
                            const std::string& defaultExt);
  std::int32_t MessageBox(const std::string& text, const std::string& title, std::int32_t style);
  void alert(const Platform::Variant& text);
  void ZBSetCaption(const std::string& value);
  void SetEstimatedProgressTotal(std::int32_t value);
  void SetBuildStatus(const std::string& value);
  void SetBuildStatusEx(const std::string& value, bool setColour, std::int32_t colour, bool setBold, bool isBold);
  void SaveProject();
  std::string GetClipBoardText();
  void CopyToClipBoard(const std::string& value);

  // Version texts "major.minor.release.build", split at ".".
  std::string ExtractMajorVer(const std::string& value);
  std::string ExtractMinorVer(const std::string& value);
  std::string ExtractReleaseVer(const std::string& value);
  std::string ExtractBuildVer(const std::string& value);

  std::string GetErrorMessage(std::int32_t errorCode);
  // Waits, ended early by the script's interrupt.
  void Sleep(std::int32_t milliseconds);
  std::string GetValueFromIniFile(const std::string& iniFile, const std::string& section, const std::string& key,
                                  const std::string& defaultValue);
  void SetValueInIniFile(const std::string& iniFile, const std::string& section, const std::string& key,
                         const std::string& value);

  // Paths.
  std::string ExpandRelativePath(const std::string& filePath, const std::string& directory);
  std::string ExtractRelativePath(const std::string& filePath, const std::string& basePath);
  std::string CanonicalizePath(const std::string& filePath);
  std::string CanonicalizePathWithBase(const std::string& basePath, const std::string& filePath);
  std::string ExtractFilePath(const std::string& fileName);
  std::string ExtractFileName(const std::string& fileName);
  std::string ExtractFileDrive(const std::string& fileName);
  std::string ExtractFileExt(const std::string& fileName);
  std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
  std::string IncludeTrailingPathDelimiter(const std::string& s);
  std::string ExcludeTrailingPathDelimiter(const std::string& s);
  std::string ExpandFileName(const std::string& fileName);
  std::string ExpandUNCFileName(const std::string& fileName);
  bool FileExists(const std::string& fileName);
  std::string GetCurrentDir();
  // Makes dir the process's current folder (for every thread of it);
  // whether that worked. Never raises.
  bool SetCurrentDir(const std::string& dir);

  // Dates.
  std::string ZBFormatDateTime(const std::string& format, const Platform::Variant& value);
  Platform::Variant StrToDate(const std::string& strDate);
  Platform::Variant StrToDateTime(const std::string& strDate);

  // Runs the program with the parameters split into arguments (no shell),
  // in startDir. Waiting, the result is its output, each line followed by
  // CR LF, and an exit code other than 0 raises; the script's interrupt
  // ends the program. Not waiting, the result is empty.
  std::string ScriptRunProcess(const std::string& appPath, const std::string& appParams, bool hideWin, bool mustWait,
                               const std::string& startDir);
  std::string RunProcess(const std::string& appPath, const std::string& appParams, bool hideWin, bool mustWait,
                         const std::string& startDir);
  // No COM security exists here: accepts any object and does nothing.
  void SetImpersonationLevel(const Platform::Variant& proxy);

  std::string NewGUIDString();

  // Encryption with the built-in key of the algorithm (Blowfish), or the
  // given algorithm (0 Blowfish, 1 AES256) and key.
  std::string EncryptString(const std::string& value);
  std::string DecryptString(const std::string& value);
  std::string EncryptStringWithKey(std::int32_t algorithm, const std::string& value, const std::string& key);
  std::string DecryptStringWithKey(std::int32_t algorithm, const std::string& value, const std::string& key);

  // A new string-list script object holding the file's lines.
  std::shared_ptr<Platform::IDispatch> FileToStringsObject(const std::string& fileName);
  // A new text-file reader object (Open, ReadLine, EOF, Close); raises when
  // no maker is installed.
  std::shared_ptr<Platform::IDispatch> CreateFileReader();
};

} // namespace Kavlo
