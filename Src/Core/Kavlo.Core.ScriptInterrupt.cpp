/*
 * The constructor takes no text, so every interrupt carries the same message.
 */
#include "Core/Kavlo.Core.ScriptInterrupt.h"

namespace Kavlo {

EScriptCallInterrupted::EScriptCallInterrupted() : Exception("Script execution interrupted.") {}

} // namespace Kavlo
