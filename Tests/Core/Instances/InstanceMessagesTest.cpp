/*
 * Checks the messages that running instances send each other through sockets in a private folder:
 * requests to close a file and to reload packages. The fixture tests create receivers in a
 * temporary runtime folder, send from a child process or this one, and look at what arrives and at
 * the files left in the folder. The hash tests need no socket; they build close messages by hand
 * and check which open file answers them. A receiver has to exist before the send it is meant to
 * see.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.IPC.Addresses.h"
#include "Core/Messaging/Kavlo.Core.Messaging.IPC.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Kavlo;

namespace {

// Points XDG_RUNTIME_DIR at a folder of its own and puts the environment
// back afterwards.
class InstanceMessages : public ::testing::Test
{
protected:
  // The message folder is derived from this variable, so it has to be set before the first
  // receiver is made.
  void SetUp() override { FEnvironment.Set("XDG_RUNTIME_DIR", FRuntime); }

  // Runs send in a child process and waits for it.
  static void SendFromAnotherProcess(const std::function<void()>& send)
  {
    // The child ends with _exit, which skips static destructors and exit handlers and never
    // returns into the test. The parent's test state is therefore not torn down a second time. An
    // exception in send becomes exit code 1, which the parent sees.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        send();
        ::_exit(0);
      } catch (...) {
        ::_exit(1);
      }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Under /tmp: socket paths have to stay short.
  Kavlo::Testing::TTempFolder FFolder{"/tmp"};
  // Members are initialised in the order they are declared, so FFolder has to stay above this
  // line.
  std::string FRuntime = FFolder.Path();
  // Declared last and so destroyed first: the variables are restored before the folder object
  // goes.
  Kavlo::Testing::TScopedEnvironment FEnvironment;
};

// Builds a close message directly, with the hash and the full path both taken from the same path.
TInstanceMessage Close(bool force, std::uint32_t sender, const std::string& path)
{
  return {std::string(force ? ForceCloseMessageName : QuietCloseMessageName), sender, ZBFilePathHash(path),
          ZBClosePath(path)};
}

} // namespace

TEST_F(InstanceMessages, CloseRequestFromAnotherProcessIsRecognised)
{
  const IInstanceMessageReceiverPtr receiver = CreateInstanceMessageReceiver();
  struct stat folder;
  ASSERT_EQ(::stat(InstanceMessageFolder().c_str(), &folder), 0);
  EXPECT_EQ(InstanceMessageFolder(), FRuntime + "/Quenvale5");
  // The folder must be open to its owner alone.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  SendFromAnotherProcess([] { ZBSendBroadcastCloseRequest("/Work/Project ONE.qvp5", true, 7); });
  std::optional<TInstanceMessage> message = receiver->Receive(5000);
  ASSERT_TRUE(message);
  // The answer is 2 for a forced close, 1 for a quiet one and 0 when the request doesn't concern
  // this file or comes from the asking instance itself.
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/Work/Project ONE.qvp5", 1), 2);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/work/project one.qvp5", 1), 0); // another file
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/Work/Project TWO.qvp5", 1), 0);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/Work/Project ONE.qvp5", 7), 0); // its own request
  EXPECT_FALSE(ZBMessageIsPackageReloadRequest(*message));

  // The dots resolve to "/Work/Project ONE.qvp5", so the request still meets the open file.
  SendFromAnotherProcess([] { ZBSendBroadcastCloseRequest("/Work/./x/../Project ONE.qvp5", false, 7); });
  message = receiver->Receive(5000);
  ASSERT_TRUE(message);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/Work/Project ONE.qvp5", 1), 1);

  SendFromAnotherProcess([] { ZBSendReloadPackagesMessage(); });
  message = receiver->Receive(5000);
  ASSERT_TRUE(message);
  EXPECT_TRUE(ZBMessageIsPackageReloadRequest(*message));
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(*message, "/", 1), 0);

  // Three messages were sent and three taken, so the queue is empty.
  EXPECT_FALSE(receiver->Receive(0));
}

TEST_F(InstanceMessages, BroadcastReachesEveryReceiverAndRemovesStaleSockets)
{
  const IInstanceMessageReceiverPtr first = CreateInstanceMessageReceiver();
  const IInstanceMessageReceiverPtr second = CreateInstanceMessageReceiver();
  const std::string stale = InstanceMessageFolder() + "/instance-gone.sock";
  {
    const int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy writes no terminating zero; the zeroed address supplies it.
    stale.copy(address.sun_path, stale.size());
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket); // the file stays, nobody listens
  }
  ZBSendReloadPackagesMessage();
  EXPECT_TRUE(first->Receive(5000));
  EXPECT_TRUE(second->Receive(5000));
  EXPECT_FALSE(std::filesystem::exists(stale));

  {
    const IInstanceMessageReceiverPtr gone = CreateInstanceMessageReceiver();
  } // its socket goes, the others stay
  // Only the sockets of first and second remain: the broadcast removed the stale one, and the
  // third receiver took its own away when it was destroyed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(InstanceMessageFolder()), {}), 2);
  ZBSendReloadPackagesMessage();
  EXPECT_TRUE(first->Receive(5000));
  EXPECT_TRUE(second->Receive(5000));
}

TEST_F(InstanceMessages, AFolderTooLongForASocketAddressStillCarriesMessages)
{
  // The two names and their slashes add 122 characters to the runtime path, more than sun_path
  // holds.
  const std::string deep = FRuntime + "/" + std::string(60, 'a') + "/" + std::string(60, 'b');
  std::filesystem::create_directories(deep);
  FEnvironment.Set("XDG_RUNTIME_DIR", deep);
  ASSERT_GT(InstanceMessageFolder().size(), sizeof(sockaddr_un::sun_path));

  const IInstanceMessageReceiverPtr receiver = CreateInstanceMessageReceiver();
  SendFromAnotherProcess([] { ZBSendReloadPackagesMessage(); });
  const std::optional<TInstanceMessage> message = receiver->Receive(5000);
  ASSERT_TRUE(message);
  EXPECT_TRUE(ZBMessageIsPackageReloadRequest(*message));
}

TEST_F(InstanceMessages, FolderOthersCanReachIsRefused)
{
  // Without a runtime folder the name falls back to the temporary folder, with the user id added
  // to keep users apart.
  FEnvironment.Unset("XDG_RUNTIME_DIR");
  FEnvironment.Set("TMPDIR", FRuntime);
  const std::string folder = FRuntime + "/Quenvale5-" + std::to_string(::getuid());
  EXPECT_EQ(InstanceMessageFolder(), folder);
  {
    const IInstanceMessageReceiverPtr receiver = CreateInstanceMessageReceiver();
    ::chmod(folder.c_str(), 0755);
    ZBSendReloadPackagesMessage(); // not sent into a folder others can reach
    EXPECT_FALSE(receiver->Receive(0));
  }
  // The folder still has mode 0755 here. A new receiver refuses it instead of tightening the mode.
  EXPECT_THROW(CreateInstanceMessageReceiver(), Exception);
}

TEST(InstanceMessageHash, LowerCasedFullPathIsHashedAndTheFullPathCarried)
{
  // For this short path the value comes from multiplying by 16 and adding the next byte: 47, 872,
  // 13999, 224081, 3585394.
  EXPECT_EQ(ZBFilePathHash("/x/ab"), 3585394u);
  EXPECT_EQ(ZBFilePathHash("/TMP/\xC3\x84rger/Projekt \xF0\x9F\x98\x80 build.QVP5"), 198601173u);
  // The path is made absolute and its dots and double slashes are resolved, but its case is kept.
  EXPECT_EQ(ZBClosePath("/TMP//a/./b/../C.qvp5"), "/TMP/a/C.qvp5");

  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(ZBClosePath("Sub/File.qvp5"), cwd + "/Sub/File.qvp5");
  // Hashing ignores case, so the hash alone can't tell such files apart.
  EXPECT_EQ(ZBFilePathHash("Sub/File.qvp5"), ZBFilePathHash(cwd + "/SUB/FILE.QVP5"));
}

// Names that differ only in case are two files: a request for one never
// closes the other, however its name is written.
TEST(InstanceMessageHash, CloseRequestsCompareFullPathsExactly)
{
  const std::string cwd = std::filesystem::current_path().string();
  const struct
  {
    std::string OpenFile;
    std::uint8_t Answer;
  } cases[] = {
    {"/w/App.qvp5", 2}, {"/w/./sub/../App.qvp5", 2}, {"/w/app.qvp5", 0}, {"/W/APP.QVP5", 0}, {"/w/App.QVP5", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(Close(true, 1, "/w/App.qvp5"), c.OpenFile, 2), c.Answer) << c.OpenFile;
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(Close(false, 1, cwd + "/Sub/App.qvp5"), "Sub/App.qvp5", 2), 1);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(Close(false, 1, cwd + "/Sub/App.qvp5"), "sub/app.qvp5", 2), 0);
}

TEST(InstanceMessageHash, EqualHashesOfDifferentPathsCloseNothing)
{
  // The last two characters add up alike: 97 * 16 + 98 and 96 * 16 + 114 are both 1650. Only the
  // path carried in the message separates the two files.
  ASSERT_EQ(ZBFilePathHash("/x/ab"), ZBFilePathHash("/x/`r"));
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(Close(false, 1, "/x/ab"), "/x/`r", 2), 0);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(Close(false, 1, "/x/ab"), "/x/ab", 2), 1);

  // Flipping one bit breaks the match between hash and path.
  TInstanceMessage forged = Close(true, 1, "/x/ab");
  forged.LParam ^= 1; // the path alone is not enough either
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest(forged, "/x/ab", 2), 0);
  EXPECT_EQ(ZBCheckForCloseZarnbuildRequest({"Other Message", 1, forged.LParam, forged.Path}, "/x/ab", 2), 0);
}
