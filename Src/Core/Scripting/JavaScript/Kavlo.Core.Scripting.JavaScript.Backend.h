#pragma once

#include <cstddef>
#include <memory>

namespace Kavlo {

class IScriptBackend;

// A JavaScript interpreter (one Duktape heap) serving one script host.
std::unique_ptr<IScriptBackend> CreateJavaScriptBackend();

// The most memory one interpreter may hold (1 GiB unless set): a script
// that needs more fails with a JavaScript error saying it ran out of memory,
// and the interpreter stays usable. A change holds for every interpreter
// from its next allocation on.
void SetJavaScriptMemoryLimit(std::size_t bytes);
std::size_t GetJavaScriptMemoryLimit();

// Makes the script host run "JavaScript" on this backend and registers the
// engine classes of the hosted languages.
void RegisterJavaScriptBackend();

} // namespace Kavlo
