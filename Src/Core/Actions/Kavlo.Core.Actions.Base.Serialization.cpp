// The base action's part in serialization: its children, its identity and
// the fix-ups after loading.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

// Hands the action's children, filled scripts and monitors to the serializer, and takes them back
// through AddChildObject, which sorts them by the interface they support. The ID methods keep an
// original ID beside the current one, so that RestoreID can return to it after a change. That
// original sits in the seldom-used state, which may not exist; where it is missing, the current ID
// counts as the original. Loaded clears it, so an action starts with the ID it was read with.
void TZBAction::GetChildren(const TSerializeChildProc& proc)
{
  TSerializableObject::GetChildren(proc);
  // The loop runs over a copy, so a callback that changes the child list does not invalidate the
  // iteration.
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    proc(child);
  // The standard scripts are made on first use; until then they are blank.
  for (const IZBActionScriptPtr& script : FScripts)
    if (!Platform::Trim(script->GetScript()).empty())
      proc(script);
  for (const IZBActionOutputMonitorPtr& monitor : OutputMonitors())
    if (auto serializable = Supports<ISerializable>(monitor))
      proc(serializable);
}

void TZBAction::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // An action is attached by setting its parent, not by adding it to a list here.
  if (auto action = Supports<IZBAction>(child))
    action->SetParent(Self());
  else if (auto script = Supports<IZBActionScript>(child))
    AttachScript(script);
  else if (auto monitor = Supports<IZBActionOutputMonitor>(child))
    SeldomForWrite().OutputMonitors.push_back(monitor);
}

void TZBAction::SetRootObject(const ISerializablePtr& root)
{
  TSerializableObject::SetRootObject(root);
  const IZBProjectPtr project = Supports<IZBProject>(root);
  // The references are weak, so the action does not keep its project alive. A root that is not a
  // project clears both.
  FProject = project ? TWeakReference<IZBProject>(project) : TWeakReference<IZBProject>();
  const auto objects = Supports<IGetProjectObjListPriv>(project);
  FProjectObjects =
    objects ? TWeakReference<IGetProjectObjListPriv>(objects) : TWeakReference<IGetProjectObjListPriv>();
}

void TZBAction::Loaded()
{
  TSerializableObject::Loaded();
  TSeldomState* seldom = Seldom();
  if (!seldom)
    return;
  seldom->OriginalActionID.reset();
  if (!seldom->ActionTypeID.empty())
    if (ICoreActionImageManagerPtr images = FindActionImageManager()) {
      FImageIndex = images->GetImageIndexByTypeID(seldom->ActionTypeID);
      FImageIndexKnown = true;
    }
}

std::string TZBAction::GetObjectID()
{
  return TSerializableObject::GetObjectID();
}

void TZBAction::SetObjectID(const std::string& id)
{
  // While the action is read, the ID it is read with becomes the original
  // one when it is loaded.
  const TSeldomState* seldom = Seldom();
  // Only the first change is recorded: going from A to B to C keeps A as the original.
  if ((!seldom || !seldom->OriginalActionID) && !GetObjectStates().Contains(TObjectState::osReading))
    SeldomForWrite().OriginalActionID = ObjectID();
  TSerializableObject::SetObjectID(id);
}

void TZBAction::ResetID()
{
  // Unlike SetObjectID this overwrites an earlier original, and it must read the ID before the
  // base call replaces it.
  SeldomForWrite().OriginalActionID = ObjectID();
  TSerializableObject::ResetID();
}

void TZBAction::ResetAllIDs()
{
  TSerializableObject::ResetAllIDs();
  // Cleared after the base call, so an original recorded during that call is dropped as well.
  if (TSeldomState* seldom = Seldom())
    seldom->OriginalActionID.reset();
}

void TZBAction::RestoreID()
{
  // The copy is needed: OriginalActionID returns a reference to the stored ID, which SetObjectID
  // may change while it still uses its argument.
  SetObjectID(std::string(OriginalActionID()));
  TSerializableObject::RestoreID();
}

const std::string& TZBAction::OriginalActionID() const
{
  const TSeldomState* seldom = Seldom();
  return seldom && seldom->OriginalActionID ? *seldom->OriginalActionID : ObjectID();
}

} // namespace Kavlo
