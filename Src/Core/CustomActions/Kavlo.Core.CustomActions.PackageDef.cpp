/*
 * Holds an action package in memory and moves it between XML files, encrypted .pkgx files and
 * streams. Each successful load ends in ReadLoaded, which has ReadDocument fill the package from
 * the XML and then takes over the file name. Both saves start from WriteDocument, which may change
 * the actions as it writes them. Reading adds to the lists without emptying them, so a load
 * expects a newly made package. Failures such as a missing file or a wrong password come back as
 * false with an error text, while faulty scripts or actions throw.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace Kavlo {

using Platform::TXmlNodeType;

namespace {

// Reading and setting a common script both go through this key, so "VBScript" and "vbscript" mean
// the same entry. The lower-case form is also what WriteDocument puts in the Language attribute.
std::string LanguageKey(const std::string& language)
{
  return Platform::Utf8LowerCase(language);
}

std::string NotFoundText(const std::string& fileName)
{
  return "File : " + fileName + " - does not exist!";
}

// The size above which a file is refused as a package: real packages hold
// at most a few megabytes of definitions and scripts.
constexpr std::uintmax_t MaxPackageFileSize = 64 << 20;

// Why the file is too large to be a package; empty when it is not.
std::string TooLargeText(const std::string& fileName)
{
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  // A file whose size cannot be read is not refused here; the load that follows has to report it.
  // Exactly 67,108,864 bytes still pass, one more does not.
  if (error || size <= MaxPackageFileSize)
    return {};
  return "File : " + fileName + " - " + std::to_string(size) +
    " bytes is too large for a package (a package file holds at most 64 MiB)";
}

std::string NotAPackageText(const std::string& fileName)
{
  return "File : " + fileName + " - not a package or wrong pass phrase";
}

// Whether the start of a text reads as the start of an XML document: after
// a byte-order mark, white space and the zero bytes of UTF-16, a "<".
bool StartsAsXml(std::string_view text)
{
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (text.starts_with(mark)) {
      text.remove_prefix(mark.size());
      break;
    }
  // The length of 5 keeps the zero byte in the set, as the literal alone would end before it.
  // Big-endian UTF-16 starts FE FF 00 3C: the mark is removed, the zero skipped and "<" found.
  // Text with nothing but such bytes gives false.
  const std::size_t first = text.find_first_not_of(std::string_view(" \t\r\n\0", 5));
  return first != std::string_view::npos && text[first] == '<';
}

// Whether the first bytes of an encrypted package decrypt to the start of
// XML: a file that does not is refused before the whole of it is read.
bool DecryptsToXml(const std::string& fileName)
{
  // The check relies on the first encrypted bytes decrypting to the start of the text without the
  // rest of the file.
  constexpr std::size_t HeaderSize = 64;
  std::ifstream file(fileName, std::ios::binary);
  std::string header(HeaderSize, '\0');
  file.read(header.data(), static_cast<std::streamsize>(header.size()));
  // A file shorter than the header leaves zeros at the end of the buffer; they are cut off so that
  // they are not decrypted as content.
  header.resize(static_cast<std::size_t>(file.gcount()));
  Platform::TMemoryStream encrypted;
  encrypted.WriteBuffer(header);
  encrypted.SetPosition(0);
  Platform::TMemoryStream plain;
  TCryptoUtils::DecryptStream(encrypted, plain, TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage));
  return StartsAsXml(plain.Memory());
}

// Why a package's XML does not read, and where.
std::string ParseErrorText(const Platform::TXmlParseError& error)
{
  if (error.Line <= 0)
    return error.Reason;
  return error.Reason + " (line " + std::to_string(error.Line) + ", character " + std::to_string(error.LinePos) + ")";
}

} // namespace

// The options definition must be registered with the container before the first package is made.
// Since each package gets one here, the other methods use FOptions without a null test.
TZBUserActionPackageDef::TZBUserActionPackageDef() : FOptions(TCoreIoC::Resolve<IZBUserOptionsDef>()) {}

IZBUserActionDefPtr TZBUserActionPackageDef::FindAction(const std::string& name)
{
  return FActions.FindBy([](IZBUserActionDef& action) { return action.GetActionName(); }, name);
}

IZBUserActionDefPtr TZBUserActionPackageDef::FindActionByID(const std::string& id)
{
  return FActions.FindBy([](IZBUserActionDef& action) { return action.GetActionID(); }, id);
}

IZBUserActionDefPtr TZBUserActionPackageDef::NewAction(const std::string& name)
{
  auto action = std::make_shared<TZBUserActionDef>(FFileName);
  // The name is settled before the action joins the list, otherwise the action would find itself
  // and count as its own duplicate.
  action->SetActionName(
    UniqueName(name, [this](const std::string& candidate) { return FindAction(candidate) != nullptr; }));
  action->NewActionID();
  action->SetAuthor(FAuthor);
  action->SetCopyright(FCopyright);
  FActions.Add(action);
  return action;
}

IZBUserPropertySetDefPtr TZBUserActionPackageDef::FindPropertySetByTypeName(const std::string& typeName)
{
  return FPropertySets.FindBy([](IZBUserPropertySetDef& set) { return set.GetTypeName(); }, typeName);
}

IZBUserPropertySetDefPtr TZBUserActionPackageDef::FindPropertySetByID(const std::string& id)
{
  return FPropertySets.FindBy([](IZBUserPropertySetDef& set) { return set.GetID(); }, id);
}

IZBUserPropertySetDefPtr TZBUserActionPackageDef::NewPropertySet(const std::string& typeName)
{
  auto propertySet = std::make_shared<TZBUserPropertySetDef>(FFileName);
  // As in NewAction, the name is made unique before the set is added, so the search does not meet
  // the set itself.
  propertySet->SetTypeName(UniqueName(
    typeName, [this](const std::string& candidate) { return FindPropertySetByTypeName(candidate) != nullptr; }));
  FPropertySets.Add(propertySet);
  return propertySet;
}

// Throws when the page is not in the list, so callers must pass a page that this package holds.
void TZBUserActionPackageDef::RemovePropertyPage(const IZBUserPropPageWithScriptDefPtr& page)
{
  if (!FPropertyPages.Remove(page))
    throw Exception("Unable to delete shared property page");
}

IZBUserPropPageWithScriptDefPtr TZBUserActionPackageDef::NewPropertyPage(const std::string& name)
{
  IZBUserPropPageWithScriptDefPtr page = TCoreIoC::Resolve<IZBUserPropPageWithScriptDef>();
  page->SetName(FPropertyPages.UniqueName(name));
  FPropertyPages.Add(page);
  return page;
}

void TZBUserActionPackageDef::Validate(Platform::TStringList& messages)
{
  if (FName.empty())
    messages.Add("Package name is blank");
  FOptions->Validate(messages);
  FPropertyPages.ValidateEach(messages,
                              "Duplicate shared property page name: ", [&messages](IZBUserPropPageWithScriptDef& page) {
                                page.ValidateWithOwnLanguage(messages);
                              });
  // Names are compared without regard to case, so "Copy" and "copy" clash, and the message goes to
  // the later action. Blank names never enter the set and are reported as empty rather than as
  // duplicates.
  std::set<std::string> serializeNames;
  for (const IZBUserActionDefPtr& action : FActions) {
    const std::string name = action->GetActionName();
    const std::string serializeAs = action->GetSerializeAs();
    if (serializeAs.empty())
      messages.Add(name + ": Serialize A cannot be empty");
    else if (!serializeNames.insert(Platform::Utf8LowerCase(serializeAs)).second)
      messages.Add(name + ": Serialize as is not unique : " + serializeAs);
    // A list of its own lets each message be given the action's name in front before it joins the
    // package's messages.
    Platform::TStringList actionMessages;
    action->Validate(actionMessages);
    for (int index = 0; index < actionMessages.Count(); ++index)
      messages.Add(name + ": " + actionMessages.Strings(index));
  }
}

// Runs the full validation on each call. Messages have no grades, so a single one makes the
// package invalid.
bool TZBUserActionPackageDef::IsValid()
{
  Platform::TStringList messages;
  Validate(messages);
  return messages.Count() == 0;
}

// An unknown language gives an empty text, the same as a language whose script was cleared.
std::string TZBUserActionPackageDef::GetCommonScript(const std::string& language)
{
  const auto found = FCommonScripts.find(LanguageKey(language));
  return found == FCommonScripts.end() ? std::string() : found->second;
}

void TZBUserActionPackageDef::SetCommonScript(const std::string& language, const std::string& text)
{
  // An empty text removes the entry, so no empty Script element is written, and with no entries
  // left the CommonScript element is dropped too.
  if (text.empty())
    FCommonScripts.erase(LanguageKey(language));
  else
    FCommonScripts[LanguageKey(language)] = text;
}

// Writing is not free of effects: actions with automatic versions count up on each call. Such an
// action at version 7 that is saved to a file and then to a stream ends at version 9.
TXmlDocumentPtr TZBUserActionPackageDef::WriteDocument(bool newActionIDs)
{
  const TXmlDocumentPtr document = GetEmptyXMLDoc();
  TXmlNode root = document->CreateElement("zbactionpackage");
  TDefXml::SetEscaped(root, "name", FName);
  TDefXml::SetEscaped(root, "author", FAuthor);
  TDefXml::SetEscaped(root, "copyright", FCopyright);
  TDefXml::SetInt(root, "zbversion", FPackageVersion);
  TDefXml::AddTextChild(document, root, "description", FDescription);
  if (!FCommonScripts.empty()) {
    const TXmlNode commonScripts = TDefXml::AddElement(document, root, "CommonScript");
    for (const auto& [language, text] : FCommonScripts) {
      TXmlNode script = TDefXml::AddElement(document, commonScripts, "Script");
      script.SetAttribute("Language", language);
      TDefXml::SetText(document, script, text);
    }
  }
  TDefXml::AddTextChild(document, root, "AssociatedMCX", FAssociatedMCX);
  document->SetDocumentElement(root);
  const TXmlNode pages = TDefXml::AddElement(document, root, "propertypages");
  for (const IZBUserPropPageWithScriptDefPtr& page : FPropertyPages)
    page->WriteToXML(document, pages);
  for (const IZBUserActionDefPtr& action : FActions) {
    // Version and ID are changed before the action is written, so the document and the action in
    // memory agree.
    if (action->GetAutoIncVer())
      action->SetActionVersion(action->GetActionVersion() + 1);
    if (newActionIDs)
      action->NewActionID();
    action->WriteToXML(document, root);
  }
  for (const IZBUserPropertySetDefPtr& propertySet : FPropertySets)
    propertySet->WriteToXML(document, root);
  FOptions->WriteToXML(document, root);
  int indent = 0;
  // Formatting comes after the last child is added, so that it covers the whole tree.
  PrettyFormatXML(root, 2, indent);
  return document;
}

bool TZBUserActionPackageDef::SaveToFile(const std::string& fileName, bool newActionIDs)
{
  // Checked before the document is built, so a refusal leaves the versions and IDs of the actions
  // as they were.
  TFileInfo::RefuseReadOnly(fileName);
  WriteDocument(newActionIDs)->Save(fileName);
  // Taken over only once the save has returned. The result is true on every return, so a failure
  // can reach the caller only as an exception.
  FFileName = fileName;
  return true;
}

bool TZBUserActionPackageDef::SaveToStream(Platform::TStream& stream, const std::string& password)
{
  // Action IDs are kept, but automatic versions still count up. The package's file name stays as
  // it was.
  const TXmlDocumentPtr document = WriteDocument(false);
  // Without a password no attribute is written, and LoadFromNamedStream then asks for none.
  if (!password.empty())
    document->DocumentElement().SetAttribute("Password", password);
  XMLSaveToStream(document, stream);
  return true;
}

void TZBUserActionPackageDef::ReadCommonScripts(const Platform::TXmlNode& root)
{
  const TXmlNode commonScripts = TDefXml::Child(root, "CommonScript");
  if (!commonScripts)
    return;
  for (TXmlNode script = commonScripts.FirstChild(); script; script = script.NextSibling()) {
    // Any other node between the scripts, an XML comment for example, ends the load with an
    // exception.
    if (script.NodeType() != TXmlNodeType::Element)
      throw Exception("CommonScript may hold only Script elements");
    const auto language = script.GetAttribute("Language");
    const TXmlNode first = script.FirstChild();
    // An entry without a language or without content is passed over, not treated as an error.
    if (!language || !first)
      continue;
    if (first.NodeType() != TXmlNodeType::CDataSection)
      throw Exception("The common script of " + *language + " is not held in a CDATA section");
    SetCommonScript(*language, UnEscapeForXML(first.NodeValue()));
  }
}

bool TZBUserActionPackageDef::ReadDocument(const TXmlDocumentPtr& document, const std::string& fileName,
                                           bool includeDisabled, bool checkVersion, std::string& errorText)
{
  const TXmlNode root = document->DocumentElement();
  if (!root || !root.HasAttribute("name")) {
    errorText = "Missing action package name attribute";
    return false;
  }
  // The attribute test above guarantees a value here. The name is set before the version check, so
  // a package refused for its version has already changed its name.
  FName = *TDefXml::Escaped(root, "name");
  const auto versionText = root.GetAttribute("zbversion");
  // A missing version counts as 3 and an unreadable one as 0. Only a number above FPackageVersion
  // is refused, so older packages still load.
  const std::int32_t version = versionText ? Platform::StrToIntDef(*versionText, 0) : 3;
  if (checkVersion && version > FPackageVersion) {
    errorText = "Invalid Action Package Version: " + Platform::IntToStr(version);
    return false;
  }
  // Here and for the other optional parts, a missing element or attribute leaves the field as it
  // was.
  if (const auto description = TDefXml::TextChild(root, "description"))
    FDescription = *description;
  if (const auto vbScript = TDefXml::TextChild(root, "CommonVBScript"))
    SetCommonScript("VBScript", *vbScript);
  if (const auto jScript = TDefXml::TextChild(root, "CommonJScript"))
    SetCommonScript("JavaScript", *jScript);
  // Runs after the two single-language elements, so an entry for the same language in CommonScript
  // replaces their text.
  ReadCommonScripts(root);
  if (const auto moduleName = TDefXml::TextChild(root, "AssociatedMCX"))
    FAssociatedMCX = *moduleName;
  if (const auto author = TDefXml::Escaped(root, "author"))
    FAuthor = *author;
  if (const auto copyright = TDefXml::Escaped(root, "copyright"))
    FCopyright = *copyright;
  for (const TXmlNode& pageElement : root.SelectNodes("propertypages/propertypage")) {
    // Pages from a file are made as shared pages but held through the general page interface, so
    // the registered class must offer both.
    IZBUserPropPageWithScriptDefPtr page =
      InterfaceCast<IZBUserPropPageWithScriptDef>(TCoreIoC::Resolve<IZBUserSharedPropertyPage>());
    page->ReadFromXML(pageElement);
    FPropertyPages.Add(page);
  }
  for (const TXmlNode& actionElement : root.SelectNodes("action")) {
    auto action = std::make_shared<TZBUserActionDef>(fileName);
    try {
      action->ReadFromXML(actionElement);
    } catch (const std::exception& e) {
      // Adds the action's name to the error, since the message alone would not tell which action
      // failed; an action without a name shows as "".
      throw Exception("Action \"" + TDefXml::Escaped(actionElement, "name").value_or("") + "\": " + e.what());
    }
    // A disabled action is read before it is left out, so an error in it still ends the load.
    // Saving a package loaded this way writes it without those actions.
    if (includeDisabled || action->GetEnabled())
      FActions.Add(action);
  }
  for (const TXmlNode& setElement : root.SelectNodes("propertyset")) {
    auto propertySet = std::make_shared<TZBUserPropertySetDef>(fileName);
    propertySet->ReadFromXML(setElement);
    FPropertySets.Add(propertySet);
  }
  FOptions->ReadFromXML(TDefXml::Child(root, "options"));
  FLastLoaded = Platform::Now();
  return true;
}

// The file name is stored only after the whole document was read, which is why ReadDocument gets
// it as a parameter for the actions and property sets it makes.
bool TZBUserActionPackageDef::ReadLoaded(const TXmlDocumentPtr& document, const std::string& fileName,
                                         bool includeDisabled, bool checkVersion, std::string& errorText)
{
  if (!ReadDocument(document, fileName, includeDisabled, checkVersion, errorText))
    return false;
  FFileName = fileName;
  return true;
}

bool TZBUserActionPackageDef::LoadFromXMLFile(const std::string& fileName, std::string& errorText, bool includeDisabled,
                                              bool checkVersion)
{
  errorText.clear();
  if (!TPathUtils::FileExists(fileName)) {
    errorText = NotFoundText(fileName);
    return false;
  }
  // The size is checked before parsing, and the returned text serves directly as the error text.
  errorText = TooLargeText(fileName);
  if (!errorText.empty())
    return false;
  const TXmlDocumentPtr document = NewXMLDocument();
  if (!document->Load(fileName)) {
    errorText = ParseErrorText(document->ParseError());
    return false;
  }
  return ReadLoaded(document, fileName, includeDisabled, checkVersion, errorText);
}

bool TZBUserActionPackageDef::LoadFromFile(const std::string& fileName, std::string& errorText)
{
  errorText.clear();
  // Cleared before anything can fail, so after a failed load the package has no file name.
  // LoadFromXMLFile called directly keeps the earlier one.
  FFileName.clear();
  // The extension alone chooses the way, in any case: "A.PKGX" is decrypted, any other name is
  // read as plain XML without its disabled actions.
  if (Platform::Utf8LowerCase(Platform::ExtractFileExt(fileName)) != ".pkgx")
    return LoadFromXMLFile(fileName, errorText, false, true);
  if (!TPathUtils::FileExists(fileName)) {
    errorText = NotFoundText(fileName);
    return false;
  }
  errorText = TooLargeText(fileName);
  if (!errorText.empty())
    return false;
  if (!DecryptsToXml(fileName)) {
    errorText = NotAPackageText(fileName);
    return false;
  }
  Platform::TMemoryStream encrypted;
  encrypted.WriteBuffer(Platform::ReadFileBytes(fileName));
  encrypted.SetPosition(0);
  Platform::TMemoryStream plain;
  TCryptoUtils::DecryptStream(encrypted, plain, TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage));
  // Decryption has written to this stream, so it goes back to the start for the XML to be read
  // from its first byte.
  plain.SetPosition(0);
  const TXmlDocumentPtr document = NewXMLDocument();
  // Unlike for plain XML, a parse failure gives the general message without line and character.
  if (!XMLLoadFromStream(document, plain)) {
    errorText = NotAPackageText(fileName);
    return false;
  }
  return ReadLoaded(document, fileName, false, true, errorText);
}

bool TZBUserActionPackageDef::LoadFromStream(Platform::TStream& stream, const std::string& password,
                                             std::string& errorText)
{
  // With an empty name the loaded package has no file name, so GetIsEncrypted then answers true.
  return LoadFromNamedStream({}, stream, password, errorText);
}

bool TZBUserActionPackageDef::LoadFromNamedStream(const std::string& fileName, Platform::TStream& stream,
                                                  const std::string& password, std::string& errorText)
{
  errorText.clear();
  // The whole stream is read, wherever the caller left its position.
  stream.SetPosition(0);
  const TXmlDocumentPtr document = NewXMLDocument();
  if (!XMLLoadFromStream(document, stream)) {
    errorText = ParseErrorText(document->ParseError());
    return false;
  }
  // The content must read, and its password match, before the package takes it.
  auto scratch = std::make_shared<TZBUserActionPackageDef>();
  // A refusal or an exception from the content strikes the scratch package, so this one keeps what
  // it held.
  if (!scratch->ReadDocument(document, fileName, false, true, errorText))
    return false;
  const auto storedPassword = document->DocumentElement().GetAttribute("Password");
  // A document without the attribute needs no password, and one that was passed is then ignored.
  if (storedPassword && !TCryptoUtils::SameSecret(*storedPassword, password)) {
    errorText = "Incorrect password";
    return false;
  }
  // Reads the same document a second time, with the same settings that the scratch package has
  // just passed, now into this package.
  return ReadLoaded(document, fileName, false, true, errorText);
}

bool TZBUserActionPackageDef::GetIsEncrypted()
{
  // A package without a file name, such as a new one, counts as encrypted.
  return FFileName.empty() || Platform::Utf8LowerCase(Platform::ExtractFileExt(FFileName)) == ".pkgx";
}

} // namespace Kavlo
