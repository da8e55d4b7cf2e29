#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Startup.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

namespace Kavlo::Python {

namespace {

namespace fs = std::filesystem;

// Where the standard library lies below the interpreter's home.
const std::string& StandardLibraryFolder()
{
  static const std::string folder =
    "lib/python" + std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
  return folder;
}

// The first folder above the library whose standard library folder holds
// os.py, as CPython finds its prefix from its program.
std::optional<fs::path> HomeOf(const fs::path& library)
{
  std::error_code ignored;
  for (fs::path folder = fs::absolute(library, ignored).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (fs::is_regular_file(folder / StandardLibraryFolder() / "os.py", ignored))
      return folder;
    if (folder == folder.root_path())
      break;
  }
  return std::nullopt;
}

[[noreturn]] void CannotStart(const std::string& library, const std::string& why, int errorCode)
{
  throw Platform::EOSError("The Python runtime " + library + " could not be started: " + why, errorCode);
}

void Check(const PyStatus& status, const std::string& library)
{
  if (PyStatus_Exception(status))
    CannotStart(library, status.err_msg ? status.err_msg : "it exited with " + std::to_string(status.exitcode),
                ELIBACC);
}

// A configuration, cleared when it goes.
class TConfig
{
public:
  TConfig() { PyConfig_InitIsolatedConfig(&FConfig); }
  ~TConfig() { PyConfig_Clear(&FConfig); }
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;
  PyConfig& operator*() { return FConfig; }

private:
  PyConfig FConfig;
};

} // namespace

void StartIsolatedInterpreter()
{
  const std::string library = PythonLibraryPath();
  const std::optional<fs::path> home = HomeOf(library);
  if (!home)
    CannotStart(library, "no folder above it holds " + StandardLibraryFolder() + "/os.py", ENOENT);
  TConfig config;
  (*config).install_signal_handlers = 0; // leaves the process's signal handlers alone
  Check(PyConfig_SetBytesString(&*config, &(*config).home, home->c_str()), library);
  Check(Py_InitializeFromConfig(&*config), library);
}

} // namespace Kavlo::Python
