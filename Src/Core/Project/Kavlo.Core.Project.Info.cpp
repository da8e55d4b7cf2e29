/*
 * Keeps the user's side data of a project in memory and moves it to and from an XML file named
 * after the project. Values of actions and property sets live in named sections of name=value
 * lines, while persistent variables form a flat list in the order stored. Load fills these through
 * the same methods that callers use, then drops the modified flag those methods raise. When the
 * file does not exist, Load can import two older files instead. Save builds the whole document
 * first and then writes it under the file mutex. The file name has to be set before either, or
 * nothing is read or written.
 */
#include "Core/Project/Kavlo.Core.Project.Info.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.SideFile.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo {

using Platform::TStringList;
using Platform::TXmlNodeType;

namespace {

const char* const ProjectInfoLoadError = "Error loading project information file ";
const char* const ProjectInfoSaveError = "Error saving project info file";

// An empty name, a folder and a path that cannot be examined all count as no file; the error code
// keeps the check from throwing.
bool Exists(const std::string& fileName)
{
  std::error_code error;
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, error);
}

// The variables' values stored as text: password values encrypted.
template <class Store>
void StorePersistentValues(TCryptoAlgorithm algorithm, const IVariableNameSpacePtr& nameSpace, const Store& store)
{
  // Variables that are not persistent, or have no text form, are passed over. The store callback
  // decides where a value goes and sees a password only in its encrypted form.
  for (const IVariablePtr& variable : nameSpace->Variables()) {
    if (!variable->GetIsPersistent() || !variable->CanConvertToString())
      continue;
    // The current value, also of a password (its plain text form is its default).
    std::string value = variable->GetAsString(nullptr, false);
    if (variable->GetVariableType() == TVariableType::btPassword)
      value = TCryptoUtils::EncryptString(algorithm, value);
    store(variable->GetName(), value);
  }
}

// The first child of the node when it is a CDATA section.
bool CDataOf(const TXmlNode& node, std::string& data)
{
  // Only the first child is looked at. When it is not a CDATA section, or there is no child, the
  // result is false and data stays untouched.
  const TXmlNode first = node.FirstChild();
  if (!first || first.NodeType() != TXmlNodeType::CDataSection)
    return false;
  data = first.NodeValue();
  return true;
}

} // namespace

void TZBProjectInfo::SetProjectFilename(const std::string& AFilename)
{
  // An empty name stays empty and so switches Load and Save off; "app.x" gives "app.qvpInf".
  FProjectInfoFilename = AFilename.empty() ? std::string() : Platform::ChangeFileExt(AFilename, ".qvpInf");
}

void TZBProjectInfo::GetWatchesList(TStringList& AList) const
{
  AList.Clear();
  for (int index = 0; index < FWatches.Count(); ++index)
    AList.Add(FWatches.Strings(index));
}

void TZBProjectInfo::SetWatchesList(const TStringList& AList)
{
  FWatches.Clear();
  for (int index = 0; index < AList.Count(); ++index)
    FWatches.Add(AList.Strings(index));
  FModified = true;
}

void TZBProjectInfo::GetCollapsedNodeStates(TStringList& AList) const
{
  AList.SetCommaText(FCollapsedNodes);
}

void TZBProjectInfo::SetCollapsedNodeStates(const TStringList& AList)
{
  // The whole list is kept as one comma text, which is also the form in the file;
  // GetCollapsedNodeStates splits it again.
  FCollapsedNodes = AList.CommaText();
  FModified = true;
}

// Returns the first section with the name, or null. The sections are held by pointer, so the
// result stays valid while the vector grows, until that section is erased.
TZBProjectInfo::TSection* TZBProjectInfo::FindSection(TSections& sections, const std::string& name)
{
  const auto found =
    std::ranges::find_if(sections, [&](const auto& section) { return Platform::SameName(section->Name, name); });
  return found == sections.end() ? nullptr : found->get();
}

const TZBProjectInfo::TSection* TZBProjectInfo::FindSection(const TSections& sections, const std::string& name)
{
  // The cast selects the other overload, which only searches, so the constant list is not changed.
  return FindSection(const_cast<TSections&>(sections), name);
}

// Stores one value, creating its section on first use. The name "Width" with the value "80"
// becomes the line "Width=80"; storing "90" later replaces that line where it stands, so the order
// of the values does not change.
void TZBProjectInfo::PersistValue(TSections& sections, const std::string& section, const std::string& name,
                                  const std::string& value)
{
  TSection* target = FindSection(sections, section);
  if (!target)
    target = sections.emplace_back(std::make_unique<TSection>(TSection{section, TStringList()})).get();
  const std::string line = name + "=" + value;
  if (const int index = target->Values.IndexOfName(name); index >= 0)
    target->Values.SetString(index, line);
  else
    target->Values.Add(line);
  FModified = true;
}

