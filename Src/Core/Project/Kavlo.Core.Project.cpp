/*
 * Keeps a project in memory and ties its action lists, variables, project objects and global
 * scripts into one tree that can be saved, read back and validated. New makes the object, then
 * Initialize resolves its parts and ends with a reset, so the other methods use those parts
 * without null checks. GetChildren hands out the tree's children and AddChildObject takes them
 * back in, with the registered properties beside them. The edit password is held encrypted under
 * the current algorithm. FMonitor guards the global scripts alone. Calls about project info go on
 * to FProjectInfo, whose changes count towards GetModified.
 */
#include "Core/Project/Kavlo.Core.Project.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"
#include "Core/Project/Kavlo.Core.Project.Info.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace Kavlo {

using Platform::TStringList;

namespace {

bool IsBlank(const std::string& text)
{
  // Empty text counts as blank, since all_of is true for an empty range. The cast matters where
  // char is signed: a UTF-8 byte such as 0xC3 would be -61 there and pass as a control character.
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Visits the tree below object, each object before its children.
void VisitTree(ISerializable& object, const std::function<void(const ISerializablePtr&)>& visit)
{
  object.GetChildren([&](const ISerializablePtr& child) {
    visit(child);
    VisitTree(*child, visit);
  });
}

} // namespace

// TZBProjectGlobalScript

const TClassMeta& TZBProjectGlobalScript::ClassMeta()
{
  // A static local is set up once, on the first call, even when several threads arrive together,
  // so the class registers a single time.
  static const TClassMeta& meta =
    TClassBuilder<TZBProjectGlobalScript>("TZBProjectGlobalScript", &TSerializableObject::ClassMeta())
      .SerializeAs("project.globalscript")
      .Property("Script", &TZBProjectGlobalScript::GetScript, &TZBProjectGlobalScript::SetScript)
      .TypeName(ScriptPropertyTypeName)
      .Property("ScriptLanguage", &TZBProjectGlobalScript::GetScriptLanguage,
                &TZBProjectGlobalScript::SetScriptLanguage)
      .Register();
  return meta;
}

std::string TZBProjectGlobalScript::GetScriptLanguage()
{
  return FScriptLanguage;
}

std::string TZBProjectGlobalScript::GetScript()
{
  return FScript;
}

void TZBProjectGlobalScript::SetScriptLanguage(const std::string& value)
{
  FScriptLanguage = value;
}

void TZBProjectGlobalScript::SetScript(const std::string& value)
{
  FScript = value;
}

// TZBProject

TZBProject::TZBProject()
  : FProjectInfo(std::make_unique<TZBProjectInfo>()), FCryptoAlgorithm(TCryptoAlgorithm::Blowfish)
{}

std::shared_ptr<TZBProject> TZBProject::New()
{
  // Made as the class itself, so its metadata and serialize name are found.
  std::shared_ptr<TZBProject> project(new TZBProject());
  // Initialize passes the project's own interface to its parts, so it has to wait until a shared
  // pointer owns the object; the constructor would be too early.
  project->Initialize();
  return project;
}

void TZBProject::Initialize()
{
  const IZBProjectPtr self = AsInterface<IZBProject>();
  FActionLists = TCoreIoC::Resolve<ITargetCollection>();
  FActionLists->SetProject(self);
  FVariables = TCoreIoC::Resolve<IVariableNameSpace>();
  FVariables->SetName("Project");
  FVariables->SetNameSpaceScope(TVariableScope::vtProject);
  FVariables->SetProject(self);
  FProjectID = GetObjectID();
  // One list is shared by the object, file set and property set services and by FProjObjList, so
  // an object added through one of them is seen by the others.
  const auto list = std::make_shared<TZBProjectObjectList>();
  FProjObjList = list;
  FProjectObjectService = std::make_shared<TZBProjectObjectServiceImpl>(list, nullptr);
  const auto fileSets = std::make_shared<TZBFileSetServiceImpl>(list, nullptr, FProjectObjectService);
  FFileSetService = fileSets;
  FFileSetAPI = std::make_shared<TZBFileSetAPIImpl>(fileSets);
  FPropertySetService = std::make_shared<TZBPropertySetServiceImpl>(list, nullptr);
  // ResetToNew uses the action lists, the variables and the object list without null checks, so it
  // can only run once all three are set.
  ResetToNew();
  FRuntimeDefinedVariable = TCoreIoC::Resolve<IVariableNameSpace>();
}

// Empties the project in place: the collections and services made by Initialize stay the same
// objects, so pointers to them that callers hold remain valid.
void TZBProject::ResetToNew()
{
  FActionLists->Reset();
  FVariables->Clear();
  FProjObjList->Clear();
  FProjectAuthor.clear();
  FProjectNotes.clear();
  FFileName.clear();
  // The emptied project is a new one and gets a fresh ID. FProjectID is copied from it afterwards,
  // so both start out equal; SetProjectID can later make them differ.
  SetObjectID(Platform::NewGUIDString());
  FProjectID = GetObjectID();
  FModified = true;
  FProjectInfo->SetProjectFilename("");
  // Dropped instead of cleared, so the next call of ProjectDebuggingInfo builds one for the file
  // name in force by then.
  FProjectDebuggingInfo.reset();
}

TZBProject::~TZBProject()
{
  // Destructors are noexcept by default, so an Exception leaving this block would end the program.
  try {
    // Both members are still null if Initialize threw before setting them. Other owners may keep
    // the collection alive after this, so its link to the project is cut before the reference is
    // given up.
    if (FActionLists)
      FActionLists->SetProject(nullptr);
    FActionLists.reset();
    if (FVariables) {
      FVariables->Clear();
      FVariables->SetParentNamespace(nullptr);
    }
  } catch (const Exception&) {
    // Teardown goes on without the rest of these steps.
  }
}

const TClassMeta& TZBProject::ClassMeta()
{
  // The factory goes through New, so a project made while reading a file already has its lists
  // when properties and children arrive. CryptoLevel is written only for AES256; without it a read
  // keeps the Blowfish set by the constructor.
  static const TClassMeta& meta =
    TClassBuilder<TZBProject>("TZBProject", &TSerializableObject::ClassMeta())
      .Factory([] { return IInterfacePtr(std::static_pointer_cast<IZBProject>(New())); })
      .SerializeAs("project")
      .Property("Name", &TZBProject::GetName, &TZBProject::SetName)
      .Property("CryptoLevel", &TZBProject::GetCryptoLevel, &TZBProject::SetCryptoLevel)
      .Stored(&TZBProject::GetCryptoLevelStored)
      .Property("ProjectID", &TZBProject::GetProjectID, &TZBProject::SetProjectID)
      .Property("EncryptedEditPassword", &TZBProject::GetEncryptedEditPassword, &TZBProject::SetEncryptedEditPassword)
      .Property("ProjectAuthor", &TZBProject::GetProjectAuthor, &TZBProject::SetProjectAuthor)
      .Property("ProjectNotes", &TZBProject::GetProjectNotes, &TZBProject::SetProjectNotes)
      .Register();
  return meta;
}

void TZBProject::RegisterTypes()
{
  TSerializationRegistry::RegisterClasses<TZBProject, TZBProjectGlobalScript>();
  TCoreIoCRegister::RegisterType<IZBProject>([] { return IInterfacePtr(std::static_pointer_cast<IZBProject>(New())); },
                                             false);
}

// Decides what belongs to the saved tree, and ValidateProjectIDs walks the same tree. Anything
// filtered out here is neither written nor checked for duplicate IDs.
void TZBProject::GetChildren(const TSerializeChildProc& proc)
{
  if (const auto collection = std::dynamic_pointer_cast<ISerializable>(FActionLists))
    collection->GetChildren(proc);
  // A variable the run defined lives for the run: no save writes it.
  if (const auto variables = std::dynamic_pointer_cast<ISerializable>(FVariables))
    variables->GetChildren([&](const ISerializablePtr& child) {
      const auto variable = std::dynamic_pointer_cast<IVariable>(child);
      // The match is by name: once the run has defined "OutDir", a variable called "OutDir" in
      // FVariables is passed over too. A child that is not an IVariable is handed on unfiltered.
      if (!variable || !FRuntimeDefinedVariable->ContainsVariable(variable->GetName()))
        proc(child);
    });
  std::vector<IZBProjectGlobalScriptPtr> scripts;
  {
    // Only the copy is made under the lock. The callback runs without it, so it may call
    // GetProjectGlobalScript, which takes the same lock, and may add scripts without upsetting
    // this loop.
    std::lock_guard lock(FMonitor);
    scripts = FGlobalScripts;
  }
  // GetProjectGlobalScript creates a script for any language asked for, so blank ones are left out
  // to keep a mere lookup from adding to the file.
  for (const IZBProjectGlobalScriptPtr& script : scripts)
    if (!IsBlank(script->GetScript()))
      if (const auto child = std::dynamic_pointer_cast<ISerializable>(script))
        proc(child);
}

// Sorts a child by the first interface it supports, in the order tested here. A child that
// supports none of them gets no further than the base class.
void TZBProject::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  if (const auto list = Supports<ITarget>(child)) {
    InterfaceCast<ISerializable>(FActionLists)->AddChildObject(list);
  } else if (const auto collection = Supports<ITargetCollection>(child)) {
    // A whole collection, as older files hold the lists, gives its lists as
    // if each stood in the file by itself: the project keeps its main list
    // unless the collection brings one, as a save and a read back would.
    const auto lists = InterfaceCast<ISerializable>(FActionLists);
    for (int index = 0; index < collection->GetCount(); ++index)
      lists->AddChildObject(InterfaceCast<ISerializable>(collection->GetListByIndex(index)));
  } else if (const auto nameSpace = Supports<IVariableNameSpace>(child)) {
    // A whole name space replaces the project's variables, while a single variable joins those
    // present. If two name spaces arrive, the later one wins.
    FVariables->Clear();
    for (const IVariablePtr& variable : nameSpace->Variables())
      FVariables->AddVariable(variable);
  } else if (const auto variable = Supports<IVariable>(child)) {
    FVariables->AddVariable(variable);
  } else if (const auto script = Supports<IZBProjectGlobalScript>(child)) {
    std::lock_guard lock(FMonitor);
    FGlobalScripts.push_back(script);
  }
}

