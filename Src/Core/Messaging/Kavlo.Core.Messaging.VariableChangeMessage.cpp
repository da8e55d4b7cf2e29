/*
 * Builds the variable change record: gives the TMessageRecord base the fixed ID a target finds its
 * handler by, and copies the arguments into the members.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"

namespace Kavlo {

TCoreVariableChangeMessage::TCoreVariableChangeMessage(const std::string& AName, const Platform::Variant& AValue,
                                                       TVariableScope AVariableScope, bool AIsReset,
                                                       const std::string& AProjectID)
  : TMessageRecord(ID),
    Name(AName),
    Value(AValue),
    VariableScope(AVariableScope),
    IsReset(AIsReset),
    ProjectID(AProjectID)
{}

} // namespace Kavlo
