#pragma once

namespace Kavlo {

// Publishes to the scripts of every engine bound to an action its variables
// object (as "ZBVariables", "QVVariables", "ZBVars" and "QVVars") and the
// process-wide trigger files (as "ZBTriggerFiles").
void RegisterScriptActionItems();

} // namespace Kavlo