void TZBProject::Loaded()
{
  // FFileName is not a registered property, so this passes on the name held in memory, not one
  // read from the file.
  FProjectInfo->SetProjectFilename(FFileName);
}

int TZBProject::GetCryptoLevel()
{
  return static_cast<int>(FCryptoAlgorithm);
}

void TZBProject::SetCryptoLevel(int value)
{
  // Only 1 selects AES256; 0, 2 or a negative number gives Blowfish. The stored password text is
  // left as it is, because a file brings its text already encrypted under the level it names. To
  // switch a live project use SetCryptoAlgorithm, which encrypts the password again.
  FCryptoAlgorithm = value == 1 ? TCryptoAlgorithm::AES256 : TCryptoAlgorithm::Blowfish;
}

bool TZBProject::GetCryptoLevelStored()
{
  return FCryptoAlgorithm == TCryptoAlgorithm::AES256;
}

std::string TZBProject::GetEncryptedEditPassword()
{
  return FEncryptedEditPassword;
}

void TZBProject::SetEncryptedEditPassword(const std::string& value)
{
  // Takes text that is already encrypted; plain text goes through SetEditPassword.
  FEncryptedEditPassword = value;
}

std::string TZBProject::GetName()
{
  return FName;
}

void TZBProject::SetName(const std::string& Value)
{
  FName = Value;
}