void TZBProjectInfo::ClearSection(TSections& sections, const std::string& section)
{
  // The section goes together with its values. The flag goes up even when no section has the name.
  std::erase_if(sections, [&](const auto& item) { return Platform::SameName(item->Name, section); });
  FModified = true;
}

void TZBProjectInfo::ActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                        const std::string& AValue)
{
  PersistValue(FActionPersist, AActionID, AValueName, AValue);
}

std::string TZBProjectInfo::ActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) const
{
  const TSection* section = FindSection(FActionPersist, AActionID);
  // An unknown section gives an empty string, just as a stored empty value does.
  return section ? section->Values.Values(AValueName) : std::string();
}

void TZBProjectInfo::ActionClearPersistValues(const std::string& AActionID)
{
  ClearSection(FActionPersist, AActionID);
}

void TZBProjectInfo::PropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                             const std::string& AValue)
{
  PersistValue(FPropertySets, APropSetName, AValueName, AValue);
}

std::string TZBProjectInfo::PropertySetRetrieveValue(const std::string& APropSetName,
                                                     const std::string& AValueName) const
{
  const TSection* section = FindSection(FPropertySets, APropSetName);
  return section ? section->Values.Values(AValueName) : std::string();
}

void TZBProjectInfo::PropertySetClearValues(const std::string& APropSetName)
{
  ClearSection(FPropertySets, APropSetName);
}

bool TZBProjectInfo::PropertySetSectionExists(const std::string& APropSetName) const
{
  // Tells a property set with nothing stored from one whose value is empty, which
  // PropertySetRetrieveValue cannot do.
  return FindSection(FPropertySets, APropSetName) != nullptr;
}

void TZBProjectInfo::PropertySetGetNames(const std::string& APropSetName, TStringList& ANamesSL) const
{
  // Emptied before the search, so an unknown property set gives an empty list and not the caller's
  // old content.
  ANamesSL.Clear();
  if (const TSection* section = FindSection(FPropertySets, APropSetName))
    for (int index = 0; index < section->Values.Count(); ++index)
      ANamesSL.Add(section->Values.Names(index));
}

bool TZBProjectInfo::PersistentVariableExists(const std::string& name) const
{
  return std::ranges::any_of(FPersistentVariables,
                             [&](const auto& entry) { return Platform::SameName(entry.first, name); });
}

std::string TZBProjectInfo::GetPersistentVariableValue(const std::string& name) const
{
  for (const auto& [key, value] : FPersistentVariables)
    if (Platform::SameName(key, name))
      return value;
  // A missing variable looks like one with an empty value, so LoadPersistentVariables asks
  // PersistentVariableExists first.
  return {};
}

void TZBProjectInfo::SetPersistentVariableValue(const std::string& name, const std::string& value)
{
  // Storing the value already stored changes nothing to save.
  for (auto& [key, stored] : FPersistentVariables)
    if (Platform::SameName(key, name)) {
      // The or keeps a flag that an earlier change has raised. With "5" stored, setting "5" leaves
      // the flag alone and setting "6" raises it. The comparison has to come before the assignment
      // below.
      FModified = FModified || stored != value;
      stored = value;
      return;
    }
  FModified = true;
  FPersistentVariables.emplace_back(name, value);
}

void TZBProjectInfo::ClearPersistentVariables()
{
  FPersistentVariables.clear();
}

void TZBProjectInfo::SavePersistentVariables(TCryptoAlgorithm cryptoAlgorithm,
                                             const IVariableNameSpacePtr& variableNameSpace)
{
  // Emptying the list first drops variables that the namespace no longer has;
  // UpdatePersistentVariables alone would keep them. Each variable then counts as new, so the flag
  // goes up even when the values are the same as before.
  ClearPersistentVariables();
  UpdatePersistentVariables(cryptoAlgorithm, variableNameSpace);
}

void TZBProjectInfo::UpdatePersistentVariables(TCryptoAlgorithm cryptoAlgorithm,
                                               const IVariableNameSpacePtr& variableNameSpace)
{
  StorePersistentValues(cryptoAlgorithm, variableNameSpace, [this](const std::string& name, const std::string& value) {
    SetPersistentVariableValue(name, value);
  });
}

void TZBProjectInfo::LoadPersistentVariables(TCryptoAlgorithm cryptoAlgorithm,
                                             const IVariableNameSpacePtr& variableNameSpace)
{
  for (const IVariablePtr& variable : variableNameSpace->Variables()) {
    // Only project variables that are persistent, are no proxy and have a stored value are set;
    // the others keep the value they have.
    if (variable->GetVariableScope() != TVariableScope::vtProject || !variable->GetIsPersistent() ||
        variable->GetIsProxy() || !PersistentVariableExists(variable->GetName()))
      continue;
    std::string value = GetPersistentVariableValue(variable->GetName());
    // Reverses the encryption done when storing, so the algorithm has to be the one the value was
    // stored under.
    if (variable->GetVariableType() == TVariableType::btPassword)
      value = TCryptoUtils::DecryptString(cryptoAlgorithm, value);
    variable->SetAsVariant(Platform::Variant(value));
  }
}

