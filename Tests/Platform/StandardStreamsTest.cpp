#include "Platform/Kavlo.Platform.StandardStreams.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using Kavlo::Testing::TTempFolder;

namespace {

// In a child with the given standard streams closed: after the streams are
// kept open, a file the process opens gets none of their places, and what
// is printed does not reach it. The child's exit code says which check
// failed (0: none).
int ClosedStreamsChild(const std::vector<int>& closed, const std::string& file)
{
  for (const int stream : closed)
    ::close(stream);
  if (!Kavlo::Platform::KeepStandardStreamsOpen())
    return 1;
  const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (handle <= STDERR_FILENO)
    return 2;
  if (::write(handle, "data", 4) != 4)
    return 3;
  for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
    if (::write(stream, "printed", 7) != 7)
      return 4;
  return ::fcntl(STDIN_FILENO, F_GETFD) < 0 ? 5 : 0;
}

} // namespace

TEST(StandardStreams, AClosedStreamStaysClosedWhateverTheProcessOpens)
{
  const std::vector<std::vector<int>> cases = {{STDOUT_FILENO},
                                               {STDOUT_FILENO, STDERR_FILENO},
                                               {STDERR_FILENO},
                                               {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                                               {STDIN_FILENO}};
  for (const std::vector<int>& closed : cases) {
    TTempFolder folder;
    const std::string file = folder.Path() + "/data.txt";
    const pid_t child = ::fork();
    if (child == 0)
      ::_exit(ClosedStreamsChild(closed, file));
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string shown = "closed streams: " + testing::PrintToString(closed);
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    EXPECT_EQ(TTempFolder::Read(file), "data") << shown;
  }
}