std::string TZBProject::GetFileName()
{
  return FFileName;
}

void TZBProject::SetFileName(const std::string& Value)
{
  FFileName = Value;
  FProjectInfo->SetProjectFilename(Value);
}

void TZBProject::SetModified(bool Value)
{
  // Sets the project's own flag only. After SetModified(false), GetModified still returns true
  // while the project info or the debugging info has changes.
  FModified = Value;
}

bool TZBProject::GetModified()
{
  // The debugging info is made on demand, so it may be null here, and a missing one counts as
  // unchanged.
  return FModified || FProjectInfo->GetModified() || (FProjectDebuggingInfo && FProjectDebuggingInfo->GetModified());
}

void TZBProject::SetIsIncluded(bool Value)
{
  FIsIncluded = Value;
}

bool TZBProject::GetIsIncluded()
{
  return FIsIncluded;
}

void TZBProject::SetEditPassword(const std::string& Value)
{
  // An empty password is stored as empty text instead of being encrypted, so empty stored text
  // means that no password is set, and GetEditPassword returns it without decrypting.
  FEncryptedEditPassword = Value.empty() ? std::string() : TCryptoUtils::EncryptString(FCryptoAlgorithm, Value);
}

std::string TZBProject::GetEditPassword()
{
  return FEncryptedEditPassword.empty() ? std::string()
                                        : TCryptoUtils::DecryptString(FCryptoAlgorithm, FEncryptedEditPassword);
}