void TZBProjectInfo::ApplyProjectProperties(const std::string& AProjectAuthor, const std::string& AProjectNotes,
                                            Platform::TDateTime ALastBuildStart, Platform::TDateTime ALastBuildRun,
                                            bool ALastBuildState, const std::string& /*ALastBuildID*/)
{
  FProjectAuthor = AProjectAuthor;
  FProjectNotes = AProjectNotes;
  FLastBuildStart = ALastBuildStart;
  FLastBuildRun = ALastBuildRun;
  FLastBuildState = ALastBuildState;
  FModified = true;
}

void TZBProjectInfo::Load(bool AttemptToUpgrade)
{
  // Without a file the data in memory is left as it is, apart from what the import adds.
  if (!Exists(FProjectInfoFilename)) {
    if (AttemptToUpgrade && !FProjectInfoFilename.empty())
      ImportOlderFiles();
    return;
  }
  const TXmlDocumentPtr document = TSideFile::Load(FLock, FProjectInfoFilename, ProjectInfoLoadError);
  const TXmlNode root = document->AsNode();

  // The watches are replaced as a whole, whereas the action, property set and variable values
  // below are merged in by name.
  FWatches.Clear();
  // An element without content has no child node and adds no watch.
  for (const TXmlNode& watch : root.SelectNodes("project/watches/watch"))
    if (const TXmlNode first = watch.FirstChild())
      FWatches.Add(first.NodeValue());
  FCollapsedNodes = TSideFile::TextOf(root, "project/collapsedNodes");

  for (const TXmlNode& action : root.SelectNodes("project/actions/action")) {
    const std::string id = action.GetAttribute("id").value_or("");
    // The element's name is the value's name and its text the value, the form in which Save writes
    // them.
    for (const TXmlNode& value : action.ChildNodes())
      ActionPersistValue(id, value.NodeName(), value.Text());
  }
  for (const TXmlNode& set : root.SelectNodes("project/propertysets/propertyset")) {
    const std::string name = set.GetAttribute("name").value_or("");
    for (const TXmlNode& value : set.ChildNodes())
      PropertySetPersistValue(name, value.NodeName(), value.Text());
  }
  // A variable whose content does not begin with a CDATA section is skipped. The text inside is
  // escaped as well, so it is unescaped before it is stored.
  if (const TXmlNode variables = root.SelectSingleNode("project/variables"))
    for (const TXmlNode& variable : variables.ChildNodes())
      if (std::string data; CDataOf(variable, data))
        SetPersistentVariableValue(variable.NodeName(), UnEscapeForXML(data));

  FProjectAuthor = TSideFile::TextOf(root, "project/properties/Author");
  if (const TXmlNode notes = root.SelectSingleNode("project/properties/Notes"))
    if (std::string data; CDataOf(notes, data))
      FProjectNotes = UnEscapeForXML(data);
  // A missing or unreadable time becomes 0. The build state below falls back to true instead,
  // although a new object starts with false.
  if (!Platform::TryStrToTime(TSideFile::TextOf(root, "project/properties/LastBuildRun"), FLastBuildRun))
    FLastBuildRun = 0;
  if (!Platform::TryStrToDateTime(TSideFile::TextOf(root, "project/properties/LastBuildStart"), FLastBuildStart))
    FLastBuildStart = 0;
  if (!Platform::TryStrToBool(TSideFile::TextOf(root, "project/properties/LastBuildState"), FLastBuildState))
    FLastBuildState = true;
  // Has to come last, as the persist methods called above raise the flag.
  FModified = false;
}

