#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

// A wait inside a member a script called, ended by the script's interrupt
// (a stop, a terminate): the member raises it, and the script stops there,
// whatever error handler it has.
namespace Kavlo {

// "Script execution interrupted."
class KAVLO_API EScriptCallInterrupted : public Exception
{
public:
  EScriptCallInterrupted();
};

} // namespace Kavlo