IZBProjectGlobalScriptPtr TZBProject::GetProjectGlobalScript(const std::string& scriptLanguage)
{
  // The search and the adding share one lock, so two threads asking for the same new language get
  // the same script. The result is never null.
  std::lock_guard lock(FMonitor);
  for (const IZBProjectGlobalScriptPtr& script : FGlobalScripts)
    if (Platform::SameName(script->GetScriptLanguage(), scriptLanguage))
      return script;
  const auto script = std::make_shared<TZBProjectGlobalScript>();
  script->SetScriptLanguage(scriptLanguage);
  FGlobalScripts.push_back(script);
  return script;
}

IZBProjectGlobalScriptPtr TZBProject::GetProjectGlobalScript(int index)
{
  std::lock_guard lock(FMonitor);
  // The lock covers this call only, not an earlier GetProjectGlobalScriptCount. Scripts are added
  // at the end, so an index below an earlier count keeps its meaning.
  if (index < 0 || static_cast<std::size_t>(index) >= FGlobalScripts.size())
    throw Platform::EArgumentOutOfRangeException("Argument out of range");
  return FGlobalScripts[static_cast<std::size_t>(index)];
}

int TZBProject::GetProjectGlobalScriptCount()
{
  std::lock_guard lock(FMonitor);
  return static_cast<int>(FGlobalScripts.size());
}

