// The conversion of a generation-1 project document to today's KVXML.

#include "Core/Application/Kavlo.Core.Application.h"

#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringBuilder.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <array>
#include <utility>

namespace Kavlo {

namespace {

using Platform::TXmlNode;

// A "Property" element with its attributes in the order given and its text.
TXmlNode AddProperty(Platform::TXmlDocument& document, TXmlNode parent, const std::string& name,
                     const std::string& type, const std::string& text, bool multiValue = true)
{
  TXmlNode property = document.CreateElement("Property");
  // With multiValue false the attribute is left out altogether, not written with another value.
  if (multiValue)
    property.SetAttribute("MultiValue", "0");
  property.SetAttribute("name", name);
  property.SetAttribute("type", type);
  if (!text.empty())
    property.SetText(text);
  return parent.AppendChild(property);
}

// Returns the appended element so that callers can hang properties and child objects on it. The id
// is written as given; keeping ids distinct is up to the caller.
TXmlNode AddObject(Platform::TXmlDocument& document, TXmlNode parent, const std::string& className,
                   const std::string& id)
{
  TXmlNode object = document.CreateElement("Object");
  object.SetAttribute("Class", className);
  object.SetAttribute("XMLID", id);
  return parent.AppendChild(object);
}

// Builds one action list. IsFailure and IsMain are opposites, both taken from the failure flag,
// and ListID gets a GUID of its own, apart from the XMLID passed in. The action is moved rather
// than copied, since appending a DOM node that already has a parent takes it away from there.
TXmlNode AddList(Platform::TXmlDocument& document, TXmlNode collection, const std::string& id, bool failure,
                 const std::string& name, const TXmlNode& action)
{
  TXmlNode list = AddObject(document, collection, "TTarget", id);
  AddProperty(document, list, "IsFailure", "Boolean", failure ? "True" : "False", false);
  AddProperty(document, list, "IsMain", "Boolean", failure ? "False" : "True", false);
  AddProperty(document, list, "ListID", "String", TSystemUtils::NewGUIDString());
  AddProperty(document, list, "Name", "String", name);
  list.AppendChild(action);
  return list;
}

} // namespace

// Works in two stages: replacements on the raw text bring names up to date, then a new tree is
// built around the old actions and variables. Text without the namespace raises an exception,
// while text that does not parse gives an empty string, so a caller has to handle both.
std::string TZBApplication::ConvertZB1Project(const std::string& text)
{
  const std::string declaration = std::string(" xmlns:kavlo=\"") + ZB1ProjectNamespace + "\"";
  if (text.find(declaration.substr(1)) == std::string::npos)
    throw Exception("Not a zarnbuild 1 project file");
  // Applied from top to bottom, each to the result of the one before, so the order matters. The
  // longer kavlo: names go before the bare prefix. TKVDotNetBuildAction is parked as TZBXX
  // because, ignoring case, it contains TBuildAction and would otherwise end up as
  // TKVDotNeTZBAction. SetLogTitle goes before SetRunTitle, whose result would otherwise be
  // prefixed twice, as Action.Action.SetLogTitle.
  static const std::array<std::pair<const char*, const char*>, 16> replacements{{
    {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>"},
    {nullptr, ""},
    {"\"TExportFormat\">XML<", "\"TExportFormat\">efXML<"},
    {"\"TExportFormat\">HTML<", "\"TExportFormat\">efHTML<"},
    {"\"TExportFormat\">Text<", "\"TExportFormat\">efText<"},
    {"kavlo:PropertyType", "type"},
    {"kavlo:PropertyName", "name"},
    {"kavlo:", ""},
    {"TKVDotNetBuildAction", "TZBXX"},
    {"TBuildAction", "TZBAction"},
    {"TZBXX", "TKVDotNetBuildAction"},
    {"ExpandExpression", "Action.ExpandExpression"},
    {"SetLogTitle", "Action.SetLogTitle"},
    {"SetRunTitle", "Action.SetLogTitle"},
    {"ExportLogFile", "'- ExportLogFile not available in ZB2"},
    {"ExportLogRunFile", "'- ExportLogRunFile not available in ZB2"},
  }};
  TKavloStringBuilder builder(text);
  // The null entry stands for the namespace declaration, which is built at run time and so cannot
  // be in the static table.
  for (const auto& [find, replace] : replacements)
    builder.ReplaceNoCase(find ? std::string_view(find) : std::string_view(declaration), replace);

  const Platform::TXmlDocumentPtr document = Platform::TXmlDocument::Create();
  if (!document->LoadXML(builder.ToString()))
    return {};
  // Done before the check for actions, so that a document returned early has fresh ids too.
  for (TXmlNode object : document->AsNode().SelectNodes("//Object"))
    object.SetAttribute("XMLID", TSystemUtils::NewGUIDString());
  // Matches the new class name, which the replacements have already put in place of TBuildAction.
  // The first match becomes the main list and the second, if there is one, the failure list.
  const std::vector<TXmlNode> actions = document->AsNode().SelectNodes("//KVXML/Object[@Class=\"TZBAction\"]");
  if (actions.empty())
    return document->Xml();
  const std::vector<TXmlNode> variables = document->AsNode().SelectNodes("//KVXML/projectvariable");

  // The new tree is built in the same document, which lets the actions move.
  TXmlNode root = document->CreateElement("KVXML");
  TXmlNode project = AddObject(*document, root, "TZBProject", TSystemUtils::NewGUIDString());
  AddProperty(*document, project, "Name", "String", "Imported ZB1 Project");
  AddProperty(*document, project, "ProjectID", "String", "");
  TXmlNode collection = AddObject(*document, project, "TTargetCollection", TSystemUtils::NewGUIDString());
  AddList(*document, collection, TSystemUtils::NewGUIDString(), false, "Main", actions[0]);
  if (actions.size() > 1)
    AddList(*document, collection, "999996", true, "OnFailure", actions[1]);
  TXmlNode variableList = AddObject(*document, project, "TZBVariablesCollection", TSystemUtils::NewGUIDString());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const TXmlNode& old = variables[i];
    // Ids count down from 999994, so the second variable gets 999993; this keeps them clear of the
    // failure list's 999996.
    TXmlNode variable =
      AddObject(*document, variableList, "TZBVariable", std::to_string(999994 - static_cast<long>(i)));
    AddProperty(*document, variable, "DefaultValue", "String", old.GetAttribute("defaultvalue").value_or(""));
    AddProperty(*document, variable, "IsMacro", "Boolean", "False", false);
    // Only the exact text "0" gives False; a missing attribute or any other value gives True.
    AddProperty(*document, variable, "MakeEnv", "Boolean",
                old.GetAttribute("makeenv").value_or("") == "0" ? "False" : "True", false);
    AddProperty(*document, variable, "Name", "String", old.GetAttribute("name").value_or(""));
    AddProperty(*document, variable, "VariableType", "TVariableScope", "vtProject");
  }
  // From here the old root is out of the document, and whatever was not moved or copied into the
  // new tree goes with it. The old variables therefore have to be read before this.
  document->SetDocumentElement(root);
  document->SetXmlDeclaration("1.0", "ISO-8859-1");
  return document->Xml();
}

} // namespace Kavlo
