// The main of every test program. As gtest's own, plus one kind of pattern
// in --gtest_filter: "@<folder>" (relative to Tests/, e.g. @Core/Messaging)
// stands for every test defined in a source of that folder, so a program
// that holds the tests of several folders lists and runs them folder by
// folder (CTest's discovery does, see kavlo_add_test_suite):
//   Tests.Core.Running --gtest_filter=@Core/Messaging-*Slow*
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Whether the source file lies directly in Tests/<folder>/ (of any checkout:
// the path is the one the test's source was compiled from).
bool DefinedInFolder(std::string_view file, std::string_view folder)
{
  const std::size_t slash = file.rfind('/');
  if (slash == std::string_view::npos)
    return false;
  const std::string_view directory = file.substr(0, slash);
  const std::string suffix = "Tests/" + std::string(folder);
  if (directory.size() < suffix.size() || directory.substr(directory.size() - suffix.size()) != suffix)
    return false;
  return directory.size() == suffix.size() || directory[directory.size() - suffix.size() - 1] == '/';
}

// The pattern with "@<folder>" replaced by the full names of the folder's
// tests. The pattern itself stays in front: it matches no test, so a folder
// without tests selects none rather than, as an empty filter would, all.
std::string ExpandFolder(const std::string& pattern)
{
  if (pattern.empty() || pattern.front() != '@')
    return pattern;
  const std::string_view folder = std::string_view(pattern).substr(1);
  std::string expanded = pattern;
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  for (int suite = 0; suite < tests.total_test_suite_count(); ++suite) {
    const ::testing::TestSuite& testSuite = *tests.GetTestSuite(suite);
    for (int test = 0; test < testSuite.total_test_count(); ++test) {
      const ::testing::TestInfo& info = *testSuite.GetTestInfo(test);
      if (DefinedInFolder(info.file(), folder))
        expanded.append(":").append(info.test_suite_name()).append(".").append(info.name());
    }
  }
  return expanded;
}

// The filter with each "@<folder>" pattern expanded, in the positive part
// and in the negative one (after the first '-').
std::string ExpandFolders(const std::string& filter)
{
  std::string expanded;
  std::size_t start = 0;
  while (start <= filter.size()) {
    const std::size_t end = filter.find_first_of(":-", start);
    const std::size_t stop = end == std::string::npos ? filter.size() : end;
    expanded += ExpandFolder(filter.substr(start, stop - start));
    if (end == std::string::npos)
      break;
    expanded += filter[end];
    start = end + 1;
  }
  return expanded;
}

} // namespace

int main(int argc, char** argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(filter, ExpandFolders(GTEST_FLAG_GET(filter)));
  return RUN_ALL_TESTS();
}