// Makes target IDs, then object IDs, unique and returns one message per change; the list is empty
// when nothing was changed. This alters the project, so it is more than a check.
std::unique_ptr<TStringList> TZBProject::ValidateProjectIDs()
{
  auto result = std::make_unique<TStringList>();
  // Target IDs: a later list with an ID seen before gets a new one. The
  // references to the old ID keep meaning the list that kept it.
  std::unordered_set<std::string> targetIDs;
  bool renamed = false;
  for (int index = 0; index < FActionLists->GetCount(); ++index) {
    const ITargetPtr list = FActionLists->GetListByIndex(index);
    // With IDs A, B, A the third list finds A in the set, gets a new ID, say C, and the set ends
    // as A, B, C. The new ID is recorded as well, so a later list is checked against it.
    if (targetIDs.contains(list->GetTargetID())) {
      const std::string oldID = list->GetTargetID();
      list->GenerateNewID();
      result->Add(Platform::Format("Duplicate target id [%s] found. Updated to [%s] so that it is unique.",
                                   {oldID, list->GetTargetID()}));
      renamed = true;
    }
    targetIDs.insert(list->GetTargetID());
  }
  // Runs after the loop, when each list has its final ID, and is skipped if none changed.
  if (renamed)
    FActionLists->FixUpIds();

  // Starts with the project's own ID, so a child carrying the same one is given a new ID and the
  // project keeps its own.
  std::unordered_set<std::string> objectIDs{GetObjectID()};
  std::function<void(const ISerializablePtr&)> visit = [&](const ISerializablePtr& object) {
    if (objectIDs.contains(object->GetObjectID())) {
      const std::string oldID = object->GetObjectID();
      object->ResetID();
      result->Add(Platform::Format("Duplicate action id [%s] found. Updated to [%s] so that it is unique.",
                                   {oldID, object->GetObjectID()}));
    }
    objectIDs.insert(object->GetObjectID());
    // The same function and set serve each level, so IDs are unique across the whole tree, not
    // just among siblings. A parent is handled before its children and keeps its ID if one of them
    // repeats it.
    object->GetChildren(visit);
  };
  GetChildren(visit);
  return result;
}

ITargetCollectionPtr TZBProject::GetActionLists()
{
  return FActionLists;
}

IVariableNameSpacePtr TZBProject::GetVariables()
{
  return FVariables;
}

IProjectObjectServicePtr TZBProject::GetProjectObjectService()
{
  return FProjectObjectService;
}

IProjectObjectListPtr TZBProject::GetProjectObjectList()
{
  // The same list that GetProjObjListPriv returns, seen through its other interface.
  return InterfaceCast<IProjectObjectList>(FProjObjList);
}

std::shared_ptr<IPropertySetService> TZBProject::GetPropertySetService()
{
  return FPropertySetService;
}

std::shared_ptr<IFileSetService> TZBProject::GetFileSetService()
{
  return FFileSetService;
}

std::shared_ptr<IZBFileSetService> TZBProject::GetFileSetAPI()
{
  return FFileSetAPI;
}

IVariableNameSpacePtr TZBProject::GetRuntimeDefinedVariables()
{
  return FRuntimeDefinedVariable;
}

std::string TZBProject::GetProjectAuthor()
{
  return FProjectAuthor;
}

std::string TZBProject::GetProjectNotes()
{
  return FProjectNotes;
}

void TZBProject::SetProjectAuthor(const std::string& Value)
{
  FProjectAuthor = Value;
}

void TZBProject::SetProjectNotes(const std::string& Value)
{
  FProjectNotes = Value;
}

std::string TZBProject::GetProjectID()
{
  return FProjectID;
}

void TZBProject::SetProjectID(const std::string& value)
{
  // An empty value is ignored, so the ID given by ResetToNew stays in place.
  if (!value.empty())
    FProjectID = value;
}

TCryptoAlgorithm TZBProject::GetCryptoAlgorithm()
{
  return FCryptoAlgorithm;
}

void TZBProject::SetCryptoAlgorithm(TCryptoAlgorithm value)
{
  if (value == FCryptoAlgorithm)
    return;
  // The order matters: the password must be decrypted under the old algorithm before the field
  // changes, then encrypted under the new one. Changing the field first would decrypt with the
  // wrong algorithm.
  const std::string password = GetEditPassword();
  FCryptoAlgorithm = value;
  SetEditPassword(password);
}

void TZBProject::ReloadAllCustomActionsFromPackageDefs()
{
  for (int index = 0; index < FActionLists->GetCount(); ++index)
    FActionLists->GetListByIndex(index)->ReloadAllCustomActionsFromPackageDefs();
}

bool TZBProject::GetProjectHasActions()
{
  // Only the start list counts: actions in other lists do not make this true, and without a start
  // list the answer is false.
  const ITargetPtr start = FActionLists->GetStartActionList();
  return start && start->HasActions();
}

