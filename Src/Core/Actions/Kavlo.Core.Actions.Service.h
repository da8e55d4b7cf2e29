#pragma once

#include "Core/Actions/Kavlo.Core.Actions.CustomActionRegister.h"
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// The action type registry: every action type the engine can create, grouped
// in categories and found by display name and by type ID.
namespace Kavlo {

// A designer property page, by its class name.
using TPropertyPageClass = std::string;
using TPropertyPageClasses = std::vector<TPropertyPageClass>;

// Hands a property editor registration to the host's designer (property
// type, component class, property name, editor class).
using TRegisterPropertyEditorProc =
  std::function<void(const std::string& propertyType, TZBActionClass componentClass, const std::string& propertyName,
                     const std::string& editorClass)>;

// Implemented by hosts that show the registered types.
class KAVLO_API IActionRegistrationNotifier : public virtual IInterface
{
public:
  // Told of every change of the registry, batches bracketed by Begin/End.
  virtual void BeginUpdate() = 0;
  virtual void BeginChange() = 0;
  virtual void ActionTypeAdded(const TZBActionTypeData& actionType) = 0;
  virtual void ActionTypeRemoved(const std::string& typeID) = 0;
  virtual void EndChange() = 0;
  virtual void EndUpdate() = 0;
};

using IActionRegistrationNotifierPtr = std::shared_ptr<IActionRegistrationNotifier>;

class KAVLO_API ICoreActionService : public virtual IInterface
{
public:
  // Adds the type of the class (a class known already is skipped); raises
  // EArgumentNilException without a class, Exception for one that makes
  // no action.
  virtual void RegisterActionClass(const std::string& category, TZBActionClass actionClass,
                                   const std::string& imageResourceName) = 0;
  // Empty when no type has that display name.
  virtual TZBActionClass GetActionClassByName(const std::string& name) = 0;
  virtual void RegisterPropertyPages(TZBActionClass actionClass, const TPropertyPageClasses& pages) = 0;
  // Handed to the host's designer (see SetRegisterPropertyEditorProc): an
  // empty component class or property name stands for any.
  virtual void RegisterPropertyEditor(const std::string& propertyType, TZBActionClass componentClass,
                                      const std::string& propertyName, const std::string& editorClass) = 0;
};

using ICoreActionServicePtr = std::shared_ptr<ICoreActionService>;

// A read-only view of one registered type.
class KAVLO_API IBuildActionInfo : public virtual IInterface
{
public:
  // The type's record; plain fields.
  virtual TZBActionClass GetActionClass() = 0;
  virtual std::string GetActionClassName() = 0;
  virtual std::string GetName() = 0;
  virtual std::string GetCategory() = 0;
  virtual std::string GetActionTypeID() = 0;
  virtual int GetImageIndex() = 0;
  virtual std::string GetPackage() = 0;
  virtual std::string GetKeywords() = 0;
};

using IBuildActionInfoPtr = std::shared_ptr<IBuildActionInfo>;

class KAVLO_API IBuildActionCategory : public virtual IInterface
{
public:
  // The category's name and snapshots of its types.
  virtual std::string GetName() = 0;
  virtual std::vector<IBuildActionInfoPtr> GetActions() = 0;
};

using IBuildActionCategoryPtr = std::shared_ptr<IBuildActionCategory>;

class KAVLO_API ICoreActionServiceEx : public virtual IInterface
{
public:
  // Snapshots of the categories in category order.
  virtual std::vector<IBuildActionCategoryPtr> GetCategories() = 0;
};

class KAVLO_API IActionServiceInternal : public virtual IInterface
{
public:
  // notifyExisting: the notifier hears every registered type first.
  virtual void AddNotifier(const IActionRegistrationNotifierPtr& notifier, bool notifyExisting) = 0;
  virtual void RemoveNotifier(const IActionRegistrationNotifierPtr& notifier) = 0;
  virtual bool GetPropertyPages(TZBActionClass actionClass, TPropertyPageClasses& pages) = 0;
  virtual TZBActionClass GetActionClassByName(const std::string& name) = 0;
  // "" for an unknown name or type ID.
  virtual std::string GetPackageByActionName(const std::string& name) = 0;
  virtual std::string GetPackageByActionTypeID(const std::string& typeID) = 0;
  // The package that registrations are filed under now ("Core" at first).
  virtual std::string GetCurrentPackage() = 0;
  virtual void SetCurrentPackage(const std::string& package) = 0;
  virtual std::string GetActionNameByTypeID(const std::string& typeID) = 0;
};

using IActionServiceInternalPtr = std::shared_ptr<IActionServiceInternal>;

class TBuildActionCategory;

// The registry: one record per type, owned by its category; categories in
// case-sensitive ordinal order; a name index and a type index (the type ID,
// or the class name for types without one), both ignoring case. No lock: it
// is filled on the host's thread before runs start, and runs only read it.
// The one lock, a leaf, guards the image indexes runs found by class.
class KAVLO_API TCoreActionService : public TWeakReferencedObject,
                                     public virtual ICoreActionService,
                                     public virtual ICoreActionServiceEx,
                                     public virtual IActionServiceInternal,
                                     public virtual ICoreActionImageManager,
                                     public virtual ICoreCustomActionRegister
{
public:
  // Loads the standard images into the image list.
  TCoreActionService();
  ~TCoreActionService() override;

  // Registers the registry with the service container as the singleton
  // behind ICoreActionService.
  static void RegisterTypes();
  // Drops the container's instance; raises when nothing is registered.
  static void Shutdown();
  // Where RegisterPropertyEditor hands its arguments; nothing without a
  // host. A procedure set after registrations were made is handed each of
  // them first, in order, so a designer may set it after InitCore. Called
  // on the host's thread, as the registrations are.
  static void SetRegisterPropertyEditorProc(TRegisterPropertyEditorProc proc);
  // Forgets the registrations made so far (at shut-down).
  static void ForgetPropertyEditors();

  // The names of the standard images, in image-list order.
  static const std::vector<std::string>& StandardImageNames();

  // The interfaces above, documented there.
  // ICoreActionService
  void RegisterActionClass(const std::string& category, TZBActionClass actionClass,
                           const std::string& imageResourceName) override;
  TZBActionClass GetActionClassByName(const std::string& name) override;
  void RegisterPropertyPages(TZBActionClass actionClass, const TPropertyPageClasses& pages) override;
  void RegisterPropertyEditor(const std::string& propertyType, TZBActionClass componentClass,
                              const std::string& propertyName, const std::string& editorClass) override;

  // ICoreActionServiceEx
  std::vector<IBuildActionCategoryPtr> GetCategories() override;

  // IActionServiceInternal
  void AddNotifier(const IActionRegistrationNotifierPtr& notifier, bool notifyExisting) override;
  void RemoveNotifier(const IActionRegistrationNotifierPtr& notifier) override;
  bool GetPropertyPages(TZBActionClass actionClass, TPropertyPageClasses& pages) override;
  std::string GetPackageByActionName(const std::string& name) override;
  std::string GetPackageByActionTypeID(const std::string& typeID) override;
  std::string GetCurrentPackage() override;
  void SetCurrentPackage(const std::string& package) override;
  std::string GetActionNameByTypeID(const std::string& typeID) override;

  // ICoreActionImageManager
  int GetImageIndexByTypeID(const std::string& typeID) override;
  int GetImageIndexByClass(TZBActionClass actionClass) override;
  int GetImageIndexByClassName(const std::string& text) override;
  void AssignImageIndex(const IZBActionPtr& action) override;
  TActionImageList& GetImageList() override;

  // ICoreCustomActionRegister
  void BeginUpdate() override;
  void RegisterCustomAction(const TCustomActionRegoRec& registration) override;
  void UnregisterCustomAction(const std::string& name, const std::string& category,
                              const std::string& customActionID) override;
  void EndUpdate() override;

private:
  TBuildActionCategory& FindOrCreateCategory(const std::string& name);
  TBuildActionCategory* FindCategory(const std::string& name);
  TZBActionTypeData* FindByTypeKey(const std::string& key);
  TZBActionTypeData* FindByName(const std::string& name);
  void IndexActionType(TZBActionTypeData& actionType);
  void ForgetClassImages();
  void Notify(const std::function<void(IActionRegistrationNotifier&)>& change);

  std::vector<IActionRegistrationNotifierPtr> FNotifiers;
  std::vector<std::unique_ptr<TBuildActionCategory>> FCategories;
  std::map<std::string, TBuildActionCategory*> FCategoryIndex; // folded name
  std::map<std::string, TZBActionTypeData*> FNameIndex;        // folded name
  std::map<std::string, TZBActionTypeData*> FTypeIndex;        // folded type ID or class name
  std::map<TZBActionClass, TPropertyPageClasses> FPropertyPages;
  TActionImageList FImageList;
  int FFreeImageSlot = -1;
  std::string FCurrentPackage = "Core";
  // GetImageIndexByClass's answers since the type index last changed.
  std::mutex FClassImagesLock;
  std::unordered_map<TZBActionClass, int> FClassImages;
};

// The registry from the service container; raises Exception when none is
// registered.
KAVLO_API ICoreActionServicePtr ActionService();
// Raises "Assertion failure" when the registry lacks the interface.
KAVLO_API IActionServiceInternalPtr ActionServiceInternal();

} // namespace Kavlo
