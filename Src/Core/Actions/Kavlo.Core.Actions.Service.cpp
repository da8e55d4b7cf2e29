/*
 * Keeps the registry of action types: categories own the records, and maps point at them so that a
 * type is found by display name or type key without a scan. A registration checks its input, gives
 * the record its image, files it with its category, then indexes it and tells the notifiers, who
 * therefore see a finished record. Removal drops the index entries before the category frees the
 * record. Image indexes found by class are cached until the type index changes. Property editor
 * registrations live apart in a static store, so they can be replayed to a designer that arrives
 * later.
 */
#include "Core/Actions/Kavlo.Core.Actions.Service.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace Kavlo {

// One category: its name as first registered and its types in registration
// order, each listed under its class name.
class TBuildActionCategory
{
public:
  explicit TBuildActionCategory(std::string name) : FName(std::move(name)) {}

  const std::string& Name() const { return FName; }
  int Count() const { return static_cast<int>(FBuildActionsList.size()); }

  // Takes ownership. The record stays at its address when the vector grows, since only the
  // pointers move, so the service's indexes can point at it.
  void AddActionType(std::unique_ptr<TZBActionTypeData> actionType)
  {
    FBuildActionsList.push_back(std::move(actionType));
  }

  // Empty outside 0..count-1.
  TZBActionTypeData* GetActionInfo(int index) const
  {
    if (index < 0 || index >= Count())
      return nullptr;
    return FBuildActionsList[static_cast<std::size_t>(index)].get();
  }

  bool Holds(const TZBActionTypeData* actionType) const
  {
    return std::any_of(FBuildActionsList.begin(), FBuildActionsList.end(),
                       [&](const auto& held) { return held.get() == actionType; });
  }

  // Frees the record; returns its image index.
  int RemoveActionType(const TZBActionTypeData* actionType)
  {
    const auto found = std::find_if(FBuildActionsList.begin(), FBuildActionsList.end(),
                                    [&](const auto& held) { return held.get() == actionType; });
    // -1 is also the index of a type without an image; for the caller both mean that no image slot
    // came free.
    if (found == FBuildActionsList.end())
      return -1;
    // Read before the erase, which destroys the record and leaves the caller's pointer dangling.
    const int imageIndex = (*found)->ImageIndex;
    FBuildActionsList.erase(found);
    return imageIndex;
  }

private:
  std::string FName;
  std::vector<std::unique_ptr<TZBActionTypeData>> FBuildActionsList;
};

namespace {

using Platform::FoldName;

// One registration of a property editor, as the designer's procedure takes it.
struct TPropertyEditorRegistration
{
  std::string PropertyType;
  TZBActionClass ComponentClass = nullptr;
  std::string PropertyName;
  std::string EditorClass;
};

// The designer's procedure and every registration made so far, guarded by
// the lock (a leaf, never held while the procedure runs).
struct TPropertyEditorRegistrations
{
  std::mutex Lock;
  TRegisterPropertyEditorProc Proc;
  std::vector<TPropertyEditorRegistration> Made;
};

// Built at the first call. The store lies outside the service object, so the static methods work
// without a service and registrations outlast the instance that made them.
TPropertyEditorRegistrations& EditorRegistrations()
{
  static TPropertyEditorRegistrations registrations;
  return registrations;
}

// A snapshot of one registered type.
class TBuildActionTestInfo : public TWeakReferencedObject, public virtual IBuildActionInfo
{
public:
  // Copies the record, so the view stays valid after the type is unregistered and keeps the values
  // of the moment it was taken.
  explicit TBuildActionTestInfo(const TZBActionTypeData& data) : FData(data) {}

  TZBActionClass GetActionClass() override { return FData.ActionClass; }
  std::string GetActionClassName() override { return FData.ActionClass ? FData.ActionClass->Name() : std::string(); }
  std::string GetName() override { return FData.Name; }
  std::string GetCategory() override { return FData.Category; }
  std::string GetActionTypeID() override { return FData.ActionTypeID; }
  int GetImageIndex() override { return FData.ImageIndex; }
  std::string GetPackage() override { return FData.Package; }
  std::string GetKeywords() override { return FData.Keywords; }

private:
  const TZBActionTypeData FData;
};

// Copies the name and builds one info object per record, so the category may change afterwards.
// Repeated GetActions calls return new vectors that share the same info objects.
class TBuildActionTestCategory : public TWeakReferencedObject, public virtual IBuildActionCategory
{
public:
  explicit TBuildActionTestCategory(const TBuildActionCategory& category) : FName(category.Name())
  {
    for (int i = 0; i < category.Count(); ++i)
      FActions.push_back(std::make_shared<TBuildActionTestInfo>(*category.GetActionInfo(i)));
  }

