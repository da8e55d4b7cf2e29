/*
 * Holds a property page as its controls XML, its control events and three scripts, and moves them
 * to and from a "propertypage" element. The base class does the reading, writing and validation;
 * derived pages add a script language of their own through WriteAttributes and their overrides.
 * The scripts are created with the page, and loading replaces their code, not the script objects.
 * The controls are kept as text that must parse with "controls" as its root, a rule that the
 * setter and the reader keep and that writing depends on.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageDef.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

namespace {

// The name given here is also the key by which ReadFromXML finds the script's code, so changing it
// would lose the code of saved pages.
IZBUserScriptDefPtr NewPageScript(const std::string& name, TZBScriptType scriptType,
                                  const std::vector<std::string>& params)
{
  IZBUserScriptDefPtr script = TCoreIoC::Resolve<IZBUserScriptDef>();
  script->SetName(name);
  script->SetScriptType(scriptType);
  for (const std::string& param : params)
    script->GetParams()->AddParam(param, TZBEventParamType::ptIn);
  return script;
}

// The document element of the text, when it is "controls".
TXmlNode ParseControls(const std::string& text, const TXmlDocumentPtr& document)
{
  // Malformed text and a wrong root element both give an empty node. The caller supplies the
  // document, so it can keep it alive while using the node.
  const TXmlNode root = document->LoadXML(text) ? document->DocumentElement() : TXmlNode();
  return root && root.NodeName() == "controls" ? root : TXmlNode();
}

// The element as text that reads back on its own, declaring the namespaces
// it takes from its ancestors.
std::string StandaloneXml(const TXmlNode& element)
{
  const TXmlDocumentPtr document = NewXMLDocument();
  document->SetDocumentElement(document->ImportNode(element));
  return document->DocumentElement().Xml();
}

} // namespace

TZBUserActionPropertyPageDef::TZBUserActionPropertyPageDef()
  : TZBUserActionPropertyPageDef({"Action", "Page", "Properties"})
{}

// Validate is a function, as it has a result to give, while the other two are procedures. The page
// has no setters for the scripts, so the loops below use them without a null check.
TZBUserActionPropertyPageDef::TZBUserActionPropertyPageDef(const std::vector<std::string>& scriptParams)
  : FReadDataScript(NewPageScript("ReadData", TZBScriptType::stProcedure, scriptParams)),
    FWriteDataScript(NewPageScript("WriteData", TZBScriptType::stProcedure, scriptParams)),
    FValidateScript(NewPageScript("Validate", TZBScriptType::stFunction, scriptParams))
{}

void TZBUserActionPropertyPageDef::WriteToXML(const TXmlDocumentPtr& document, const Platform::TXmlNode& parent)
{
  TXmlNode element = TDefXml::AddElement(document, parent, "propertypage");
  TDefXml::SetEscaped(element, "name", FName);
  // Virtual call: a page with its own language adds the attribute here, before any child element
  // is written.
  WriteAttributes(element);
  const TXmlDocumentPtr controlsDocument = NewXMLDocument();
  // The controls are parsed into a document of their own, so the node must be imported before it
  // can be appended to this one. The result is not checked for empty because FControlsXMLSource is
  // kept parseable.
  element.AppendChild(document->ImportNode(ParseControls(FControlsXMLSource, controlsDocument)));
  if (!FControlEvents.Empty()) {
    const TXmlNode controlEvents = TDefXml::AddElement(document, element, "controlevents");
    for (const IZBUserActionControlEventDefPtr& controlEvent : FControlEvents)
      controlEvent->WriteToXML(document, controlEvents);
  }
  const TXmlNode scripts = TDefXml::AddElement(document, element, "scripts");
  for (const IZBUserScriptDefPtr& script : {FReadDataScript, FWriteDataScript, FValidateScript})
    script->WriteToXML(document, scripts);
}

std::string TZBUserActionPropertyPageDef::GetXML()
{
  return GetXMLDocument()->Xml();
}

void TZBUserActionPropertyPageDef::ReadFromXML(const Platform::TXmlNode& element)
{
  if (const auto name = TDefXml::Escaped(element, "name"))
    FName = *name;
  if (const TXmlNode controls = TDefXml::Child(element, "controls"))
    FControlsXMLSource = StandaloneXml(controls);
  const std::vector<TXmlNode> controlEvents = element.SelectNodes("controlevents/controlevent");
  // Events in the element replace the page's own; an element without any leaves the existing
  // events in place.
  if (!controlEvents.empty()) {
    FControlEvents.Clear();
    for (const TXmlNode& controlEventElement : controlEvents) {
      IZBUserActionControlEventDefPtr controlEvent = TCoreIoC::Resolve<IZBUserActionControlEventDef>();
      controlEvent->ReadFromXML(controlEventElement);
      FControlEvents.Add(controlEvent);
    }
  }
  // Each script is looked up by name, for example scripts/script[@name = 'ReadData']. Unlike
  // controls and events, a script missing from the element has its code cleared.
  for (const IZBUserScriptDefPtr& script : {FReadDataScript, FWriteDataScript, FValidateScript}) {
    const TXmlNode scriptElement = element.SelectSingleNode("scripts/script[@name = '" + script->GetName() + "']");
    script->SetScript(scriptElement ? TDefXml::TextChild(scriptElement, "scriptcode").value_or("") : "");
  }
}

// The page is written without a parent, which gives GetControlsNode the layout it expects: the
// page as document element with "controls" directly below it.
TXmlDocumentPtr TZBUserActionPropertyPageDef::GetXMLDocument()
{
  const TXmlDocumentPtr document = GetEmptyXMLDoc();
  WriteToXML(document, {});
  return document;
}

void TZBUserActionPropertyPageDef::Validate(Platform::TStringList& messages, const std::string& language)
{
  // Trimmed first, so a name of blanks alone also counts as blank.
  if (Platform::Trim(FName).empty())
    messages.Add("Property Page name is blank");
  for (const IZBUserScriptDefPtr& script : {FReadDataScript, FWriteDataScript, FValidateScript})
    script->Validate(messages, language);
  for (const IZBUserActionControlEventDefPtr& controlEvent : FControlEvents)
    controlEvent->Validate(messages, language);
}

IZBUserActionControlEventDefPtr TZBUserActionPropertyPageDef::AddControlEvent(const std::string& controlName,
                                                                              const std::string& eventName,
                                                                              const std::string& params)
{
  IZBUserActionControlEventDefPtr controlEvent = TCoreIoC::Resolve<IZBUserActionControlEventDef>();
  controlEvent->SetControlName(controlName);
  controlEvent->SetName(eventName);
  controlEvent->GetParameters().SetCommaText(params);
  FControlEvents.Add(controlEvent);
  return controlEvent;
}

void TZBUserActionPropertyPageDef::RemoveControlEvent(const IZBUserActionControlEventDefPtr& controlEvent)
{
  FControlEvents.Remove(controlEvent);
}

// Goes by event name alone; the control is not considered, so events of the same name on two
// controls are not told apart here.
IZBUserActionControlEventDefPtr TZBUserActionPropertyPageDef::FindControlEvent(const std::string& eventName)
{
  return FControlEvents.Find(eventName);
}

// Each entry is an old=new pair, applied in list order to the result of the pairs before it. With
// "Edit1=Edit2" followed by "Edit2=Edit3", an event of Edit1 ends up on Edit3. The controls XML
// and the script code are not changed.
void TZBUserActionPropertyPageDef::RenameControls(const Platform::TStringList& renames)
{
  for (int index = 0; index < renames.Count(); ++index) {
    const std::string oldName = renames.Names(index);
    const std::string newName = renames.ValueFromIndex(index);
    for (const IZBUserActionControlEventDefPtr& controlEvent : FControlEvents)
      if (controlEvent->GetControlName() == oldName)
        controlEvent->SetControlName(newName);
  }
}

Platform::TXmlNode TZBUserActionPropertyPageDef::GetControlsNode(const TXmlDocumentPtr& document)
{
  const TXmlNode root = document ? document->DocumentElement() : TXmlNode();
  return root ? TDefXml::Child(root, "controls") : TXmlNode();
}

void TZBUserActionPropertyPageDef::SetControlsXMLSource(const std::string& value)
{
  // Checked before the assignment, so a refused text leaves the previous controls in place.
  if (!ParseControls(value, NewXMLDocument()))
    throw Platform::EArgumentException("The controls of property page " + FName +
                                       " must be well-formed XML whose root element is \"controls\"");
  FControlsXMLSource = value;
}

TZBUserActionPropertyPageWithScriptDef::TZBUserActionPropertyPageWithScriptDef()
  : TZBUserActionPropertyPageWithScriptDef({"Page", "Properties"})
{}

TZBUserActionPropertyPageWithScriptDef::TZBUserActionPropertyPageWithScriptDef(
  const std::vector<std::string>& scriptParams)
  : TZBUserActionPropertyPageDef(scriptParams)
{}

void TZBUserActionPropertyPageWithScriptDef::WriteAttributes(Platform::TXmlNode& element)
{
  element.SetAttribute("language", FScriptLanguage);
}

// An element without "language" keeps the current language, which is JavaScript on a new page.
void TZBUserActionPropertyPageWithScriptDef::ReadFromXML(const Platform::TXmlNode& element)
{
  TZBUserActionPropertyPageDef::ReadFromXML(element);
  if (const auto language = element.GetAttribute("language"))
    FScriptLanguage = *language;
}

// The language passed in is ignored, so a caller that validates pages through the base interface
// still gets this page's own language.
void TZBUserActionPropertyPageWithScriptDef::Validate(Platform::TStringList& messages, const std::string&)
{
  TZBUserActionPropertyPageDef::Validate(messages, FScriptLanguage);
}

void TZBUserActionPropertyPageWithScriptDef::ValidateWithOwnLanguage(Platform::TStringList& messages)
{
  Validate(messages, FScriptLanguage);
}

// Here the action comes last, whereas an action's own page takes it first; code that passes
// arguments by position must follow the order of the page type.
TZBUserSharedPropertyPage::TZBUserSharedPropertyPage()
  : TZBUserActionPropertyPageWithScriptDef({"Page", "Properties", "Action"})
{}

} // namespace Kavlo
