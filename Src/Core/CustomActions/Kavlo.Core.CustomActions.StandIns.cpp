#include "Core/CustomActions/Kavlo.Core.CustomActions.StandIns.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptBasedAction.h"

#include <memory>

namespace Kavlo {

ISerializablePtr TUserActionStandIns::Create(const std::string& /*serializeName*/)
{
  return std::make_shared<TZBScriptBasedAction>();
}

bool TUserActionStandIns::Keeps(ISerializable& object)
{
  const auto action = dynamic_cast<TZBBaseUserAction*>(&object);
  return action && !action->GetActionTypeID().empty();
}

void TUserActionStandIns::Install()
{
  TSerializationRegistryInternal::SetClassStandIns(std::make_shared<TUserActionStandIns>());
}

} // namespace Kavlo