  std::string GetName() override { return FName; }
  std::vector<IBuildActionInfoPtr> GetActions() override { return FActions; }

private:
  std::string FName;
  std::vector<IBuildActionInfoPtr> FActions;
};

// Runs every step, then the closing step even when a step raised.
void WithClosing(const std::function<void()>& steps, const std::function<void()>& closing)
{
  try {
    steps();
  } catch (...) {
    // If the closing step raises here too, its exception takes the place of the first.
    closing();
    throw;
  }
  // Outside the try, so a closing step that raises here is not run a second time.
  closing();
}

} // namespace

TCoreActionService::TCoreActionService()
{
  // A name without a bitmap resource is passed over rather than treated as an error.
  for (const std::string& name : StandardImageNames())
    if (const TActionBitmapPtr bitmap = TActionImageResources::Find(name))
      FImageList.Add(*bitmap);
}

// Defined here, where TBuildActionCategory is complete: the header only declares it, and deleting
// the owned categories needs the full type.
TCoreActionService::~TCoreActionService() = default;

const std::vector<std::string>& TCoreActionService::StandardImageNames()
{
  static const std::vector<std::string> names{
    "BUILD",         "ACTIONLIST",         "STATUSRUNNING",     "STATUSCOMPLETE",
    "STATUSERROR",   "STATUSERRORIGNORED", "STATUSSKIPPED",     "TEXTNODE",
    "BREAKPOINT",    "DISABLEDBREAKPOINT", "CURRENTBREAKPOINT", "WARNING",
    "ProgramOutput", "OtherMessages",      "ExecuteCondition"};
  return names;
}

void TCoreActionService::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<ICoreActionService, TCoreActionService>(true);
}

void TCoreActionService::Shutdown()
{
  TCoreIoC::ReleaseSingleton<ICoreActionService>();
}

void TCoreActionService::SetRegisterPropertyEditorProc(TRegisterPropertyEditorProc proc)
{
  std::vector<TPropertyEditorRegistration> made;
  {
    // Storing the procedure and copying the list under one lock means that a registration is
    // either in the copy or finds the new procedure itself, never both or neither.
    TPropertyEditorRegistrations& registrations = EditorRegistrations();
    std::lock_guard lock(registrations.Lock);
    registrations.Proc = proc;
    made = registrations.Made;
  }
  // Works on the copy with the lock released, so the procedure may call RegisterPropertyEditor
  // without a deadlock. An empty procedure ends the hand-over but keeps the registrations for the
  // next one.
  if (proc)
    for (const TPropertyEditorRegistration& registration : made)
      proc(registration.PropertyType, registration.ComponentClass, registration.PropertyName, registration.EditorClass);
}

void TCoreActionService::ForgetPropertyEditors()
{
  TPropertyEditorRegistrations& registrations = EditorRegistrations();
  std::lock_guard lock(registrations.Lock);
  // The procedure stays set, so later registrations still reach it.
  registrations.Made.clear();
}

TBuildActionCategory* TCoreActionService::FindCategory(const std::string& name)
{
  const auto found = FCategoryIndex.find(FoldName(name));
  return found == FCategoryIndex.end() ? nullptr : found->second;
}

// A name that differs only in case gets the existing category with its first spelling: "misc"
// after "Misc" adds no second one.
TBuildActionCategory& TCoreActionService::FindOrCreateCategory(const std::string& name)
{
  if (TBuildActionCategory* existing = FindCategory(name))
    return *existing;
  // Finds the first category that does not sort before the new name, which keeps the list ordered:
  // with "Files" and "Misc" present, "Git" goes between them, while "build" goes last because
  // lower case sorts after upper case.
  const auto position = std::find_if(FCategories.begin(), FCategories.end(),
                                     [&](const auto& category) { return category->Name() >= name; });
  TBuildActionCategory& category = **FCategories.insert(position, std::make_unique<TBuildActionCategory>(name));
  FCategoryIndex[FoldName(name)] = &category;
  return category;
}

