/*
 * Reads version information from built files and writes it as a resource script for new ones.
 * GetVersion and GetCustomValue take their values from the version note in a file. For the other
 * direction, LoadFromPropertySet copies a property set into an IVersionInformation, and
 * GenerateVersionInfoRC turns that object into script lines, expanding each key's value on the
 * way. Both directions share VersionGroups, which reduces a version text to four integers.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.h"

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.Container.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.VersionNote.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo {

using Platform::IntToHex;
using Platform::SameName;
using Platform::TStringList;

namespace {

// Needs three dots, but the digits between them may be missing and other text may surround them:
// "v1..3.4 beta" matches as 1, empty, 3 and 4, while "1.2.3" does not match.
const char* const VersionPattern = R"((\d*)\.(\d*)\.(\d*)\.(\d*))";

void Notify(const std::shared_ptr<IZBAction>& action, const std::string& text, TStatusTag tag)
{
  // The action is optional; without one the message is dropped.
  if (action)
    action->SendMessage(text, tag);
}

// The value of name among the note's values (without regard to case); "" when absent.
std::string NoteValue(const TVersionNoteValues& values, std::string_view name)
{
  const auto found = std::ranges::find_if(values, [&](const auto& entry) { return SameName(entry.first, name); });
  return found == values.end() ? std::string() : found->second;
}

// The four groups of the first match of the version pattern, each as an
// integer (0 when empty) joined with separator; false when it does not match.
bool VersionGroups(const std::string& text, const std::string& separator, std::string& result)
{
  const IMatchPtr match = RegEx::Match(text, VersionPattern);
  // The result is left untouched when nothing matches, so callers can keep or replace what it
  // held.
  if (!match || !match->Success())
    return false;
  result.clear();
  for (int group = 1; group <= 4; ++group) {
    if (group > 1)
      result += separator;
    // Going through an integer also drops leading zeros: "01.02..7" with a comma as separator
    // gives "1,2,0,7".
    result += std::to_string(Platform::StrToIntDef(match->Groups()->Item(group)->Value(), 0));
  }
  return true;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
  // The search goes on behind the inserted text. Otherwise doubling a backslash would find its own
  // output again and never end. The text searched for must not be empty.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Replaces every occurrence of macro in text, ignoring case.
std::string ReplaceMacro(const std::string& text, std::string_view macro, const std::string& value)
{
  std::string result;
  std::size_t at = 0;
  while (at < text.size()) {
    // The length is checked first so that the compared piece is as long as the macro. An inserted
    // value is not searched again, so a macro name inside it stays as it is.
    if (text.size() - at >= macro.size() && SameName(std::string_view(text).substr(at, macro.size()), macro)) {
      result += value;
      at += macro.size();
    } else {
      result += text[at++];
    }
  }
  return result;
}

// A text inside double quotes of a resource script.
std::string EscapeResourceText(const std::string& text)
{
  // Backslashes and quotes are both doubled: a"b\c becomes a""b\\c.
  return ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "\"", "\"\"");
}

bool IsBlank(const std::string& text)
{
  // Empty text counts as blank. The cast keeps bytes above 127, such as those of UTF-8 letters,
  // from being negative and passing for blanks.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

std::string FlagString(IVersionInformation& info)
{
  // Each flag has its own bit, so the sum combines them: debug and private give 0x01 + 0x08,
  // written as "0x09L".
  const int flags = (info.GetIsDebugFlag() ? 0x01 : 0) + (info.GetIsPreReleaseFlag() ? 0x02 : 0) +
    (info.GetIsPrivateFlag() ? 0x08 : 0) + (info.GetIsSpecialFlag() ? 0x20 : 0);
  return "0x" + IntToHex(flags, 2) + "L";
}

bool TextToBool(const std::string& text, bool defaultValue)
{
  bool value = defaultValue;
  // The default is returned explicitly, whatever a failed conversion may have left in value.
  return Platform::TryStrToBool(text, value) ? value : defaultValue;
}

} // namespace

IVersionInformationPtr NewVersionInformation(TTryExpandProc expandProc)
{
  return std::make_shared<TVersionInfoContainer>(std::move(expandProc));
}

// TVersionInfo

TVersionRec TVersionInfo::GetVersion(const std::string& FileName, const std::shared_ptr<IZBAction>& Action,
                                     TStatusTag InfoTag)
{
  TVersionRec result;
  std::string fullName = FileName;
  if (fullName.empty()) {
    // An empty name means the running program, found through its link in /proc. With the error
    // code a failed read gives an empty path instead of raising.
    std::error_code error;
    fullName = std::filesystem::read_symlink("/proc/self/exe", error).string();
  }
  TVersionNoteValues values;
  if (!ReadVersionNoteFromFile(fullName, values)) {
    Notify(Action, "Version Information block not in file", InfoTag);
    // Loaded is not set on this path; callers tell a file without version information by that.
    return result;
  }
  result.FullFileName = fullName;
  result.FileName = std::filesystem::path(fullName).filename().string();
  std::string numbers;
  if (VersionGroups(NoteValue(values, "FileVersion"), ".", numbers)) {
    TStringList parts;
    // VersionGroups delivers exactly four numbers, so the list gets four lines and the indexes 0
    // to 3 below exist.
    parts.SetText(ReplaceAll(numbers, ".", "\n"));
    // Each part keeps only its low 16 bits: 70000 becomes 4464. The FileVersion text is built from
    // the stored fields, so it agrees with them.
    result.MajorVersion = static_cast<std::uint16_t>(Platform::StrToIntDef(parts.Strings(0), 0));
    result.MinorVersion = static_cast<std::uint16_t>(Platform::StrToIntDef(parts.Strings(1), 0));
    result.ReleaseVersion = static_cast<std::uint16_t>(Platform::StrToIntDef(parts.Strings(2), 0));
    result.BuildVersion = static_cast<std::uint16_t>(Platform::StrToIntDef(parts.Strings(3), 0));
    result.FileVersion = std::to_string(result.MajorVersion) + "." + std::to_string(result.MinorVersion) + "." +
      std::to_string(result.ReleaseVersion) + "." + std::to_string(result.BuildVersion);
    // A constant, not read from the file; it is set only when the four numbers could be read.
    result.Signature = "FEEF04BD";
  } else {
    // Not a failure of the whole call: the texts below are still read and Loaded becomes true,
    // with the number fields left at their initial values.
    Notify(Action, "Can't read fixed file information (VerQueryValue returned false)", InfoTag);
  }
  result.FileDescription = NoteValue(values, "FileDescription");
  result.InternalName = NoteValue(values, "InternalName");
  result.LegalCopyright = NoteValue(values, "LegalCopyright");
  result.LegalTrademarks = NoteValue(values, "LegalTradeMarks");
  result.OriginalFilename = NoteValue(values, "OriginalFilename");
  result.ProductName = NoteValue(values, "ProductName");
  result.ProductVersion = NoteValue(values, "ProductVersion");
  result.Comments = NoteValue(values, "Comments");
  result.CompanyName = NoteValue(values, "CompanyName");
  result.Loaded = true;
  return result;
}

std::string TVersionInfo::GetCustomValue(const std::string& FileName, const std::string& Name)
{
  TVersionNoteValues values;
  // An empty file name gives an empty result here and does not stand for the running program as it
  // does in GetVersion.
  if (FileName.empty() || !ReadVersionNoteFromFile(FileName, values))
    return {};
  return NoteValue(values, Name);
}

std::string TVersionInfo::GetFileFlagString(const IInterfacePtr& Implementer)
{
  // Null and objects without IVersionInformation both give an empty text.
  const auto info = std::dynamic_pointer_cast<IVersionInformation>(Implementer);
  return info ? FlagString(*info) : std::string();
}

void TVersionInfo::LoadFromPropertySet(IPropertySet& PropertySet, IVersionInformation& VersionInfo)
{
  const std::string typeName = PropertySet.TypeName();
  if (typeName != "Win32 Version Numbers" && typeName != "Win32 Version Info")
    throw Exception("Invalid property set passed to TVersionInfo.LoadFromPropertySet!");
  // Only this type starts with an empty key list. Keys set earlier from a "Win32 Version Numbers"
  // set are lost when it is loaded afterwards, while the opposite order keeps both.
  if (typeName == "Win32 Version Info")
    VersionInfo.SetVersionInfoKeys({});
  TStringList names;
  names.SetCommaText(PropertySet.GetPropertyList());
  // Keeps a key in step with its flag: a true flag stores the property's text under the key, a
  // false one removes the key, so no text from an earlier load remains.
  const auto flagKey = [&](bool flag, const std::string& key, const std::string& value) {
    if (flag)
      VersionInfo.SetVersionInfoKey(key, value);
    else
      VersionInfo.RemoveVersionInfoKey(key);
  };
  // Properties are applied in the order of the list. That matters for the file types, where a
  // later true clears an earlier one in the container. A name without a branch of its own becomes
  // a key under that name.
  for (int index = 0; index < names.Count(); ++index) {
    const std::string& name = names.Strings(index);
    // These two identify the property set itself and must not end up among the version keys.
    if (name == "ObjectID" || name == "Name")
      continue;
    const std::string value = PropertySet.GetPropertyAsString(name, false);
    // Converted for every property, though only the numeric branches use it; text that is no
    // number gives 0.
    const std::int32_t number = Platform::StrToIntDef(value, 0);
    if (name == "MajorVersion")
      VersionInfo.SetMajorVersion(number);
    else if (name == "MinorVersion")
      VersionInfo.SetMinorVersion(number);
    else if (name == "ReleaseVersion")
      VersionInfo.SetReleaseVersion(number);
    else if (name == "BuildVersion")
      VersionInfo.SetBuildVersion(number);
    else if (name == "ProductVersion")
      VersionInfo.SetProductVersion(value);
    else if (name == "DLL" || name == "FileTypeDLL")
      VersionInfo.SetIsDLLFileType(TextToBool(value, false));
    else if (name == "FileTypeDRV")
      VersionInfo.SetIsDriverFileType(TextToBool(value, false));
    else if (name == "FileTypeVXD")
      VersionInfo.SetIsVXDFileType(TextToBool(value, false));
    else if (name == "FileSubType")
      VersionInfo.SetFileSubType(static_cast<std::uint32_t>(Platform::StrToInt64Def(value, 0)));
    else if (name == "Locale")
      VersionInfo.SetLocale(number);
    else if (name == "CodePage")
      VersionInfo.SetCodePage(number);
    else if (name == "SpecialBuild" || name == "FileFlagSpecial")
      VersionInfo.SetIsSpecialFlag(TextToBool(value, false));
    else if (name == "PrivateBuild" || name == "FileFlagPrivate") {
      VersionInfo.SetIsPrivateFlag(TextToBool(value, false));
      flagKey(VersionInfo.GetIsPrivateFlag(), name, value);
    } else if (name == "PreReleaseBuild" || name == "FileFlagPreRelease") {
      VersionInfo.SetIsPreReleaseFlag(TextToBool(value, false));
      flagKey(VersionInfo.GetIsPreReleaseFlag(), name, value);
    } else if (name == "FileFlagDebug" || name == "DebugBuild") {
      VersionInfo.SetIsDebugFlag(TextToBool(value, false));
      flagKey(VersionInfo.GetIsDebugFlag(), "SpecialBuildDetails", value);
    } else if (name == "AutoUpdateFileVersionString")
      VersionInfo.SetAutoUpdateFileVersionString(TextToBool(value, true));
    else if (name == "AutoUpdateProductVersionString")
      VersionInfo.SetAutoUpdateProductVersionString(TextToBool(value, true));
    else if (name == "LinkProductVersion")
      VersionInfo.SetLinkFileAndProductVersion(TextToBool(value, true));
    else if (name == "IncludeCompileDate")
      VersionInfo.SetIncludeCompileDate(TextToBool(value, true));
    else if (name == "FileVersionString")
      VersionInfo.SetVersionInfoKey("FileVersion", value);
    else if (name == "ProductVersionString")
      VersionInfo.SetVersionInfoKey("ProductVersion", value);
    else
      VersionInfo.SetVersionInfoKey(name, value);
  }
}

// Appends to Lines without clearing it. False is returned when an expansion fails or the callback
// handles the request, and Lines may by then hold part of a script, so the caller should use it
// only after true.
bool TVersionInfo::GenerateVersionInfoRC(IVersionInformation& VersionInfo, TStringList& Lines,
                                         const std::string& ModuleName, bool IncludeHeader,
                                         const TGenerateResourceScriptCallback& Callback)
{
  // This changes the caller's object, not just the copy of the keys made below.
  if (!VersionInfo.GetIsSpecialFlag())
    VersionInfo.RemoveVersionInfoKey("SpecialBuildDetails");
  TStringList keys;
  keys.SetText(VersionInfo.GetVersionInfoKeys());
  // The date goes into the local copy, so it does not remain among the keys of VersionInfo.
  if (VersionInfo.GetIncludeCompileDate())
    keys.SetValue("CompileDate", VersionInfo.GetCompileDate());
  if (IncludeHeader)
    Lines.Add("1 VERSIONINFO");

  std::string fileVersion = VersionInfo.GetFileVersion();
  std::string productVersion;
  // The expansion has to succeed even when the versions are linked and its result is replaced just
  // below.
  if (!VersionInfo.TryExpandExpression("ProductVersion", VersionInfo.GetProductVersion(), false, productVersion))
    return false;
  if (VersionInfo.GetLinkFileAndProductVersion() || productVersion.empty())
    productVersion = fileVersion;
  if (std::string numbers; fileVersion == "0.0.0.0" && VersionGroups(productVersion, ".", numbers))
    fileVersion = numbers;
  if (Callback) {
    bool handled = false;
    Callback(fileVersion, productVersion, handled);
    if (handled)
      return false;
  }
  // The loop below writes version texts only for keys in the list, so both names must be present.
  // The empty value is filled in there when the auto-update switch is on.
  if (keys.IndexOfName("FileVersion") < 0)
    keys.Add("FileVersion=");
  if (keys.IndexOfName("ProductVersion") < 0)
    keys.Add("ProductVersion=");

  Lines.Add("FILEVERSION " + ReplaceAll(fileVersion, ".", ","));
  std::string productNumbers;
  // A product version such as "2.0 beta" has no four parts, so the statement uses the file
  // version's numbers. The text itself can still appear in the ProductVersion value below.
  if (!VersionGroups(productVersion, ",", productNumbers))
    productNumbers = ReplaceAll(fileVersion, ".", ",");
  Lines.Add("PRODUCTVERSION " + productNumbers);
  Lines.Add("FILEFLAGSMASK 0x3FL");
  Lines.Add("FILEFLAGS " + FlagString(VersionInfo));
  Lines.Add("FILEOS 0x40004L");
  Lines.Add(VersionInfo.GetIsDLLFileType()        ? "FILETYPE 0x2L"
              : VersionInfo.GetIsDriverFileType() ? "FILETYPE 0x3L"
              : VersionInfo.GetIsVXDFileType()    ? "FILETYPE 0x5L"
                                                  : "FILETYPE 0x1L");
  Lines.Add("FILESUBTYPE 0x" + IntToHex(static_cast<std::int64_t>(VersionInfo.GetFileSubType()), 2) + "L");
  Lines.Add("BEGIN");
  Lines.Add("    BLOCK \"StringFileInfo\"");
  Lines.Add("    BEGIN");
  // The block is named by locale and code page in hex, and the Translation value at the end must
  // give the same pair. With 1033 and 1252 the name is "040904E4" and the translation "0x0409,
  // 1252".
  Lines.Add("         BLOCK \"" + IntToHex(VersionInfo.GetLocale(), 4) + IntToHex(VersionInfo.GetCodePage(), 4) + "\"");
  Lines.Add("         BEGIN");
  for (int index = 0; index < keys.Count(); ++index) {
    const std::string name = keys.Names(index);
    // Both macros stand for the module name and are replaced before the expansion, so the expand
    // procedure does not have to know them.
    const std::string raw = ReplaceMacro(ReplaceMacro(keys.ValueFromIndex(index), "$(ModuleName)", ModuleName),
                                         "$(MSBuildProjectName)", ModuleName);
    std::string value;
    if (!VersionInfo.TryExpandExpression(name, raw, false, value))
      return false;
    std::string carried;
    if (SameName(name, "FILEVERSION")) {
      // With the switch off, the expanded key replaces the text. The FILEVERSION statement is
      // already written and keeps its numbers, so the two may differ.
      if (!VersionInfo.GetAutoUpdateFileVersionString())
        fileVersion = value;
      carried = fileVersion;
    } else if (SameName(name, "PRODUCTVERSION")) {
      if (!VersionInfo.GetAutoUpdateProductVersionString())
        productVersion = value;
      carried = productVersion;
    } else if (IsBlank(value)) {
      // Keys with a blank value are left out of the script. The two version keys are handled
      // before this test and are written even when empty.
      continue;
    } else {
      carried = value;
    }
    // The closing \0 is added after the escaping, so its backslash is not doubled. A value Demo
    // under ProductName is written as VALUE "ProductName", "Demo\0".
    Lines.Add("              VALUE \"" + EscapeResourceText(name) + "\", \"" + EscapeResourceText(carried) + "\\0\"");
  }
  Lines.Add("         END");
  Lines.Add("    END");
  Lines.Add("    BLOCK \"VarFileInfo\"");
  Lines.Add("    BEGIN");
  Lines.Add("         VALUE \"Translation\", 0x" + IntToHex(VersionInfo.GetLocale(), 4) + ", " +
            std::to_string(VersionInfo.GetCodePage()));
  Lines.Add("    END");
  Lines.Add("END");
  return true;
}

} // namespace Kavlo
