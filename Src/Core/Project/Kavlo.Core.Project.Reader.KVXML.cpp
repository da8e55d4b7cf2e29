/*
 * Turns a KVXML document into a project: it checks the generation mark, edits the XML in memory,
 * reads the objects and rebuilds the start list. The edits come before ReadRootObject because they
 * rename or move stored properties; UpgradeTo8 comes after it because it works on action lists and
 * actions. A file with the current mark skips both. FReadCurrentGeneration steers these steps and
 * then decides what GetIsModified and GetProjectVersion return, so ask those after LoadFromStream.
 */
#include "Core/Project/Kavlo.Core.Project.Reader.KVXML.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.Utils.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <optional>
#include <string>

namespace Kavlo {

namespace {

using Platform::TXmlNodeType;

// Generations 1 to 3 stored a variable's scope as "VariableType".
void RenameVariableScopes(TXmlDocument& document)
{
  // Searches at any depth, so variables nested in other objects are covered. Only the two
  // attributes change; the stored value stays as it is.
  for (TXmlNode property : document.SelectNodes("//Property[@name='VariableType']")) {
    property.SetAttribute("name", "VariableScope");
    property.SetAttribute("type", "TZBVariableScope");
  }
}

// Generations 1 and 2 stored a global script as a property of the project;
// it becomes a global script object of the language.
void ConvertGlobalScript(TXmlDocument& document, const std::string& propertyName, const std::string& language)
{
  TXmlNode project = document.SelectSingleNode("/KVXML/Object[@Class='TZBProject']");
  TXmlNode property = document.SelectSingleNode("/KVXML/Object/Property[@name='" + propertyName + "']");
  if (!project || !property)
    return;
  TXmlNode first = property.FirstChild();
  // A property that is empty or starts with an element has no script to carry over: no object is
  // made, yet the property is still removed below.
  if (first && (first.NodeType() == TXmlNodeType::CDataSection || first.NodeType() == TXmlNodeType::Text)) {
    // A CDATA section holds the script in one node. Plain text is read from the property instead,
    // which takes in its whole text and not just the first node.
    const std::string script = first.NodeType() == TXmlNodeType::CDataSection ? first.NodeValue() : property.Text();
    TXmlNode object = project.AppendChild(document.CreateElement("Object"));
    object.SetAttribute("Class", "TZBProjectGlobalScript");
    TXmlNode text = object.AppendChild(document.CreateElement("Property"));
    text.SetAttribute("MultiValue", "1");
    text.SetAttribute("name", "Script");
    text.SetAttribute("type", "string");
    text.AppendChild(document.CreateCDATASection(script));
    TXmlNode scriptLanguage = object.AppendChild(document.CreateElement("Property"));
    scriptLanguage.SetAttribute("name", "ScriptLanguage");
    scriptLanguage.SetAttribute("type", "string");
    scriptLanguage.SetText(language);
  }
  property.ParentNode().RemoveChild(property);
}

// A new action of the class, appended under parent.
IZBActionPtr AddUpgradeAction(const std::string& className, const IZBActionPtr& parent, const IZBProjectPtr& project)
{
  const auto action = CreateAs<IZBAction>(TSerializationRegistry::FindClassByClassName(className));
  // Raises for an unregistered type, so that no start list is returned with a step missing.
  if (!action)
    throw Exception("The project of an older generation cannot be upgraded: the action type " + className +
                    " is not registered");
  // Siblings end up in the order of these calls, so UpgradeTo8 has to add the try, except and
  // end-block actions in that order.
  action->SetParent(parent);
  InterfaceCast<ISerializable>(action)->SetRootObject(InterfaceCast<ISerializable>(project));
  return action;
}

IZBActionPtr AddRunActionList(const IZBActionPtr& parent, const ITargetPtr& list, const IZBProjectPtr& project)
{
  const IZBActionPtr action = AddUpgradeAction("TRunActionListAction", parent, project);
  // The link is the list's target ID, so it does not depend on the list's name.
  SetPropAsString(*action, ClassMetaOf(*action)->FindProperty("ActionListID"), list->GetTargetID());
  return action;
}

} // namespace

bool TKVXMLProjectReader::GetIsModified()
{
  // Also true before the first load, as the flag starts out false.
  return !FReadCurrentGeneration;
}

TProjectFileVersion TKVXMLProjectReader::GetProjectVersion()
{
  return FReadCurrentGeneration ? cCurrentProjectFileVersion : FProjectVersion;
}

IZBProjectPtr TKVXMLProjectReader::LoadFromStream(Platform::TStream& stream)
{
  // Both ends of the range are allowed; any other version is refused before the stream is read.
  if (FProjectVersion < TProjectFileVersion::qv1 || FProjectVersion > TProjectFileVersion::qv4)
    throw Exception("Cannot load QV5 project using TKVXMLProjectReader");
  const auto reader = std::make_shared<TKVXMLReader>();
  if (!reader->LoadFromStream(stream))
    throw Exception("The project file does not parse: " + reader->GetErrorString());
  TXmlDocument& document = *reader->GetXMLDocument();
  const TXmlNode documentElement = document.DocumentElement();
  const std::optional<std::string> generation =
    documentElement ? documentElement.GetAttribute(KVXMLGenerationAttribute) : std::nullopt;
  // A missing mark is unequal to any text, so the file counts as older. A mark with other text
  // gives false here too and is refused by the next check.
  FReadCurrentGeneration = generation == KVXMLGenerationText(cCurrentProjectFileVersion);
  // Files of older generations carry no mark: any other mark is one this
  // engine does not know.
  if (generation && !FReadCurrentGeneration)
    throw Exception("The project file is marked " + std::string(KVXMLGenerationAttribute) + "=\"" + *generation +
                    "\", a generation this engine does not read (it reads " + std::string(KVXMLGenerationAttribute) +
                    "=\"" + KVXMLGenerationText(cCurrentProjectFileVersion) +
                    "\" and the unmarked files of older generations)");
  // For unmarked files, qv1 and qv2 get the renaming, the script conversion and UpgradeTo8, qv3
  // gets the renaming and UpgradeTo8, and qv4 gets UpgradeTo8 alone.
  if (!FReadCurrentGeneration && FProjectVersion != TProjectFileVersion::qv4)
    RenameVariableScopes(document);
  if (!FReadCurrentGeneration && FProjectVersion <= TProjectFileVersion::qv2) {
    ConvertGlobalScript(document, "GlobalJScript", "JavaScript");
    ConvertGlobalScript(document, "GlobalVBScript", "VBScript");
  }
  // The project is read into one without lists of its own: an old file's
  // lists are exactly the ones it holds, so no empty start list of a new
  // project turns into a stray "Default_".
  const auto project = CreateAs<IZBProject>(TSerializationRegistry::FindClassByClassName("TZBProject"));
  if (!project)
    throw Exception("The project class TZBProject is not registered");
  const ITargetCollectionPtr lists = project->GetActionLists();
  // Removes the first list until none is left. This must come before ReadRootObject, or the lists
  // just read would go too.
  while (lists->GetCount() > 0)
    lists->RemoveActionList(lists->GetListByIndex(0));
  // A root object that cannot be read gives a null project and no exception, so callers have to
  // test for it.
  if (!reader->ReadRootObject(InterfaceCast<ISerializable>(project), nullptr))
    return nullptr;
  return FReadCurrentGeneration ? project : UpgradeTo8(project);
}

IZBProjectPtr TKVXMLProjectReader::UpgradeTo8(const IZBProjectPtr& project)
{
  const ITargetCollectionPtr lists = project->GetActionLists();
  // Frees the name "Default", which either Main or the new start list takes below.
  if (const ITargetPtr oldDefault = lists->GetListByName("Default"))
    oldDefault->SetListName("Default_");
  const ITargetPtr main = lists->GetListByName("Main");
  if (!main)
    throw Exception("The project of an older generation has no action list \"Main\" to start from");
  main->SetIsMain(false);
  const ITargetPtr onFailure = lists->GetListByName("OnFailure");
  // The null test comes first, so GetRootAction is not called without a list. With nothing to run
  // on failure no try block is built: an empty OnFailure is removed and Main itself is renamed
  // "Default".
  if (!onFailure || !onFailure->GetRootAction()->GetHasChildActions()) {
    if (onFailure)
      lists->RemoveActionList(onFailure);
    main->SetListName("Default");
    return project;
  }
  const ITargetPtr start = TCoreIoC::Resolve<ITarget>();
  start->SetIsMain(true);
  start->SetListName("Default");
  lists->Insert(start, 0);
  const IZBActionPtr root = start->GetRootAction();
  // The finished list holds three siblings under root: a try action with a step that runs Main, an
  // except action with a step that runs OnFailure and a stop-build action, and the end of the
  // block.
  const IZBActionPtr tryAction = AddUpgradeAction("TZBTryAction", root, project);
  AddRunActionList(tryAction, main, project);
  const IZBActionPtr catchAction = AddUpgradeAction("TZBExceptAction", root, project);
  const IZBActionPtr runOnFailure = AddRunActionList(catchAction, onFailure, project);
  // OnFailure has actions but none that can be executed: its step stays in the tree, switched off.
  if (!onFailure->GetRootAction()->GetFirstExcutableChildAction())
    runOnFailure->SetEnabled(false);
  // Added after the OnFailure step and therefore second under the except action, whether or not
  // that step is enabled.
  AddUpgradeAction("TZBStopBuildAction", catchAction, project);
  AddUpgradeAction("TZBEndBlockAction", root, project);
  return project;
}

} // namespace Kavlo
