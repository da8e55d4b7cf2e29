#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"

namespace Kavlo {

TCoreVariableChangeMessage::TCoreVariableChangeMessage(const std::string& Name, const Platform::Variant& Value,
                                                       TVariableScope VariableScope, bool IsReset,
                                                       const std::string& ProjectID)
  : TMessageRecord(ID), Name(Name), Value(Value), VariableScope(VariableScope), IsReset(IsReset),
    ProjectID(ProjectID)
{
}

} // namespace Kavlo
