#pragma once

#include <string>
#include <string_view>

namespace Kavlo::Testing {

// The checkout's folder and its build folder. They come from one source that
// CMake writes into the build folder, never from compile flags, so no other
// object of the tests depends on where the checkout is and the compiler cache
// serves them to any clone.
extern const char* const SourceDir;
extern const char* const BuildDir;

inline std::string JoinTestPath(std::string_view folder, std::string_view relative)
{
  std::string path(folder);
  if (!relative.empty())
    path.append("/").append(relative);
  return path;
}

// A file or folder of the checkout, of the build folder, of Tests/Fixtures.
inline std::string SourcePath(std::string_view relative)
{
  return JoinTestPath(SourceDir, relative);
}

inline std::string BuildPath(std::string_view relative)
{
  return JoinTestPath(BuildDir, relative);
}

inline std::string FixturePath(std::string_view relative = {})
{
  return JoinTestPath(SourcePath("Tests/Fixtures"), relative);
}

} // namespace Kavlo::Testing
