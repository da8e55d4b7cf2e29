/*
 * Keeps the name of an owned project object and its registration in step. SetName, Attach and
 * Detach change one of them and use Register and Unregister to carry the change to the service.
 */
#include "Core/Actions/Kavlo.Core.Actions.ProjectObjectOwner.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

void TOwnedProjectObject::SetName(const IProjectObjectServicePtr& service, const std::string& name)
{
  // The current name is exempt, as the object's own registration would count as a duplicate. With
  // "Files" and "Copy_of_Files" both taken, the recursion ends at "Copy_of_Copy_of_Files".
  if (service && !name.empty() && !Platform::SameName(name, FName) && service->IsDuplicateObject(name, FCategory)) {
    SetName(service, "Copy_of_" + name);
    return;
  }
  if (service && FObject && !name.empty()) {
    // Has to precede the renaming, because Unregister looks the object up under its present name.
    Unregister(service);
    FName = name;
    FObject->Set_Name(name);
    Register(service);
    return;
  }
  FName = name;
  if (FObject)
    FObject->Set_Name(name);
}

void TOwnedProjectObject::Attach(const IProjectObjectServicePtr& service, const IProjectObjectPtr& object)
{
  if (FObject && FObject != object)
    Detach(service);
  FObject = object;
  if (!FObject)
    return;
  FObject->Set_Name(FName);
  Register(service);
}

void TOwnedProjectObject::Register(const IProjectObjectServicePtr& service)
{
  if (service && FObject && !FName.empty())
    service->RegisterObject(FObject);
}

void TOwnedProjectObject::Detach(const IProjectObjectServicePtr& service)
{
  Unregister(service);
  FObject.reset();
}

void TOwnedProjectObject::Unregister(const IProjectObjectServicePtr& service)
{
  if (service && FObject && service->GetRegisteredObject(FObject->Get_Name(), FCategory) == FObject)
    service->UnRegisterObject(FObject);
}

} // namespace Kavlo
