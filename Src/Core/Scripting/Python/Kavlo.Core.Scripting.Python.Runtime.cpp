#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Runtime.h"

#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <filesystem>
#include <memory>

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

bool HoldsOsModule(const fs::path& folder)
{
  std::error_code ignored;
  return fs::is_regular_file(folder / "os.py", ignored);
}

bool IsHome(const fs::path& folder)
{
  return HoldsOsModule(folder / StandardLibraryFolder());
}

// The path with every link resolved; as absolute as it gets when part of it
// is missing.
fs::path RealPath(const fs::path& path)
{
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::absolute(path, error) : real;
}

// The Python installed at home: its own library in its lib/ when it has
// one, else the engine's.
TPythonRuntime InstalledRuntime(const fs::path& home)
{
  std::error_code ignored;
  const fs::path own = home / "lib" / EnginePythonLibrary();
  return {fs::is_regular_file(own, ignored) ? own.string() : EnginePythonLibrary(), RealPath(home).string()};
}

// The installation whose standard library the folder is: the home two
// folders above its real path, when that home's lib/pythonX.Y is this
// folder (a standard library of another version is refused, not swapped for
// the engine's own).
TPythonRuntime StandardLibraryRuntime(const std::string& libraryDir)
{
  const fs::path home = RealPath(libraryDir).parent_path().parent_path();
  std::error_code error;
  if (!IsHome(home) || !fs::equivalent(home / StandardLibraryFolder(), libraryDir, error))
    CannotStartPython(libraryDir,
                      "PythonLibraryDir names a standard library that is not the " + StandardLibraryFolder() +
                        " of an installation",
                      ENOENT);
  return InstalledRuntime(home);
}

} // namespace

void CannotStartPython(const std::string& runtime, const std::string& why, int errorCode)
{
  throw Platform::EOSError("The Python runtime " + runtime + " could not be started: " + why, errorCode);
}

TPythonRuntime PythonRuntimeOf(const std::string& libraryDir)
{
  if (libraryDir.empty())
    return {EnginePythonLibrary(), {}};
  const fs::path given(libraryDir);
  if (!given.is_absolute())
    CannotStartPython(libraryDir, "PythonLibraryDir is not an absolute path", EINVAL);
  std::error_code ignored;
  if (fs::is_regular_file(given, ignored))
    return {libraryDir, {}};
  if (!fs::is_directory(given, ignored))
    CannotStartPython(libraryDir, "PythonLibraryDir names no such file or folder", ENOENT);
  if (const fs::path library = given / EnginePythonLibrary(); fs::is_regular_file(library, ignored))
    return {library.string(), {}};
  if (HoldsOsModule(given))
    return StandardLibraryRuntime(libraryDir);
  if (!IsHome(given))
    CannotStartPython(libraryDir,
                      "PythonLibraryDir names a folder that holds neither " + std::string(EnginePythonLibrary()) +
                        " nor os.py (itself or in its " + StandardLibraryFolder() + ")",
                      ENOENT);
  return InstalledRuntime(given);
}

TPythonRuntime ConfiguredPythonRuntime()
{
  std::string libraryDir;
  try {
    if (const std::shared_ptr<IZBScriptOptions> options = ScriptOptions())
      libraryDir = options->GetPythonLibraryDir();
  } catch (const std::exception&) {
    // No options service: the engine's own library.
  }
  return PythonRuntimeOf(libraryDir);
}

std::string PythonHomeOf(const std::string& library)
{
  for (fs::path folder = RealPath(library).parent_path(); !folder.empty(); folder = folder.parent_path()) {
    if (IsHome(folder))
      return folder.string();
    if (folder == folder.root_path())
      break;
  }
  CannotStartPython(library, "no folder above it holds " + StandardLibraryFolder() + "/os.py", ENOENT);
}

} // namespace Kavlo::Python
