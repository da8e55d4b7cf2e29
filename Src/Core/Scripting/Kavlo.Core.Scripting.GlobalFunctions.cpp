/*
 * Implements the functions scripts call without an object prefix, as methods of one wrapper class
 * whose ClassMeta gives each its script name. Calls that need a window, the clipboard, the project
 * or a file reader go through hooks the host installs; without a hook they return an empty result,
 * do nothing, log or raise, depending on the function. The others work directly on paths, files,
 * dates, processes and encryption, mostly by passing their arguments to the platform and utility
 * code. Logging and stopping depend on the scope of the script running at that moment, not on
 * state kept in the wrapper.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptInterrupt.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Kavlo {

using namespace Platform;

namespace {

// Raised by the functions that cannot do their work without a host hook and must not fail
// silently: SaveProject and the two clipboard calls.
constexpr const char* CommandLineOnly = "This function is not available when running from the command line.";

// The part of a version text between the index-th "." (the start for 0)
// and the next one (or the end when last); empty when the text has fewer
// than minDots dots.
std::string VersionPart(const std::string& value, std::size_t index, std::size_t minDots, bool last)
{
  std::vector<std::size_t> dots;
  for (std::size_t at = value.find('.'); at != std::string::npos; at = value.find('.', at + 1))
    dots.push_back(at);
  // Also guards the lookup below: callers pass an index no greater than minDots, so once this test
  // is passed dots[index - 1] exists.
  if (dots.size() < minDots)
    return {};
  const std::size_t start = index == 0 ? 0 : dots[index - 1] + 1;
  // The second test covers a part with no dot after it: for "1.2.3" and index 2 there are two
  // dots, so the text from 4 to the end, "3", is the answer. After a trailing dot, start equals
  // the length and substr gives an empty text.
  if (last || index >= dots.size())
    return value.substr(start);
  return value.substr(start, dots[index] - start);
}

// Logs through the action the calling script runs for, when there is one.
void LogForScript(const std::string& text)
{
  // Without a running script scope, or with a scope that has no action, the text is dropped.
  if (const TRunningScriptScope* scope = TRunningScriptScope::Current(); scope && scope->Action())
    scope->Action()->SendMessage(text, TStatusTag::Information);
}

// Shared by MessageBox and alert. With a hook the host shows the box and its answer goes back to
// the script.
std::int32_t ShowMessageBox(const std::string& text, const std::string& title, std::int32_t style)
{
  if (const TMessageBoxMethod show = MessageBoxMethod().Get())
    return show(text, title, style);
  // With nobody to ask, the text goes to the log and the answer is OK, whatever buttons the style
  // asked for, so an unattended script goes on instead of waiting.
  LogForScript(title.empty() ? text : title + ": " + text);
  return MessageBoxResultOK;
}

TCryptoAlgorithm AlgorithmOf(std::int32_t algorithm)
{
  // Must come before the cast: static_cast would turn any number a script passes, such as 7, into
  // an enum value without complaint.
  if (algorithm != 0 && algorithm != 1)
    throw Exception("Unknown encryption algorithm [" + std::to_string(algorithm) + "]: use 0 (Blowfish) or 1 (AES256)");
  return static_cast<TCryptoAlgorithm>(algorithm);
}

// The parts are views, so the text they point into must live until this returns.
std::string JoinedPath(const std::vector<std::string_view>& parts, bool rooted)
{
  // The root is kept even when no parts are left: rooted with no parts gives "/", unrooted with no
  // parts gives an empty text. The parts "a" and "b" give "/a/b" or "a/b".
  std::string path = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i)
    path += (i ? "/" : "") + std::string(parts[i]);
  return path;
}

} // namespace

// Hands over this class's own metadata, not that of TGlobalWrapper, so the wrapper offers the
// functions listed below.
TGlobalScriptFunctionsWrapper::TGlobalScriptFunctionsWrapper() : TGlobalWrapper(ClassMeta()) {}

const TClassMeta& TGlobalScriptFunctionsWrapper::ClassMeta()
{
  using T = TGlobalScriptFunctionsWrapper;
  // The text in each entry is the name scripts call, and it may differ from the method's:
  // SetBuildStatusMethod reaches SetBuildStatus and _EncryptStringWithKey reaches
  // EncryptStringWithKey. Renaming a method is therefore harmless to scripts, while changing a
  // text breaks them. Scripts find names without regard to case, so two entries must differ in
  // more than case. The static makes the chain run once, on the first call.
  static const TClassMeta& meta = TClassBuilder<T>("TGlobalScriptFunctionsWrapper", &TGlobalWrapper::ClassMeta())
                                    .Method("BrowseForDirectory", &T::BrowseForDirectory)
                                    .Method("BrowseForFile", &T::BrowseForFile)
                                    .Method("MessageBox", &T::MessageBox)
                                    .Method("alert", &T::alert)
                                    .Method("ZBSetCaption", &T::ZBSetCaption)
                                    .Method("GetErrorMessage", &T::GetErrorMessage)
                                    .Method("SetEstimatedProgressTotal", &T::SetEstimatedProgressTotal)
                                    .Method("SetBuildStatusMethod", &T::SetBuildStatus)
                                    .Method("SetBuildStatusMethodEx", &T::SetBuildStatusEx)
                                    .Method("SaveProject", &T::SaveProject)
                                    .Method("Sleep", &T::Sleep)
                                    .Method("ExtractMajorVer", &T::ExtractMajorVer)
                                    .Method("ExtractMinorVer", &T::ExtractMinorVer)
                                    .Method("ExtractReleaseVer", &T::ExtractReleaseVer)
                                    .Method("ExtractBuildVer", &T::ExtractBuildVer)
                                    .Method("GetValueFromIniFile", &T::GetValueFromIniFile)
                                    .Method("SetValueInIniFile", &T::SetValueInIniFile)
                                    .Method("ExpandRelativePath", &T::ExpandRelativePath)
                                    .Method("ExtractRelativePath", &T::ExtractRelativePath)
                                    .Method("CanonicalizePath", &T::CanonicalizePath)
                                    .Method("CanonicalizePathWithBase", &T::CanonicalizePathWithBase)
                                    .Method("ZBFormatDateTime", &T::ZBFormatDateTime)
                                    .Method("RunProcess", &T::RunProcess)
                                    .Method("ScriptRunProcess", &T::ScriptRunProcess)
                                    .Method("StrToDate", &T::StrToDate)
                                    .Method("StrToDateTime", &T::StrToDateTime)
                                    .Method("SetImpersonationLevel", &T::SetImpersonationLevel)
                                    .Method("GetClipBoardText", &T::GetClipBoardText)
                                    .Method("CopyToClipBoard", &T::CopyToClipBoard)
                                    .Method("NewGUIDString", &T::NewGUIDString)
                                    .Method("ExtractFilePath", &T::ExtractFilePath)
                                    .Method("ExtractFileName", &T::ExtractFileName)
                                    .Method("ExtractFileDrive", &T::ExtractFileDrive)
                                    .Method("ExtractFileExt", &T::ExtractFileExt)
                                    .Method("ChangeFileExt", &T::ChangeFileExt)
                                    .Method("IncludeTrailingPathDelimiter", &T::IncludeTrailingPathDelimiter)
                                    .Method("ExcludeTrailingPathDelimiter", &T::ExcludeTrailingPathDelimiter)
                                    .Method("ExpandFileName", &T::ExpandFileName)
                                    .Method("ExpandUNCFileName", &T::ExpandUNCFileName)
                                    .Method("FileExists", &T::FileExists)
                                    .Method("GetCurrentDir", &T::GetCurrentDir)
                                    .Method("SetCurrentDir", &T::SetCurrentDir)
                                    .Method("EncryptString", &T::EncryptString)
                                    .Method("DecryptString", &T::DecryptString)
                                    .Method("_EncryptStringWithKey", &T::EncryptStringWithKey)
                                    .Method("_DecryptStringWithKey", &T::DecryptStringWithKey)
                                    .Method("FileToStringsObject", &T::FileToStringsObject)
                                    .Method("CreateFileReader", &T::CreateFileReader)
                                    .Register();
  return meta;
}

// The host's window

std::string TGlobalScriptFunctionsWrapper::BrowseForDirectory(const std::string& currentDir, const std::string& title)
{
  // The local copy is both tested and called, so a hook replaced in between cannot change which
  // function runs. The other hook calls here follow the same pattern.
  const TBrowseForDirectoryMethod browse = BrowseForDirectoryMethod().Get();
  return browse ? browse(currentDir, title) : std::string();
}

std::string TGlobalScriptFunctionsWrapper::BrowseForFile(const std::string& initialFile, const std::string& filter,
                                                         const std::string& title, const std::string& defaultExt)
{
  // As with directories, a missing hook gives an empty file name, not an error.
  const TBrowseForFileMethod browse = BrowseForFileMethod().Get();
  return browse ? browse(initialFile, filter, title, defaultExt) : std::string();
}

std::int32_t TGlobalScriptFunctionsWrapper::MessageBox(const std::string& text, const std::string& title,
                                                       std::int32_t style)
{
  return ShowMessageBox(text, title, style);
}

void TGlobalScriptFunctionsWrapper::alert(const Variant& text)
{
  std::string shown;
  // A variant that has no text form raises in AsString. The fixed text takes its place, so an
  // alert put in to look at a value does not itself end the script.
  try {
    shown = text.AsString();
  } catch (const std::exception&) {
    shown = "Error converting Variant value to string";
  }
  ShowMessageBox(shown, "Quenvale", 0);
}

void TGlobalScriptFunctionsWrapper::ZBSetCaption(const std::string& value)
{
  // Without a window there is no caption to set, so the call does nothing and the same script also
  // runs from the command line. The progress and build status calls below behave alike.
  if (const TSetMainFormCaptionMethod set = SetCaptionMethod().Get())
    set(value);
}

void TGlobalScriptFunctionsWrapper::SetEstimatedProgressTotal(std::int32_t value)
{
  if (const TSetEstimatedProgressTotalMethod set = SetEstimatedProgressTotalMethod().Get())
    set(value);
}

void TGlobalScriptFunctionsWrapper::SetBuildStatus(const std::string& value)
{
  if (const TSetBuildStatusMethod set = SetBuildStatusMethod().Get())
    set(value);
}

void TGlobalScriptFunctionsWrapper::SetBuildStatusEx(const std::string& value, bool setColour, std::int32_t colour,
                                                     bool setBold, bool isBold)
{
  if (const TSetBuildStatusMethodEx set = SetBuildStatusMethodEx().Get())
    set(value, setColour, colour, setBold, isBold);
}

void TGlobalScriptFunctionsWrapper::SaveProject()
{
  const TSaveProjectFromScriptMethod save = SaveProjectFromScriptMethod().Get();
  // Raises where the caption and status calls stay silent: a script that went on would take the
  // project as saved.
  if (!save)
    throw Exception(CommandLineOnly);
  save();
}

std::string TGlobalScriptFunctionsWrapper::GetClipBoardText()
{
  const TZBGetClipBoardText get = ZBGetClipBoardTextMethod().Get();
  // An empty text would look like an empty clipboard, so a missing hook is reported as an error.
  if (!get)
    throw Exception(CommandLineOnly);
  return get();
}

void TGlobalScriptFunctionsWrapper::CopyToClipBoard(const std::string& value)
{
  const TZBCopyToClipBoard copy = ZBCopyToClipBoardMethod().Get();
  if (!copy)
    throw Exception(CommandLineOnly);
  copy(value);
}

// Version parts

std::string TGlobalScriptFunctionsWrapper::ExtractMajorVer(const std::string& value)
{
  // Needs at least one dot: "7.1" gives "7", but a plain "7" gives an empty text.
  return VersionPart(value, 0, 1, false);
}

std::string TGlobalScriptFunctionsWrapper::ExtractMinorVer(const std::string& value)
{
  // Needs two dots, so "1.2" gives an empty text and "1.2.3" gives "2".
  return VersionPart(value, 1, 2, false);
}

std::string TGlobalScriptFunctionsWrapper::ExtractReleaseVer(const std::string& value)
{
  return VersionPart(value, 2, 2, false);
}

std::string TGlobalScriptFunctionsWrapper::ExtractBuildVer(const std::string& value)
{
  // Takes everything after the third dot, further dots included: "1.2.3.4.5" gives "4.5".
  return VersionPart(value, 3, 3, true);
}

// The system

std::string TGlobalScriptFunctionsWrapper::GetErrorMessage(std::int32_t errorCode)
{
  // On a POSIX system the code is read as an errno value, so 2 stands for a missing file or
  // directory.
  return std::system_category().message(errorCode);
}

void TGlobalScriptFunctionsWrapper::Sleep(std::int32_t milliseconds)
{
  CheckSleepTime(milliseconds);
  // Zero returns at once. The test also keeps negative numbers away from the unsigned cast, which
  // would turn -1 into 4294967295 milliseconds.
  if (milliseconds > 0)
    SleepInScript(static_cast<std::uint32_t>(milliseconds));
}

std::string TGlobalScriptFunctionsWrapper::GetValueFromIniFile(const std::string& iniFile, const std::string& section,
                                                               const std::string& key, const std::string& defaultValue)
{
  // The TIniFile lives for this one statement, so nothing it holds carries over from one script
  // call to the next.
  return TIniFile(iniFile).ReadString(section, key, defaultValue);
}

void TGlobalScriptFunctionsWrapper::SetValueInIniFile(const std::string& iniFile, const std::string& section,
                                                      const std::string& key, const std::string& value)
{
  TIniFile(iniFile).WriteString(section, key, value);
}

// Paths

std::string TGlobalScriptFunctionsWrapper::ExpandRelativePath(const std::string& filePath, const std::string& directory)
{
  return TPathUtils::ExpandRelativePath(filePath, directory);
}

std::string TGlobalScriptFunctionsWrapper::ExtractRelativePath(const std::string& filePath, const std::string& basePath)
{
  return TPathUtils::ExtractRelativePath(filePath, basePath);
}

std::string TGlobalScriptFunctionsWrapper::CanonicalizePath(const std::string& filePath)
{
  // Whether the path was absolute is read from the original text, because a list of parts does not
  // show it; JoinedPath puts the leading slash back.
  return JoinedPath(ResolvedPathParts(filePath), filePath.starts_with('/'));
}

std::string TGlobalScriptFunctionsWrapper::CanonicalizePathWithBase(const std::string& basePath,
                                                                    const std::string& filePath)
{
  // An absolute path ignores the base. An empty base is handled here too, so that no delimiter
  // gets in front of a relative path and makes it absolute.
  if (filePath.starts_with('/') || basePath.empty())
    return CanonicalizePath(filePath);
  // The delimiter keeps the last part of the base and the first of the path apart: "/a" and "b"
  // make "/a/b", not "/ab". A relative base gives a relative result; the current directory is not
  // consulted.
  return CanonicalizePath(Platform::IncludeTrailingPathDelimiter(basePath) + filePath);
}

std::string TGlobalScriptFunctionsWrapper::ExtractFilePath(const std::string& fileName)
{
  // The Platform qualifier is required: inside this method the bare name finds the method itself,
  // which would call itself without end. The same holds for the other methods that share a name
  // with a platform function.
  return Platform::ExtractFilePath(fileName);
}

std::string TGlobalScriptFunctionsWrapper::ExtractFileName(const std::string& fileName)
{
  return Platform::ExtractFileName(fileName);
}

std::string TGlobalScriptFunctionsWrapper::ExtractFileDrive(const std::string& /*fileName*/)
{
  return {}; // POSIX paths have no drive
}

