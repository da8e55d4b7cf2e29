/*
 * Checks how the PythonLibraryDir option is turned into a library to load and a home to start
 * with, and how a home is worked out from a library file. The fixture builds a small tree of
 * installations in a scratch folder for each test, and the cases compare whole results or whole
 * error texts with paths in that tree. The library files are empty, so only names, folders and
 * links can decide a result.
 */
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"

#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Runtime.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Kavlo::Python;
using Kavlo::Testing::TTempFolder;

namespace {

namespace fs = std::filesystem;

// Python installations in a scratch folder, only as the start looks at
// them (empty files):
//   prefix/lib/pythonX.Y/os.py, prefix/lib/arch/<library>;
//   alias, a link to prefix/lib/arch (as /lib links to /usr/lib);
//   own/lib/pythonX.Y/os.py with own/lib/<library>;
//   stdlib, a link to prefix/lib/pythonX.Y;
//   other/lib/python3.0/os.py, a standard library of another version;
//   empty/, custom.so.
class PythonRuntimeTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    for (const char* home : {"prefix", "own"}) {
      fs::create_directories(Path(home) / StandardLibrary());
      Touch(Path(home) / StandardLibrary() / "os.py");
    }
    fs::create_directories(Path("prefix/lib/arch"));
    // In prefix the library sits one folder deeper than in own, so the cases can tell an
    // installation with the library directly in lib from one without it there.
    Touch(Path("prefix/lib/arch") / EnginePythonLibrary());
    Touch(Path("own/lib") / EnginePythonLibrary());
    fs::create_directory_symlink(Path("prefix/lib/arch"), Path("alias"));
    fs::create_directory_symlink(Path("prefix") / StandardLibrary(), Path("stdlib"));
    fs::create_directories(Path("other/lib/python3.0"));
    Touch(Path("other/lib/python3.0/os.py"));
    fs::create_directories(Path("empty"));
    Touch(Path("custom.so"));
  }

  // The name must be relative: with an absolute right operand, the / of a path drops the scratch
  // folder.
  fs::path Path(const std::string& name) const { return fs::path(FFolder.Path()) / name; }
  // The path with links resolved, as the start gives a home.
  std::string Real(const std::string& name) const { return fs::canonical(Path(name)).string(); }

  // Takes the version from the Python headers the test is compiled with, so 3.11 gives
  // lib/python3.11.
  static std::string StandardLibrary()
  {
    return "lib/python" + std::to_string(PY_MAJOR_VERSION) + "." + std::to_string(PY_MINOR_VERSION);
  }
  // Creates the file or empties it. The stream neither makes missing folders nor throws, so the
  // parent folder has to exist first.
  static void Touch(const fs::path& file) { std::ofstream(file).flush(); }

  // The error PythonRuntimeOf raises; "" when it raises none.
  static std::string RuntimeError(const std::string& libraryDir)
  {
    // Only EOSError is turned into text; an exception of another type leaves the helper and fails
    // the test.
    try {
      PythonRuntimeOf(libraryDir);
      return {};
    } catch (const Kavlo::Platform::EOSError& error) {
      return error.what();
    }
  }

private:
  TTempFolder FFolder;
};

TEST_F(PythonRuntimeTest, TheOptionNamesALibraryItsFolderOrAnInstallation)
{
  const std::string engineLibrary = EnginePythonLibrary();
  // The expected pair is the library, then the home. Naming a library or its folder leaves the
  // home empty and keeps links as written (alias stays alias), while naming an installation gives
  // its resolved home. For prefix the library stays a bare name, because prefix/lib does not hold
  // it.
  const struct
  {
    std::string LibraryDir;
    TPythonRuntime Expected;
  } cases[] = {
    {"", {engineLibrary, ""}},
    {Path("custom.so").string(), {Path("custom.so").string(), ""}},
    {Path("prefix/lib/arch").string(), {(Path("prefix/lib/arch") / engineLibrary).string(), ""}},
    {Path("alias").string(), {(Path("alias") / engineLibrary).string(), ""}},
    {Path("prefix").string(), {engineLibrary, Real("prefix")}},
    {Path("own").string(), {(Path("own/lib") / engineLibrary).string(), Real("own")}},
    // The standard library's folder, as os.__file__ names it: its installation.
    {(Path("prefix") / StandardLibrary()).string(), {engineLibrary, Real("prefix")}},
    {(Path("own") / StandardLibrary()).string(),
     {(fs::path(Real("own")) / "lib" / engineLibrary).string(), Real("own")}},
    {Path("stdlib").string(), {engineLibrary, Real("prefix")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LibraryDir);
    EXPECT_EQ(PythonRuntimeOf(c.LibraryDir), c.Expected);
  }
}

TEST_F(PythonRuntimeTest, AnOptionThatNamesNoRuntimeCannotStartItAndSaysWhy)
{
  const std::string empty = Path("empty").string();
  const std::string missing = Path("missing").string();
  const std::string other = Path("other/lib/python3.0").string();
  // The cases go from a relative path to a missing one, a folder with nothing useful in it, and a
  // folder that does hold os.py but has the wrong version in its path.
  const struct
  {
    std::string LibraryDir;
    std::string Error;
  } cases[] = {
    {"lib/python", "The Python runtime lib/python could not be started: PythonLibraryDir is not an absolute path"},
    {missing, "The Python runtime " + missing + " could not be started: PythonLibraryDir names no such file or folder"},
    {empty,
     "The Python runtime " + empty + " could not be started: PythonLibraryDir names a folder that holds neither " +
       EnginePythonLibrary() + " nor os.py (itself or in its " + StandardLibrary() + ")"},
    {other,
     "The Python runtime " + other +
       " could not be started: PythonLibraryDir names a standard library that is not the " + StandardLibrary() +
       " of an installation"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RuntimeError(c.LibraryDir), c.Error);
}

TEST_F(PythonRuntimeTest, TheHomeIsFoundAboveTheLibrarysRealPath)
{
  fs::create_directories(Path("bin"));
  // No standard library lies above bin, so prefix can be found only by following this link.
  fs::create_symlink(Path("prefix/lib/arch") / EnginePythonLibrary(), Path("bin/libpython.so"));
  for (const std::string library : {"prefix/lib/arch/", "alias/", "bin/libpython.so"}) {
    // An entry that ends in a slash is a folder and gets the library's name appended; the other
    // entry is already the file.
    const fs::path file = library.ends_with('/') ? Path(library) / EnginePythonLibrary() : Path(library);
    EXPECT_EQ(PythonHomeOf(file.string()), Real("prefix")) << library;
  }
}

} // namespace