void TZBProject::ResetBuildStatus()
{
  for (int index = 0; index < FActionLists->GetCount(); ++index)
    FActionLists->GetListByIndex(index)->Reset();
}

int TZBProject::GetMyRefCount()
{
  return static_cast<int>(GetRefCount());
}

std::shared_ptr<IZBActionValidateErrorList>
TZBProject::ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance)
{
  const auto errors = TCoreIoC::Resolve<IZBActionValidateErrorList>();
  const auto list = InterfaceCast<IProjectObjectList>(FProjObjList);
  for (int index = 0; index < list->Get_Count(); ++index) {
    const IProjectObjectPtr object = list->ProjectObjects(index);
    const std::string name = object->Get_Name();
    // Looks in FVariables only; names held in FRuntimeDefinedVariable are not compared.
    if (!FVariables->IsVariableDefined(name))
      continue;
    const std::string quoted = "\"" + name + "\"";
    // A name clash belongs to no action, so it is reported on the root action of the first list.
    errors->AddActionValidationError(FActionLists->GetListByIndex(0)->GetRootAction())
      ->AddError(quoted,
                 object->Get_Category() + " " + quoted + "  has the same name as a " + "Quenvale" + " variable.");
  }
  for (int index = 0; index < FActionLists->GetCount(); ++index) {
    const ITargetPtr actionList = FActionLists->GetListByIndex(index);
    // One error object serves all the lists, so it is told the current list before that list's
    // validation adds to it.
    errors->SetActionList(actionList);
    actionList->ValidateActionList(AApplicationInstance, errors);
  }
  return errors;
}

std::shared_ptr<IZBActionValidateErrorList>
TZBProject::ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                                    const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                                    bool includeChildActions)
{
  // Covers just the given actions, without the name comparison that ValidateProject makes first.
  // An empty selection returns the error object as it was resolved.
  const auto errors = TCoreIoC::Resolve<IZBActionValidateErrorList>();
  for (const IZBActionPtr& action : selectedActions)
    action->InternalValidate(AApplicationInstance, errors, includeChildActions);
  return errors;
}

void TZBProject::ResetProjectObjects()
{
  FProjObjList->ResetObjects();
}

void TZBProject::ResetLocalVariables()
{
  for (int index = 0; index < FActionLists->GetCount(); ++index)
    FActionLists->GetListByIndex(index)->ResetLocalVariablesForDesignTime();
}

std::shared_ptr<IProjectDebuggingInfo> TZBProject::ProjectDebuggingInfo()
{
  // Made on first use with the file name of that moment; later calls return the same object until
  // ResetToNew drops it.
  if (!FProjectDebuggingInfo)
    FProjectDebuggingInfo = std::make_unique<TProjectDebuggingInfo>(FFileName);
  return FProjectDebuggingInfo->AsInterface<IProjectDebuggingInfo>();
}

std::shared_ptr<IZBAction> TZBProject::FindActionByOriginalID(const std::string& originalID)
{
  // Lists are searched in index order and the first match wins; null means that no list has the
  // action.
  for (int index = 0; index < FActionLists->GetCount(); ++index)
    if (IZBActionPtr action = FActionLists->GetListByIndex(index)->FindActionByOriginalID(originalID))
      return action;
  return nullptr;
}

void TZBProject::AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType,
                                           const std::string& AFormatString, const std::string& ADefaultValue,
                                           bool makeEnv, bool isMacro, bool isPersistent)
{
  // Checked before anything is added, so a refused call leaves the variables as they were.
  // SetIsIncluded(true) must come first.
  if (!FIsIncluded)
    throw Exception("AddRuntimeDefinedVariable should not be called on a project which is not include another "
                    "project.");
  FRuntimeDefinedVariable->AddVariable(AName, "Runtime Defined", AType, AFormatString, ADefaultValue, makeEnv, isMacro,
                                       isPersistent, "", "");
}