// Type IDs and class names share this index, so a custom ID that matches a registered class name
// apart from case counts as known.
TZBActionTypeData* TCoreActionService::FindByTypeKey(const std::string& key)
{
  const auto found = FTypeIndex.find(FoldName(key));
  return found == FTypeIndex.end() ? nullptr : found->second;
}

TZBActionTypeData* TCoreActionService::FindByName(const std::string& name)
{
  const auto found = FNameIndex.find(FoldName(name));
  return found == FNameIndex.end() ? nullptr : found->second;
}

void TCoreActionService::Notify(const std::function<void(IActionRegistrationNotifier&)>& change)
{
  // Walks a copy of the list, so a notifier may add or remove notifiers during the call, and each
  // one stays alive until the loop ends.
  for (const IActionRegistrationNotifierPtr& notifier : std::vector(FNotifiers)) {
    // Stands outside WithClosing: when BeginChange itself raises, no EndChange follows.
    notifier->BeginChange();
    WithClosing([&] { change(*notifier); }, [&] { notifier->EndChange(); });
  }
}

void TCoreActionService::IndexActionType(TZBActionTypeData& actionType)
{
  // The newest type takes over a display name already in use; the older record can still be
  // reached by its type key.
  FNameIndex[FoldName(actionType.Name)] = &actionType;
  const std::string& typeKey =
    actionType.ActionTypeID.empty() ? actionType.ActionClass->Name() : actionType.ActionTypeID;
  FTypeIndex[FoldName(typeKey)] = &actionType;
  // Has to follow the index change: a class looked up before its type was registered has -1 cached
  // and would keep it.
  ForgetClassImages();
  // Comes last, so a notifier that calls back into the service finds the new type in both indexes.
  Notify([&](IActionRegistrationNotifier& notifier) { notifier.ActionTypeAdded(actionType); });
}

void TCoreActionService::RegisterActionClass(const std::string& category, TZBActionClass actionClass,
                                             const std::string& imageResourceName)
{
  if (!actionClass)
    throw Platform::EArgumentNilException("RegisterActionClass needs an action class");
  if (FindByTypeKey(actionClass->Name()))
    return;
  // A sample is needed because the display name and keywords come from methods of an object, not
  // from the class. It also serves the ISerializeAs test at the end.
  const IInterfacePtr instance = actionClass->Create();
  auto* sample = dynamic_cast<TZBAction*>(instance.get());
  if (!sample)
    throw Exception("Class " + actionClass->Name() + " is not an action");

  // Follows the checks, so a rejected class leaves no empty category behind.
  TBuildActionCategory& owner = FindOrCreateCategory(category);
  auto actionType = std::make_unique<TZBActionTypeData>(actionClass, sample->GetActionName(), category, FCurrentPackage,
                                                        std::string(), sample->GetActionKeywords());
  actionType->ImageIndex = -1;
  // The index stays -1 when _ISIDE() is false, when no resource is named or found, and when the
  // bitmap is not icon-sized.
  if (_ISIDE() && !imageResourceName.empty())
    if (const TActionBitmapPtr bitmap = TActionImageResources::Find(imageResourceName); bitmap && bitmap->IsIconSized())
      actionType->ImageIndex = FImageList.Add(*bitmap);

  // Taken before the move empties actionType; the record's address does not change when the
  // category takes it over.
  TZBActionTypeData& added = *actionType;
  owner.AddActionType(std::move(actionType));
  IndexActionType(added);
  TSerializationRegistry::RegisterClass(*actionClass, {}, dynamic_cast<ISerializeAs*>(instance.get()) != nullptr);
}

TZBActionClass TCoreActionService::GetActionClassByName(const std::string& name)
{
  const TZBActionTypeData* found = FindByName(name);
  return found ? found->ActionClass : nullptr;
}

void TCoreActionService::RegisterPropertyPages(TZBActionClass actionClass, const TPropertyPageClasses& pages)
{
  // Repeated calls accumulate pages, duplicates included. Even an empty list creates the entry,
  // after which GetPropertyPages returns true for the class.
  TPropertyPageClasses& container = FPropertyPages[actionClass];
  container.insert(container.end(), pages.begin(), pages.end());
}

