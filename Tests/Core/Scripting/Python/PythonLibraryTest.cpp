#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Library.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <string>

using namespace Kavlo::Python;

namespace {

// The error of opening the file as the Python library; "" when it opened.
std::string OpenError(const std::string& fileName)
{
  try {
    OpenPythonLibrary(fileName);
    return {};
  } catch (const Kavlo::Platform::EOSError& error) {
    return error.what();
  }
}

} // namespace

TEST(PythonLibrary, AFileThatIsNotThePythonLibraryIsRefusedByName)
{
  const std::string missing = OpenError("libpython-none.so.1.0");
  EXPECT_NE(missing.find("The Python runtime library libpython-none.so.1.0 could not be loaded: "), std::string::npos)
    << missing;
  EXPECT_NE(missing.find("No such file"), std::string::npos) << missing;

  const std::string other = OpenError("libz.so.1");
  EXPECT_EQ(other, "The Python runtime library libz.so.1 could not be loaded: it has no PyBool_FromLong");

  // Whatever was refused, the library the engine was built with opens.
  EXPECT_NO_THROW(OpenPythonLibrary());
}