std::string TGlobalScriptFunctionsWrapper::ExtractFileExt(const std::string& fileName)
{
  return Platform::ExtractFileExt(fileName);
}

std::string TGlobalScriptFunctionsWrapper::ChangeFileExt(const std::string& fileName, const std::string& extension)
{
  return Platform::ChangeFileExt(fileName, extension);
}

std::string TGlobalScriptFunctionsWrapper::IncludeTrailingPathDelimiter(const std::string& s)
{
  return Platform::IncludeTrailingPathDelimiter(s);
}

std::string TGlobalScriptFunctionsWrapper::ExcludeTrailingPathDelimiter(const std::string& s)
{
  return Platform::ExcludeTrailingPathDelimiter(s);
}

std::string TGlobalScriptFunctionsWrapper::ExpandFileName(const std::string& fileName)
{
  return Platform::ExpandFileName(fileName);
}

// Gives the same result as ExpandFileName; no network share name is looked up.
std::string TGlobalScriptFunctionsWrapper::ExpandUNCFileName(const std::string& fileName)
{
  return Platform::ExpandFileName(fileName);
}

bool TGlobalScriptFunctionsWrapper::FileExists(const std::string& fileName)
{
  // The struct keyword is needed because the function stat hides the type of the same name.
  struct stat info
  {};
  // True for a regular file only: a directory gives false, and so does a path stat cannot reach.
  // stat follows symbolic links, so a link counts as what it points to and a dangling one gives
  // false.
  return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string TGlobalScriptFunctionsWrapper::GetCurrentDir()
{
  return Platform::GetCurrentDir();
}

bool TGlobalScriptFunctionsWrapper::SetCurrentDir(const std::string& dir)
{
  // Changes the directory of the whole process, so relative paths used by other threads and
  // scripts move with it. A failure comes back as false and leaves the directory as it was.
  return ::chdir(dir.c_str()) == 0;
}

// Dates

std::string TGlobalScriptFunctionsWrapper::ZBFormatDateTime(const std::string& format, const Variant& value)
{
  // The value may be any variant AsDate can convert, such as the results of StrToDate and
  // StrToDateTime.
  return FormatDateTime(format, value.AsDate());
}

Variant TGlobalScriptFunctionsWrapper::StrToDate(const std::string& strDate)
{
  // Wrapped as a date variant, so that the script receives a date and not a bare number.
  return Variant::FromDate(Platform::StrToDate(strDate));
}

Variant TGlobalScriptFunctionsWrapper::StrToDateTime(const std::string& strDate)
{
  return Variant::FromDate(Platform::StrToDateTime(strDate));
}

// Processes

std::string TGlobalScriptFunctionsWrapper::ScriptRunProcess(const std::string& appPath, const std::string& appParams,
                                                            bool hideWin, bool mustWait, const std::string& startDir)
{
  const IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable(appPath);
  process->SetParams(appParams);
  process->SetHideWindow(hideWin);
  process->SetStartDir(startDir);
  process->SetWaitForCompletion(mustWait);
  // Ties the program to the stop of the calling script. It must be set, like the options above,
  // before the process is started below.
  process->SetTerminateEvent(TRunningScriptScope::CurrentInterrupt());
  // Without waiting, the script gets an empty text at once and learns neither the exit code nor
  // the output.
  if (!mustWait) {
    process->Execute();
    return {};
  }
  TStringList output;
  // Returns when the program has ended, with its output collected line by line. The interrupt has
  // to be tested before the exit code: a program ended by the stop may leave a nonzero code, which
  // would then be reported as a failed run.
  const std::uint32_t exitCode = process->ExecuteToStrings(output);
  // A program the script's stop ended: the script stops at the call.
  if (ScriptInterruptCame())
    throw EScriptCallInterrupted();
  // The exception carries the code alone; output collected up to then does not reach the script.
  if (exitCode != 0)
    throw Exception("Error running process, exit code: " + std::to_string(exitCode));
  std::string text;
  // Each line gets a line end, the last one too: "a" and "b" give "a\r\nb\r\n", and a program
  // without output gives an empty text.
  for (int i = 0; i < output.Count(); ++i)
    text += output.Strings(i) + "\r\n";
  return text;
}

// A second name for ScriptRunProcess, so a change there changes both script functions.
std::string TGlobalScriptFunctionsWrapper::RunProcess(const std::string& appPath, const std::string& appParams,
                                                      bool hideWin, bool mustWait, const std::string& startDir)
{
  return ScriptRunProcess(appPath, appParams, hideWin, mustWait, startDir);
}

// Takes its argument and has no effect; a script that calls it simply goes on.
void TGlobalScriptFunctionsWrapper::SetImpersonationLevel(const Variant& /*proxy*/) {}

std::string TGlobalScriptFunctionsWrapper::NewGUIDString()
{
  return TGUID::NewGuid().ToString();
}

// Encryption

std::string TGlobalScriptFunctionsWrapper::EncryptString(const std::string& value)
{
  // The algorithm is fixed here and must stay the same as in DecryptString, or texts scripts have
  // stored can no longer be read back.
  return TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, value);
}