void TCoreActionService::RegisterPropertyEditor(const std::string& propertyType, TZBActionClass componentClass,
                                                const std::string& propertyName, const std::string& editorClass)
{
  TRegisterPropertyEditorProc proc;
  {
    TPropertyEditorRegistrations& registrations = EditorRegistrations();
    std::lock_guard lock(registrations.Lock);
    registrations.Made.push_back({propertyType, componentClass, propertyName, editorClass});
    proc = registrations.Proc;
  }
  if (proc)
    proc(propertyType, componentClass, propertyName, editorClass);
}

std::vector<IBuildActionCategoryPtr> TCoreActionService::GetCategories()
{
  std::vector<IBuildActionCategoryPtr> result;
  for (const auto& category : FCategories)
    result.push_back(std::make_shared<TBuildActionTestCategory>(*category));
  return result;
}

void TCoreActionService::AddNotifier(const IActionRegistrationNotifierPtr& notifier, bool notifyExisting)
{
  // Added before the replay, so it stays on the list even when the replay raises. A notifier added
  // twice hears each change twice.
  FNotifiers.push_back(notifier);
  if (!notifyExisting)
    return;
  notifier->BeginChange();
  WithClosing(
    [&] {
      for (const auto& category : FCategories)
        for (int i = 0; i < category->Count(); ++i)
          notifier->ActionTypeAdded(*category->GetActionInfo(i));
    },
    [&] { notifier->EndChange(); });
}

void TCoreActionService::RemoveNotifier(const IActionRegistrationNotifierPtr& notifier)
{
  // Removes repeated entries of the notifier too; one that is not on the list changes nothing.
  std::erase(FNotifiers, notifier);
}

bool TCoreActionService::GetPropertyPages(TZBActionClass actionClass, TPropertyPageClasses& pages)
{
  // Cleared first, so the caller's earlier content does not survive a false result.
  pages.clear();
  const auto found = FPropertyPages.find(actionClass);
  if (found == FPropertyPages.end())
    return false;
  pages = found->second;
  return true;
}

std::string TCoreActionService::GetPackageByActionName(const std::string& name)
{
  const TZBActionTypeData* found = FindByName(name);
  return found ? found->Package : std::string();
}

std::string TCoreActionService::GetPackageByActionTypeID(const std::string& typeID)
{
  const TZBActionTypeData* found = FindByTypeKey(typeID);
  return found ? found->Package : std::string();
}

std::string TCoreActionService::GetCurrentPackage()
{
  return FCurrentPackage;
}

void TCoreActionService::SetCurrentPackage(const std::string& package)
{
  FCurrentPackage = package;
}

std::string TCoreActionService::GetActionNameByTypeID(const std::string& typeID)
{
  const TZBActionTypeData* found = FindByTypeKey(typeID);
  return found ? found->Name : std::string();
}

int TCoreActionService::GetImageIndexByTypeID(const std::string& typeID)
{
  const TZBActionTypeData* found = FindByTypeKey(typeID);
  return found ? found->ImageIndex : -1;
}

int TCoreActionService::GetImageIndexByClass(TZBActionClass actionClass)
{
  if (!actionClass)
    return -1;
  // Held across the lookup, so ForgetClassImages cannot run between finding an index and caching
  // it, which would keep an outdated answer. GetImageIndexByTypeID must not take this lock, as one
  // thread cannot lock it twice.
  std::lock_guard lock(FClassImagesLock);
  if (const auto found = FClassImages.find(actionClass); found != FClassImages.end())
    return found->second;
  // Searches by class name, so a custom type filed under its own ID is not found through its
  // class. The -1 for an unknown class is cached as well.
  const int index = GetImageIndexByTypeID(actionClass->Name());
  FClassImages.emplace(actionClass, index);
  return index;
}

void TCoreActionService::ForgetClassImages()
{
  std::lock_guard lock(FClassImagesLock);
  FClassImages.clear();
}

int TCoreActionService::GetImageIndexByClassName(const std::string& text)
{
  return GetImageIndexByTypeID(text);
}

void TCoreActionService::AssignImageIndex(const IZBActionPtr& action)
{
  action->SetimageIndex(GetImageIndexByClass(ClassMetaOf(*action)));
}

