#pragma once

#include <memory>

namespace Kavlo {

class IScriptBackend;

// A JavaScript interpreter (one Duktape heap) serving one script host.
std::unique_ptr<IScriptBackend> CreateJavaScriptBackend();

// Makes the script host run "JavaScript" on this backend and registers the
// engine classes of the hosted languages.
void RegisterJavaScriptBackend();

} // namespace Kavlo