void TZBProject::AddRuntimeDefinedVariable(const IVariablePtr& variable)
{
  // Takes a ready-made variable and does not look at FIsIncluded. From here on GetChildren leaves
  // out a project variable with this name.
  FRuntimeDefinedVariable->AddVariable(variable);
}

void TZBProject::ProjectInfoGetWatchesList(TStringList& AList)
{
  FProjectInfo->GetWatchesList(AList);
}

void TZBProject::ProjectInfoSetWatchesList(const TStringList& AList)
{
  FProjectInfo->SetWatchesList(AList);
}

void TZBProject::ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  // Updating, saving and loading persistent variables each pass the algorithm current at the call,
  // so a change made by SetCryptoAlgorithm applies from the next call on.
  FProjectInfo->UpdatePersistentVariables(FCryptoAlgorithm, variableNameSpace);
}

void TZBProject::ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  FProjectInfo->SavePersistentVariables(FCryptoAlgorithm, variableNameSpace);
}

void TZBProject::ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  FProjectInfo->LoadPersistentVariables(FCryptoAlgorithm, variableNameSpace);
}

void TZBProject::ProjectInfoSetCollapsedNodeStates(const TStringList& AList)
{
  FProjectInfo->SetCollapsedNodeStates(AList);
}

void TZBProject::ProjectInfoGetCollapsedNodeStates(TStringList& AList)
{
  FProjectInfo->GetCollapsedNodeStates(AList);
}

void TZBProject::ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                               const std::string& AValue)
{
  FProjectInfo->ActionPersistValue(AActionID, AValueName, AValue);
}

std::string TZBProject::ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName)
{
  return FProjectInfo->ActionRetrieveValue(AActionID, AValueName);
}

void TZBProject::ProjectInfoActionClearPersistValues(const std::string& AActionID)
{
  FProjectInfo->ActionClearPersistValues(AActionID);
}

void TZBProject::ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                                    const std::string& AValue)
{
  FProjectInfo->PropertySetPersistValue(APropSetName, AValueName, AValue);
}

std::string TZBProject::ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                            const std::string& AValueName)
{
  return FProjectInfo->PropertySetRetrieveValue(APropSetName, AValueName);
}

void TZBProject::ProjectInfoPropertySetClearValues(const std::string& APropSetName)
{
  FProjectInfo->PropertySetClearValues(APropSetName);
}

bool TZBProject::ProjectInfoPropertySetSectionExists(const std::string& APropSetName)
{
  return FProjectInfo->PropertySetSectionExists(APropSetName);
}

void TZBProject::ProjectInfoPropertySetGetNames(const std::string& APropSetName, TStringList& ANamesSL)
{
  FProjectInfo->PropertySetGetNames(APropSetName, ANamesSL);
}

void TZBProject::ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                                   const std::string& ALastBuildID)
{
  // Author and notes come from the project's own fields, so they must be up to date before the
  // call; the caller supplies only the build results.
  FProjectInfo->ApplyProjectProperties(FProjectAuthor, FProjectNotes, ALastBuildStart, ALastBuildRun, ALastBuildState,
                                       ALastBuildID);
}

void TZBProject::SaveProjectInfo()
{
  // Saves the info alone and leaves FModified as it is, so GetModified may still return true
  // afterwards.
  FProjectInfo->Save();
}

void TZBProject::LoadProjectInfo(bool AttemptToUpgrade)
{
  FProjectInfo->Load(AttemptToUpgrade);
}

std::string TZBProject::GetProjectInfoFilename()
{
  return FProjectInfo->GetProjectInfoFilename();
}

bool TZBProject::GetProjectInfoModified()
{
  // Just the info's share of GetModified, for telling whether SaveProjectInfo has something to
  // write.
  return FProjectInfo->GetModified();
}

IZBProjectObjectListPrvIntfPtr TZBProject::GetProjObjListPriv()
{
  return FProjObjList;
}

} // namespace Kavlo