TActionImageList& TCoreActionService::GetImageList()
{
  return FImageList;
}

void TCoreActionService::BeginUpdate()
{
  // Nothing is counted here: nested batches reach the notifiers as nested calls, so each
  // BeginUpdate needs its own EndUpdate.
  for (const IActionRegistrationNotifierPtr& notifier : std::vector(FNotifiers))
    notifier->BeginUpdate();
}

void TCoreActionService::EndUpdate()
{
  for (const IActionRegistrationNotifierPtr& notifier : std::vector(FNotifiers))
    notifier->EndUpdate();
}

void TCoreActionService::RegisterCustomAction(const TCustomActionRegoRec& registration)
{
  // A known ID keeps its first record; to change its name, class or image the caller has to
  // unregister it first.
  if (FindByTypeKey(registration.CustomActionID))
    return;
  if (registration.SerializeAs.empty())
    throw Exception("Action [" + registration.Name + "] had no serialize as value");
  if (!registration.ActionClass)
    throw Platform::EArgumentNilException("Action [" + registration.Name + "] has no action class");

  TBuildActionCategory& owner = FindOrCreateCategory(registration.Category);
  auto actionType =
    std::make_unique<TZBActionTypeData>(registration.ActionClass, registration.Name, registration.Category,
                                        registration.Package, registration.CustomActionID, registration.SearchKeyWords);
  actionType->ImageIndex = -1;
  if (registration.Bitmap) {
    // Takes the slot and resets it in one step, so two records cannot share a freed image. With
    // slot 17 free, an icon-sized bitmap replaces image 17 and the indexes of other types stay
    // valid.
    const int slot = std::exchange(FFreeImageSlot, -1);
    if (registration.Bitmap->IsIconSized()) {
      if (slot >= 0 && slot < FImageList.Count()) {
        FImageList.Replace(slot, *registration.Bitmap);
        actionType->ImageIndex = slot;
      } else {
        actionType->ImageIndex = FImageList.Add(*registration.Bitmap);
      }
    }
  }
  TZBActionTypeData& added = *actionType;
  owner.AddActionType(std::move(actionType));
  IndexActionType(added);
  TSerializationRegistry::RegisterClass(*registration.ActionClass, registration.SerializeAs, false);
}

void TCoreActionService::UnregisterCustomAction(const std::string& name, const std::string& /*category*/,
                                                const std::string& customActionID)
{
  // Sent before the lookup, so the record is still registered while the notifiers run; they also
  // hear of IDs that turn out to be unknown.
  Notify([&](IActionRegistrationNotifier& notifier) { notifier.ActionTypeRemoved(customActionID); });

  TZBActionTypeData* actionType = customActionID.empty() ? FindByName(name) : FindByTypeKey(customActionID);
  if (!actionType)
    return;
  // Erases an entry only while it points to this record. If A and B share a display name and B
  // came later, the name leads to B, and removing A must leave that entry alone.
  const auto dropIndexEntry = [&](std::map<std::string, TZBActionTypeData*>& index, const std::string& key) {
    const auto found = index.find(FoldName(key));
    if (found != index.end() && found->second == actionType)
      index.erase(found);
  };
  // The index entries go first, because their keys are read from the record that RemoveActionType
  // frees below.
  dropIndexEntry(FNameIndex, actionType->Name);
  dropIndexEntry(FTypeIndex,
                 actionType->ActionTypeID.empty() ? actionType->ActionClass->Name() : actionType->ActionTypeID);
  ForgetClassImages();

  TBuildActionCategory* owner = FindCategory(actionType->Category);
  if (!owner || !owner->Holds(actionType))
    return;
  // An index of -1 leaves the remembered slot as it is. One slot is kept, so removing images 17
  // and then 18 leaves 18 for reuse.
  if (const int imageIndex = owner->RemoveActionType(actionType); imageIndex >= 0)
    FFreeImageSlot = imageIndex;
}

ICoreActionServicePtr ActionService()
{
  return TCoreIoC::Resolve<ICoreActionService>();
}

IActionServiceInternalPtr ActionServiceInternal()
{
  IActionServiceInternalPtr result = Supports<IActionServiceInternal>(ActionService());
  if (!result)
    throw Exception("Assertion failure");
  return result;
}

} // namespace Kavlo
