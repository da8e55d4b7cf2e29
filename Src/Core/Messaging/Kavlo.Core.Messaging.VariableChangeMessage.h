#pragma once

#include "Core/Kavlo.Core.Types.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// Reports a variable change on a variable message channel, for hosts that
// subscribe to it. The value is what may be shown: secrets arrive masked.
struct KAVLO_API TCoreVariableChangeMessage : TMessageRecord
{
  static constexpr std::uint32_t ID = 5190;

  TCoreVariableChangeMessage(const std::string& AName, const Platform::Variant& AValue, TVariableScope AVariableScope,
                             bool AIsReset, const std::string& AProjectID);

  std::string Name;
  Platform::Variant Value;
  TVariableScope VariableScope;
  // The change comes from a reset.
  bool IsReset;
  // The owner ID of the channel it was posted on.
  std::string ProjectID;
};

} // namespace Kavlo
