/*
 * Starts the embedded interpreter from an isolated configuration given only its home, and turns a
 * failed step into an EOSError naming the opened library.
 */
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Startup.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Runtime.h"

#include <cerrno>
#include <string>

namespace Kavlo::Python {

namespace {

void Check(const PyStatus& status, const std::string& library)
{
  // Holds for an exit request as well as an error; an exit has no message, so its code is given,
  // as "it exited with 1".
  if (PyStatus_Exception(status))
    CannotStartPython(library, status.err_msg ? status.err_msg : "it exited with " + std::to_string(status.exitcode),
                      ELIBACC);
}

// A configuration, cleared when it goes.
class TConfig
{
public:
  TConfig() { PyConfig_InitIsolatedConfig(&FConfig); }
  ~TConfig() { PyConfig_Clear(&FConfig); }
  // A copy would share the configuration's strings, and both destructors would free them.
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;
  PyConfig& operator*() { return FConfig; }

private:
  PyConfig FConfig;
};

} // namespace

void StartIsolatedInterpreter(const std::string& home)
{
  const std::string library = PythonLibraryPath();
  const std::string folder = home.empty() ? PythonHomeOf(library) : home;
  TConfig config;
  (*config).install_signal_handlers = 0; // leaves the process's signal handlers alone
  // Decoding the path preinitializes Python from this configuration, so it must already be
  // isolated here.
  Check(PyConfig_SetBytesString(&*config, &(*config).home, folder.c_str()), library);
  Check(Py_InitializeFromConfig(&*config), library);
}

} // namespace Kavlo::Python