std::string TGlobalScriptFunctionsWrapper::DecryptString(const std::string& value)
{
  return TCryptoUtils::DecryptString(TCryptoAlgorithm::Blowfish, value);
}

std::string TGlobalScriptFunctionsWrapper::EncryptStringWithKey(std::int32_t algorithm, const std::string& value,
                                                                const std::string& key)
{
  // An unknown algorithm number raises in AlgorithmOf before any encryption starts. Decrypting
  // takes the same number and key that were used here.
  return TCryptoUtils::EncryptStringWithKey(AlgorithmOf(algorithm), value, key);
}

std::string TGlobalScriptFunctionsWrapper::DecryptStringWithKey(std::int32_t algorithm, const std::string& value,
                                                                const std::string& key)
{
  return TCryptoUtils::DecryptStringWithKey(AlgorithmOf(algorithm), value, key);
}

// String lists

std::shared_ptr<IDispatch> TGlobalScriptFunctionsWrapper::FileToStringsObject(const std::string& fileName)
{
  // Tested first so that the script's error names the missing file.
  if (!TPathUtils::FileExists(fileName))
    throw Exception("File [" + fileName + "] not found");
  // Shared, because the script goes on using the list through its wrapper after this call has
  // returned. The list holds a copy of the file's text; nothing here writes changes back.
  auto strings = std::make_shared<TStringList>();
  strings->SetText(TFileReader::LoadFromFile(fileName));
  return TDispatchWrapperRegistry::GetStringListWrapper(strings);
}

// The hook through which the module that has a file reader offers it. As a local static it is
// built at first use, so it can be installed during start-up in any order.
THostHook<TCreateFileReaderMethod>& CreateFileReaderMethod()
{
  static THostHook<TCreateFileReaderMethod> hook;
  return hook;
}

std::shared_ptr<IDispatch> TGlobalScriptFunctionsWrapper::CreateFileReader()
{
  const TCreateFileReaderMethod create = CreateFileReaderMethod().Get();
  // Raises instead of returning a null object, so the script stops here with the reason and not
  // later, at its first use of the reader.
  if (!create)
    throw Exception("CreateFileReader is not available: no file reader is installed");
  return create();
}

} // namespace Kavlo
