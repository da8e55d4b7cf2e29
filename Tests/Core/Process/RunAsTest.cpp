/*
 * Checks starting a program under another account and verifying that account's password. The start
 * test needs root and skips without it; it sends the child's output to a file, reaps the child and
 * then compares what it reported about itself. The password test collects refusal messages and
 * expects identical text for different causes.
 */
#include "Core/Process/Kavlo.Core.Process.RunAs.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

using namespace Kavlo;

namespace {

// The account "nobody" exists on every Debian machine and cannot log in.
bool NobodyAccount(TRunAsAccount& account)
{
  const passwd* entry = ::getpwnam("nobody");
  if (!entry)
    return false;
  account.Name = entry->pw_name;
  account.Uid = entry->pw_uid;
  account.Gid = entry->pw_gid;
  // Only the account's primary group is listed.
  account.Groups = {entry->pw_gid};
  return true;
}

} // namespace

TEST(RunAsTest, ChildRunsWithTheAccountsIdentityFolderAndStreams)
{
  TRunAsAccount account;
  if (!CanRunAsAnotherUser() || !NobodyAccount(account))
    GTEST_SKIP() << "needs root and the account nobody";
  // The folder is created by root, so its mode is opened up next; otherwise the other account
  // might be unable to enter it as its start folder.
  const Testing::TTempFolder folder;
  ::chmod(folder.Path().c_str(), 0777);
  const std::string outputName = folder.File("out.txt");
  // Opened here by root, so the child needs no rights to the file itself. O_CLOEXEC closes this
  // descriptor when the program starts, and the child writes through its standard output instead.
  const int output = ::open(outputName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(output, 0);

  const char* environment[] = {"KV_MARK=set", nullptr};
  TRunAsStart start;
  start.Program = "sh"; // found along $PATH
  start.Arguments = {"sh", "-c", "id -u; id -g; pwd; echo $KV_MARK"};
  start.Environment = const_cast<char* const*>(environment);
  start.StartDir = folder.Path();
  start.StdHandles[1] = output;
  // Starts at -1, so the check for 0 shows that the call really set it.
  int error = -1;
  const pid_t pid = SpawnAsAccount(account, start, error);
  ::close(output);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(error, 0);
  // Reaping waits for the child's end, so its output is complete when the file is read next.
  EXPECT_EQ(Platform::ExitCodeOfStatus(Platform::ReapChild(pid)), 0u);
  EXPECT_EQ(Testing::TTempFolder::Read(outputName),
            std::to_string(account.Uid) + "\n" + std::to_string(account.Gid) + "\n" + folder.Path() + "\nset\n");

  start.Program = "/no/such/program";
  // The descriptor was closed above and its number must not be handed to a second start.
  start.StdHandles[1] = -1;
  // A program that cannot be started gives 0 in place of a pid, and the cause comes back in error.
  EXPECT_EQ(SpawnAsAccount(account, start, error), 0);
  EXPECT_EQ(error, ENOENT);
}

TEST(RunAsTest, AnUnknownAccountAndAWrongPasswordGetTheSameAnswer)
{
  if (!CanRunAsAnotherUser())
    GTEST_SKIP() << "needs root";
  const auto refusal = [](const std::string& userName, const std::string& password) {
    try {
      CheckRunAsAccount(userName, password);
    } catch (const Exception& e) {
      return e.Message();
    }
    // Reached only if no exception came; the text differs from the expected message, so an
    // accepted password fails the test.
    return std::string("accepted");
  };
  // nobody exists and has no password that could be accepted.
  const struct
  {
    const char* UserName;
    const char* Password;
  } cases[] = {{"no-such-account-kv", "guess"}, {"nobody", "guess"}, {"", "guess"}};
  // An unknown name, an existing account and an empty name must be answered alike, so that the
  // message does not tell which accounts exist.
  for (const auto& c : cases) {
    const std::string message = refusal(c.UserName, c.Password);
    EXPECT_EQ(message, "the account's password was not accepted (Authentication failure)") << c.UserName;
    EXPECT_EQ(message.find("guess"), std::string::npos);
  }
}
