#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"

#include <string>

namespace Kavlo {

// The named project object a define action owns (property set, file set,
// stack or queue): its name, which the object always carries, and its
// registration in the project's object list.
class TOwnedProjectObject
{
public:
  explicit TOwnedProjectObject(std::string category) : FCategory(std::move(category)) {}

  const std::string& Name() const { return FName; }
  const IProjectObjectPtr& Object() const { return FObject; }

  // A new name. A non-empty name another object of the category holds
  // becomes "Copy_of_" + name, again until it is free; the object is
  // registered again under the resulting name. Without a service only the
  // names change.
  void SetName(const IProjectObjectServicePtr& service, const std::string& name);
  // Takes the object (as read from a project file), names it and registers
  // it unless its name is taken.
  void Attach(const IProjectObjectServicePtr& service, const IProjectObjectPtr& object);
  // Registers the object unless its name is taken.
  void Register(const IProjectObjectServicePtr& service);
  // Unregisters the object when it is the one registered under its name,
  // and drops it.
  void Detach(const IProjectObjectServicePtr& service);

private:
  void Unregister(const IProjectObjectServicePtr& service);

  std::string FCategory;
  std::string FName;
  IProjectObjectPtr FObject;
};

} // namespace Kavlo
