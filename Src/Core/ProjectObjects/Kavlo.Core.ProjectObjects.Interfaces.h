#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

namespace Kavlo {

class IZBProject;

// A named runtime object of a project (property set, file set, stack or
// queue list, XML document), registered by name and category. The
// operations raise on failure, as the type library's safecall methods do.
class KAVLO_API IProjectObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3908EEEB-4859-4FFF-BB1E-0684CCD6B356}");

  virtual std::string Get_Category() = 0;
  virtual std::string Get_Name() = 0;
  virtual void Set_Name(const std::string& Value) = 0;
  // Back to the object's initial state.
  virtual void Reset() = 0;
};

using IProjectObjectPtr = std::shared_ptr<IProjectObject>;

// A project's object list as scripts and custom actions see it.
class KAVLO_API IProjectObjectList : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1CB84F2C-98F3-4978-A27B-0480176E5B4B}");

  virtual int Get_Count() = 0;
  // The first object of that name in any category; nullptr when none.
  virtual IProjectObjectPtr FindObjectByName(const std::string& Name) = 0;
  // Raises for an index outside the list.
  virtual IProjectObjectPtr ProjectObjects(int Index) = 0;
};

using IProjectObjectListPtr = std::shared_ptr<IProjectObjectList>;

// The services of a project's object list that custom actions and scripts
// use. Names and categories compare without regard to case.
class KAVLO_API IProjectObjectService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F1BA2AB9-6D41-4777-B8C3-4DDB39214158}");

  virtual void RegisterObject(const IProjectObjectPtr& obj) = 0;
  virtual void UnRegisterObject(const IProjectObjectPtr& obj) = 0;
  virtual IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) = 0;
  virtual bool IsDuplicateObject(const std::string& name, const std::string& category) = 0;
  // The object with its entry's lock held by the calling thread (waiting
  // while another thread holds it); nullptr at once when there is none.
  // Every acquisition is ended by ReleaseObject.
  virtual IProjectObjectPtr AquireProjectObject(const std::string& name, const std::string& category) = 0;
  virtual void ReleaseObject(const IProjectObjectPtr& obj) = 0;
};

using IProjectObjectServicePtr = std::shared_ptr<IProjectObjectService>;

// The project model's own view of a project-object list. Lookups compare the
// category first, then the name, without regard to case.
class IZBProjectObjectListPrvIntf : public virtual IInterface
{
public:
  // Appends unless an entry with the same name and category exists; nullptr is ignored.
  virtual void AddObject(const IProjectObjectPtr& AObject) = 0;
  virtual void DeleteObject(const std::string& Name, const std::string& Category) = 0;
  virtual IProjectObjectPtr GetObjectByName(const std::string& Name, const std::string& Category) = 0;
  virtual void Clear() = 0;
  // Resets every object but the property sets in list order; a failing
  // reset raises.
  virtual void ResetObjects() = 0;
  // False for an empty name.
  virtual bool IsDuplicateObject(const std::string& Name, const std::string& Category) = 0;
  virtual IProjectObjectPtr AquireObject(const std::string& Name, const std::string& Category) = 0;
  // Releases the calling thread's latest acquisition of that object;
  // nothing when it holds none.
  virtual void ReleaseObject(const IProjectObjectPtr& AObject) = 0;
  virtual int GetCount() = 0;
};

using IZBProjectObjectListPrvIntfPtr = std::shared_ptr<IZBProjectObjectListPrvIntf>;

// What the run of an action uses to end the acquisitions its scripts made:
// the number of acquisitions the calling thread holds when the action
// starts, and the release of every later one when it ends.
class IZBProjectObjectAcquisitions : public virtual IInterface
{
public:
  virtual int GetHeldCount() = 0;
  // Releases the calling thread's acquisitions beyond the first mark ones,
  // the latest first.
  virtual void ReleaseHeldSince(int mark) = 0;
};

// Implemented by the project and its stand-in, for the project model's
// services.
class IGetProjectObjListPriv : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F4703A02-BFBB-42E2-80DF-F41161A2B066}");

  virtual IZBProjectObjectListPrvIntfPtr GetProjObjListPriv() = 0;
};

// What design-time code asks of the project open in the designer.
class KAVLO_API IProjectObjectDesignService : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{780B4FD9-B9F4-4587-941B-4575E74C3CEC}");

  virtual IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) = 0;
  // A new list of the project's objects of that category.
  virtual IProjectObjectListPtr GetObjectList(const std::string& category) = 0;
};

using IProjectObjectDesignServicePtr = std::shared_ptr<IProjectObjectDesignService>;

class KAVLO_API IZBProjectObjectServiceImpl : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{C84A6B0C-4804-4E8E-B4C5-439C16C93F98}");

  virtual void SetProject(const std::shared_ptr<IZBProject>& project) = 0;
};

// The design service a host installs for its designer; nullptr when none.
KAVLO_API IProjectObjectDesignServicePtr ZBProjectObjectDesignServices();
KAVLO_API void SetZBProjectObjectDesignServices(const IProjectObjectDesignServicePtr& value);

} // namespace Kavlo
