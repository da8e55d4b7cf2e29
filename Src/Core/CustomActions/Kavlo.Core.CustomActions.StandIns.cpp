#include "Core/CustomActions/Kavlo.Core.CustomActions.StandIns.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptBasedAction.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Custom.h"

#include <memory>

namespace Kavlo {

ISerializablePtr TUserActionStandIns::Create(const std::string& serializeName)
{
  if (IsPropertySetSerializeName(serializeName))
    return std::make_shared<TZBCustomPropertySetObject>();
  return std::make_shared<TZBScriptBasedAction>();
}

bool TUserActionStandIns::Keeps(ISerializable& object)
{
  if (dynamic_cast<TZBCustomPropertySetObject*>(&object))
    return true;
  const auto action = dynamic_cast<TZBBaseUserAction*>(&object);
  // With an empty type ID there is nothing to look a definition up by, so such an action is
  // refused, as is an object of another class.
  return action && !action->GetActionTypeID().empty();
}

std::string TUserActionStandIns::KeptWarning(ISerializable& object)
{
  const auto set = dynamic_cast<TZBCustomPropertySetObject*>(&object);
  // Actions, and property sets that found their definition, give no text.
  if (!set || set->IsBound())
    return {};
  return "The property set \"" + set->GetSerializeAs() +
    "\" is of a type no loaded package declares; it was kept with its values, which are saved as they were "
    "read.";
}

void TUserActionStandIns::Install()
{
  TSerializationRegistryInternal::SetClassStandIns(std::make_shared<TUserActionStandIns>());
}

} // namespace Kavlo