// Fills the sections and variables from the two older files beside the info file: for "app.qvpInf"
// these are "app.zbv" with the variables and "app.zbd" with the values. Each is optional. The flag
// raised by storing is not dropped here, so imported data counts as not yet saved.
void TZBProjectInfo::ImportOlderFiles()
{
  const std::string variablesFile = Platform::ChangeFileExt(FProjectInfoFilename, ".zbv");
  if (Exists(variablesFile)) {
    const TXmlDocumentPtr document = NewXMLDocument();
    // A document that does not load gives no variables, but the values file below still gets its
    // turn.
    if (document->Load(variablesFile))
      if (const TXmlNode first = document->AsNode().FirstChild())
        for (const TXmlNode& variable : first.ChildNodes())
          if (std::string data; CDataOf(variable, data))
            SetPersistentVariableValue(variable.NodeName(), UnEscapeForXML(data));
  }
  const std::string valuesFile = Platform::ChangeFileExt(FProjectInfoFilename, ".zbd");
  if (!Exists(valuesFile))
    return;
  // Values stored before an exception stay; only the rest of the file is lost.
  try {
    TMemIniFile ini(valuesFile);
    TStringList sections;
    ini.ReadSections(sections);
    for (int index = 0; index < sections.Count(); ++index) {
      const std::string& section = sections.Strings(index);
      TStringList values;
      ini.ReadSectionValues(section, values);
      // Both kinds share one file, and the opening brace tells them apart: a section "{A}" holds
      // the values of an action, a section "Paths" those of a property set.
      TSections& target = section.starts_with("{") ? FActionPersist : FPropertySets;
      for (int line = 0; line < values.Count(); ++line)
        PersistValue(target, section, values.Names(line), values.ValueFromIndex(line));
    }
  } catch (const Exception&) {
    // An unreadable old file only means nothing is imported from it.
  }
}

void TZBProjectInfo::Save()
{
  if (FProjectInfoFilename.empty())
    return;
  // The file holds a value under an element of its name: a name that
  // cannot be one is left out, the rest saved, and the save fails naming it.
  std::string leftOut;
  // Besides testing the name, this collects one message for each refused value, parted by CR LF,
  // for the error raised at the end.
  const auto validName = [&leftOut](const std::string& name, const std::string& what) {
    if (TSideFile::IsValidElementName(name))
      return true;
    leftOut += (leftOut.empty() ? "" : "\r\n") + what + " \"" + name +
      "\" was not saved: its name cannot be an XML element name";
    return false;
  };
  const TXmlDocumentPtr document = TSideFile::NewDocument();
  const TXmlNode root = document->DocumentElement();

  const TXmlNode watches = TSideFile::AddElement(root, "watches");
  for (int index = 0; index < FWatches.Count(); ++index)
    TSideFile::AddElement(watches, "watch", FWatches.Strings(index));
  TSideFile::AddElement(root, "collapsedNodes", FCollapsedNodes);

  // Writes one group of sections. With the key "id", a section "{A}" holding the line "Width=80"
  // becomes an action element whose id is "{A}", with a child Width that has the text 80. A
  // section without values is written too, but Load creates sections only from values and so does
  // not bring it back.
  const auto addSections = [&](const char* container, const char* element, const char* key, const TSections& sections) {
    const TXmlNode parent = TSideFile::AddElement(root, container);
    for (const auto& section : sections) {
      TXmlNode node = TSideFile::AddElement(parent, element);
      node.SetAttribute(key, section->Name);
      for (int index = 0; index < section->Values.Count(); ++index)
        if (const std::string name = section->Values.Names(index); validName(name, "Value"))
          TSideFile::AddElement(node, name, section->Values.ValueFromIndex(index));
    }
  };
  addSections("actions", "action", "id", FActionPersist);
  addSections("propertysets", "propertyset", "name", FPropertySets);

  const TXmlNode variables = TSideFile::AddElement(root, "variables");
  // The value is escaped and then wrapped in a CDATA section. Load needs both: it passes over a
  // variable without the section and unescapes what it finds inside.
  for (const auto& [name, value] : FPersistentVariables)
    if (validName(name, "Persistent variable"))
      TSideFile::AddElement(variables, name).AppendChild(document->CreateCDATASection(EscapeForXML(value, true)));

  const TXmlNode properties = TSideFile::AddElement(root, "properties");
  TSideFile::AddElement(properties, "Author", FProjectAuthor);
  // Stored in the same way as a variable's value, since Load takes the notes only from a CDATA
  // section.
  TSideFile::AddElement(properties, "Notes").AppendChild(document->CreateCDATASection(EscapeForXML(FProjectNotes)));
  // Only the time of day is written, to the second; any date part of the value is not kept.
  TSideFile::AddElement(properties, "LastBuildRun", Platform::FormatDateTime("hh:nn:ss", FLastBuildRun));
  TSideFile::AddElement(properties, "LastBuildStart", Platform::DateTimeToStr(FLastBuildStart));
  TSideFile::AddElement(properties, "LastBuildState", Platform::BoolToStr(FLastBuildState, true));

  // The file is written before the refused names are reported, so a caller that gets that error
  // already has a file with all the other values, and the flag is down. When the write itself
  // throws, the flag stays as it was.
  TSideFile::Save(FLock, document, FProjectInfoFilename, ProjectInfoSaveError);
  FModified = false;
  if (!leftOut.empty())
    TSideFile::RaiseSaveError(ProjectInfoSaveError, FProjectInfoFilename, leftOut);
}

} // namespace Kavlo
