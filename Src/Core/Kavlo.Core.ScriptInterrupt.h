#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.ErrorInfo.h"
#include "Platform/Kavlo.Platform.Exception.h"

// A wait inside a member a script called, ended by the script's interrupt
// (a stop, a terminate): the member raises it, and the script stops there,
// whatever error handler it has.
namespace Kavlo {

// The status script objects report it with in their exception record: one
// of our own (the customer bit set), which no other object reports; a
// language's error handler does not take it.
inline constexpr Platform::HRESULT ScriptCallInterruptedStatus = static_cast<Platform::HRESULT>(0xA0000001);

// "Script execution interrupted."
class KAVLO_API EScriptCallInterrupted : public Exception
{
public:
  EScriptCallInterrupted();
};

} // namespace Kavlo
