#pragma once

#include <functional>
#include <mutex>

// The engine's logs as the runner lets them open: while a log opens its
// archive is made, upgraded or mended, which a process's end must not cut
// short; the rest of a project's load may be.
namespace Kavlo::Runner {

// Installs, over the instance-log services InitCore installed, services
// whose logs hold lock while they open or are saved under another name, and
// that call onNewLog on the loading thread as an instance makes its log
// (inside the project's load, before the log opens). Call once, after
// InitCore, before a project loads. Never raises.
void HoldWhileLogsOpen(std::mutex& lock, std::function<void()> onNewLog);

} // namespace Kavlo::Runner
