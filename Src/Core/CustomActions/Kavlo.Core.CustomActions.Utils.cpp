/*
 * Turns the words of a package file into enumeration values through one shared table search, and
 * exports a package. The export builds the whole encrypted content in memory and touches the
 * target file only in its last step, so a failure on the way leaves an existing file as it was.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"

#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <utility>

namespace Kavlo {

namespace {

// The value whose word equals the text in upper case.
template <class E, std::size_t N>
E ParseWord(std::string_view text, const std::pair<std::string_view, E> (&words)[N], std::string_view enumName)
{
  // Only the text is converted, so the words in the tables must be written in upper case or they
  // never match. Nothing is trimmed: "Script" finds "SCRIPT", but " Script" raises.
  const std::string upper = Platform::Utf8UpperCase(text);
  for (const auto& [word, value] : words)
    if (upper == word)
      return value;
  // The message quotes the text as it was read, not its upper-case form.
  throw Exception("Unknown " + std::string(enumName) + " : " + std::string(text));
}

} // namespace

TZBUserActionImplType ZBUserActionStringToType(std::string_view text)
{
  using enum TZBUserActionImplType;
  // Two words share atRuntimeScript, so the value no longer tells which of them the file used.
  static constexpr std::pair<std::string_view, TZBUserActionImplType> Words[] = {{"SCRIPT", atScript},
                                                                                 {"COMOBJECT", atComObject},
                                                                                 {"DOTNET", atDotNet},
                                                                                 {"RUNTIMESCRIPT", atRuntimeScript},
                                                                                 {"POWERSHELL", atRuntimeScript}};
  return ParseWord(text, Words, "ZBUserActionType");
}

TZBUserActionBaseType ZBUserActionStringToBaseType(std::string_view text)
{
  using enum TZBUserActionBaseType;
  // The spaces are part of the words: "Standard Action" matches, "StandardAction" does not.
  static constexpr std::pair<std::string_view, TZBUserActionBaseType> Words[] = {
    {"STANDARD ACTION", StandardAction},
    {"EXECUTE PROGRAM ACTION", ExecuteProgramAction},
    {"ITERATOR ACTION", IteratorAction},
    {"DECISION ACTION", DecisionAction}};
  return ParseWord(text, Words, "ZBUserActionBaseType");
}

TZBUserActionPropertyType ZBUserPropertyStringToType(std::string_view text)
{
  using enum TZBUserActionPropertyType;
  static constexpr std::pair<std::string_view, TZBUserActionPropertyType> Words[] = {
    {"STRING", ptString},     {"INTEGER", ptInteger}, {"DOUBLE", ptDouble},
    {"DATETIME", ptDateTime}, {"BOOLEAN", ptBoolean}, {"STRINGS", ptStrings}};
  return ParseWord(text, Words, "ZBUserActionPropertyType");
}

TZBEventParamType ZBUserEventStringToType(std::string_view text)
{
  using enum TZBEventParamType;
  static constexpr std::pair<std::string_view, TZBEventParamType> Words[] = {{"IN", ptIn}, {"INOUT", ptInOut}};
  return ParseWord(text, Words, "ZBEventParamType");
}

void ExportActionPackage(const IZBUserActionPackageDefPtr& package, const std::string& password,
                         const std::string& fileName)
{
  // Asked first, so a read-only target is refused before the package is saved and encrypted.
  TFileInfo::RefuseReadOnly(fileName);
  Platform::TMemoryStream plain;
  // The password goes into the saved package only; the encryption below uses the built-in key
  // whether or not a password is given.
  if (!package->SaveToStream(plain, password))
    throw Exception("Error exporting action package - unable to save to xml stream");
  // Saving leaves the position behind the last byte written; the encryption has to start at the
  // first.
  plain.SetPosition(0);
  Platform::TMemoryStream encrypted;
  TCryptoUtils::EncryptStream(plain, encrypted, TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage));
  Platform::WriteFileAtomically(fileName, encrypted.Memory());
}

} // namespace Kavlo
