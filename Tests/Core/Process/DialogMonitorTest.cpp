#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.Utils.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayWindows.h"

#include "Support/Eventually.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"
#include "Support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Kavlo;
using Kavlo::Testing::Eventually;

namespace {

// A program the test starts as the leader of its own process group (as the
// engine starts its children), its output dropped; killed with its group
// and reaped at the end.
class TWatchedProgram
{
public:
  explicit TWatchedProgram(std::vector<std::string> arguments)
  {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    Platform::TSpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    const Platform::TSpawnAttributes attributes(true);
    EXPECT_EQ(::posix_spawn(&Pid, argv[0], actions.Get(), attributes.Get(), argv.data(), environ), 0);
  }
  ~TWatchedProgram()
  {
    if (!FReaped)
      ::kill(-Pid, SIGKILL);
    Status();
  }
  TWatchedProgram(const TWatchedProgram&) = delete;
  TWatchedProgram& operator=(const TWatchedProgram&) = delete;

  // The wait status once the program has ended.
  int Status()
  {
    if (!FReaped)
      FStatus = Platform::ReapChild(Pid);
    FReaped = true;
    return FStatus;
  }

  pid_t Pid = 0;

private:
  bool FReaped = false;
  int FStatus = 0;
};

// What the fake display shows, and what it was asked, shared by the test and
// the monitor's thread: one window owned by Owner, a dialog (when Dialog)
// that either shows at every listing or at every other one, and that closes
// after the first request (ClosesAfter 1), the second (2) or never (0).
// While Frozen, a request does not return (as one to a display that has
// stopped answering), and Held says one waits.
struct TFakeScreen
{
  std::mutex Lock;
  std::condition_variable Thawed;
  bool Frozen = false;
  bool Held = false;
  pid_t Owner = 0;
  bool Dialog = true;
  bool EveryOtherListing = false;
  int ClosesAfter = 0;
  int Opened = 0;
  int Listings = 0;
  bool Closed = false;
  std::vector<std::string> Requests;
};

class TFakeDisplay : public Platform::IDisplayWindows
{
public:
  explicit TFakeDisplay(std::shared_ptr<TFakeScreen> screen) : FScreen(std::move(screen)) {}

  std::vector<Platform::TDisplayWindow> TopLevelWindows() override
  {
    const std::lock_guard lock(FScreen->Lock);
    ++FScreen->Listings;
    return {{7, FScreen->Owner}};
  }
  bool IsDialog(std::uint32_t window) override
  {
    const std::lock_guard lock(FScreen->Lock);
    const bool shown = !FScreen->EveryOtherListing || FScreen->Listings % 2 == 1;
    return window == 7 && FScreen->Dialog && shown && !FScreen->Closed;
  }
  std::vector<std::string> Texts(std::uint32_t) override { return {"Disk full", "Cannot write"}; }
  void RequestClose(std::uint32_t) override { Request("window"); }
  void RequestCloseByManager(std::uint32_t) override { Request("manager"); }

private:
  void Request(const std::string& by)
  {
    std::unique_lock lock(FScreen->Lock);
    FScreen->Held = FScreen->Frozen;
    FScreen->Thawed.wait(lock, [&] { return !FScreen->Frozen; });
    FScreen->Requests.push_back(by);
    FScreen->Closed = FScreen->Closed || static_cast<int>(FScreen->Requests.size()) == FScreen->ClosesAfter;
  }

  std::shared_ptr<TFakeScreen> FScreen;
};

// Settings that poll every intervalMs through the fake display.
TDialogMonitorSettings FakeSettings(const std::shared_ptr<TFakeScreen>& screen, int intervalMs = 20)
{
  return {intervalMs, 10, [screen]() -> std::unique_ptr<Platform::IDisplayWindows> {
            const std::lock_guard lock(screen->Lock);
            ++screen->Opened;
            return std::make_unique<TFakeDisplay>(screen);
          }};
}

bool EndedByKill(int status)
{
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct TFakeDialogCase
{
  const char* Name;
  bool OwnedByProgram;
  bool Dialog;
  bool EveryOtherListing;
  int ClosesAfter;
  TZBDialogState State;
  std::vector<std::string> Requests;
};

class DialogMonitorFakeDisplay : public testing::TestWithParam<TFakeDialogCase>
{};

// An idle program: the first poll finds it busy (the fingerprints start at
// nothing), every later one idle.
TEST_P(DialogMonitorFakeDisplay, ClosesOnlyADialogOfTheProgramSeenTwiceInARow)
{
  const TFakeDialogCase& test = GetParam();
  TWatchedProgram program({"/bin/sleep", "30"});
  const auto screen = std::make_shared<TFakeScreen>();
  screen->Owner = test.OwnedByProgram ? program.Pid : 1;
  screen->Dialog = test.Dialog;
  screen->EveryOtherListing = test.EveryOtherListing;
  screen->ClosesAfter = test.ClosesAfter;
  const IZBDialogMonitorPtr monitor = CreateDialogMonitor(program.Pid, FakeSettings(screen));

  // A tree that is ended stops the polls; otherwise enough of them pass.
  const auto listings = [&] {
    const std::lock_guard lock(screen->Lock);
    return screen->Listings;
  };
  ASSERT_TRUE(Eventually([&] { return listings() >= 8 || !monitor->GetRunning(); }));
  EXPECT_EQ(monitor->GetDialogState(), test.State);
  EXPECT_EQ(monitor->GetDialogText(), test.Requests.empty() ? "" : "Disk full\r\nCannot write\r\n");
  {
    const std::lock_guard lock(screen->Lock);
    EXPECT_EQ(screen->Requests, test.Requests);
    EXPECT_EQ(screen->Opened, 1);
  }
  const bool killed = test.State == TZBDialogState::dsDialogKilled;
  EXPECT_EQ(monitor->GetRunning(), !killed);
  if (killed) {
    EXPECT_TRUE(EndedByKill(program.Status()));
  }
}

using enum TZBDialogState;

INSTANTIATE_TEST_SUITE_P(
  Cases, DialogMonitorFakeDisplay,
  testing::Values(TFakeDialogCase{"ClosedByItsWindow", true, true, false, 1, dsDialogClosed, {"window"}},
                  TFakeDialogCase{
                    "ClosedByTheWindowManager", true, true, false, 2, dsDialogClosed, {"window", "manager"}},
                  TFakeDialogCase{"StaysSoTheTreeIsEnded", true, true, false, 0, dsDialogKilled, {"window", "manager"}},
                  TFakeDialogCase{"OfAnotherProcess", false, true, false, 0, dsNoDialog, {}},
                  TFakeDialogCase{"NoDialog", true, false, false, 0, dsNoDialog, {}},
                  TFakeDialogCase{"AnsweredWithinAPoll", true, true, true, 0, dsNoDialog, {}}),
  [](const testing::TestParamInfo<TFakeDialogCase>& test) { return std::string(test.param.Name); });

// The owner reads what the monitor found while the monitor waits for a
// display that has stopped answering, as the action does once its program
// has ended.
TEST(DialogMonitor, AReaderNeverWaitsForTheDisplay)
{
  TWatchedProgram program({"/bin/sleep", "30"});
  const auto screen = std::make_shared<TFakeScreen>();
  screen->Owner = program.Pid;
  screen->Frozen = true;
  const IZBDialogMonitorPtr monitor = CreateDialogMonitor(program.Pid, FakeSettings(screen));
  ASSERT_TRUE(Eventually([&] {
    const std::lock_guard lock(screen->Lock);
    return screen->Held;
  }));
  std::future<std::pair<TZBDialogState, std::string>> read = std::async(std::launch::async, [&] {
    monitor->GetRunning();
    return std::make_pair(monitor->GetDialogState(), monitor->GetDialogText());
  });
  const bool answered = Eventually([&] { return read.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  {
    const std::lock_guard lock(screen->Lock);
    screen->Frozen = false;
  }
  screen->Thawed.notify_all();
  ASSERT_TRUE(answered);
  EXPECT_EQ(read.get(), std::make_pair(TZBDialogState::dsDialogClosed, std::string("Disk full\r\nCannot write\r\n")));
}

// Activity shows at the next look and at no later one: a program that has
// worked and then waits for its input is idle at the look after.
TEST(DialogMonitor, ActivityShowsOnlyAtTheLookAfterIt)
{
  int input[2];
  int output[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  // Works (processor time, reads and a write) on each line until its input ends.
  const char* const arguments[] = {
    "/bin/sh", "-c", "while read line; do i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done; echo done; done", nullptr};
  Platform::TSpawnActions actions;
  ::posix_spawn_file_actions_adddup2(actions.Get(), input[0], 0);
  ::posix_spawn_file_actions_adddup2(actions.Get(), output[1], 1);
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, arguments[0], actions.Get(), nullptr, const_cast<char* const*>(arguments), environ), 0);
  ::close(input[0]);
  ::close(output[1]);
  const auto waitingForInput = [&] {
    std::vector<std::string_view> fields;
    std::string text;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::getline(stat, text);
    return ParseStatFields(text, fields) && !fields.empty() && fields.front() == "S";
  };

  TTreeActivity activity;
  EXPECT_TRUE(Eventually([&] { return waitingForInput() && !activity.Changed({pid}); }));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(::write(input[1], "go\n", 3), 3);
    char done[5] = {};
    ASSERT_EQ(::read(output[0], done, sizeof done), 5);
    ASSERT_TRUE(Eventually(waitingForInput));
    EXPECT_TRUE(activity.Changed({pid})) << round;
    EXPECT_FALSE(activity.Changed({pid})) << round;
  }
  ::close(input[1]);
  ::close(output[0]);
  Platform::ReapChild(pid);
}

// A program that keeps the processor busy and writes is never interrupted,
// whatever it shows.
TEST(DialogMonitor, ABusyProgramIsNeverTouched)
{
  TWatchedProgram program({"/bin/sh", "-c", "while :; do echo > /dev/null; done"});
  const auto screen = std::make_shared<TFakeScreen>();
  screen->Owner = program.Pid;
  const IZBDialogMonitorPtr monitor = CreateDialogMonitor(program.Pid, FakeSettings(screen, 100));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(monitor->GetDialogState(), dsNoDialog);
  EXPECT_TRUE(monitor->GetRunning());
  const std::lock_guard lock(screen->Lock);
  EXPECT_TRUE(screen->Requests.empty());
}

// Without a display the monitor follows the process and nothing more.
TEST(DialogMonitor, WithoutADisplayOnlyFollowsTheProcess)
{
  TWatchedProgram program({"/bin/sleep", "30"});
  const auto opened = std::make_shared<std::atomic<int>>(0);
  const IZBDialogMonitorPtr monitor = CreateDialogMonitor(program.Pid, {20, 10, [opened] {
                                                                          ++*opened;
                                                                          return nullptr;
                                                                        }});
  EXPECT_TRUE(Eventually([&] { return *opened == 1; }));
  EXPECT_TRUE(monitor->GetRunning());
  ::kill(program.Pid, SIGKILL);
  program.Status();
  EXPECT_FALSE(monitor->GetRunning());
  EXPECT_EQ(monitor->GetDialogState(), dsNoDialog);
  EXPECT_EQ(monitor->GetDialogText(), "");
}

// A program names itself: a name that looks like the fields after it
// misleads no reader of its state.
TEST(DialogMonitor, TheTreeAndTheTimesOfAProgramWithAMisleadingName)
{
  const Testing::TTempFolder folder;
  const std::string program = folder.File("a) Z 1 2");
  std::filesystem::copy_file("/bin/sleep", program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  TWatchedProgram child({program, "30"});
  const std::vector<pid_t> tree = ProcessTree(::getpid());
  EXPECT_EQ(tree.front(), ::getpid());
  EXPECT_NE(std::find(tree.begin(), tree.end(), child.Pid), tree.end());
  std::uint64_t ticks = 1;
  EXPECT_TRUE(GetProcessTimes(child.Pid, ticks));
  EXPECT_LT(ticks, 100u);
  bool pending = true;
  EXPECT_TRUE(GetThreadIOPendingFlag(child.Pid, child.Pid, pending));
  EXPECT_FALSE(pending);
  EXPECT_FALSE(GetProcessTimes(0, ticks));
}

TEST(DialogMonitor, StatAndIoTextsReadAsTheKernelWritesThem)
{
  const struct
  {
    std::string_view Text;
    bool Read;
    std::vector<std::string_view> Fields;
  } stats[] = {
    {"4242 (sleep) S 1 4242", true, {"S", "1", "4242"}},
    {"4242 (a) Z 1 2) D  7", true, {"D", "7"}}, // the name ends at its last parenthesis
    {"4242 (a)", true, {}},
    {"4242 (no end", false, {}},
  };
  for (const auto& c : stats) {
    std::vector<std::string_view> fields{"left over"};
    EXPECT_EQ(ParseStatFields(c.Text, fields), c.Read) << c.Text;
    if (c.Read) {
      EXPECT_EQ(fields, c.Fields) << c.Text;
    }
  }

  const struct
  {
    std::string_view Text;
    bool Read;
    std::uint64_t Operations;
  } ios[] = {
    {"rchar: 9\nsyscr: 7\nsyscw: 3\nread_bytes: 0\n", true, 10},
    {"syscw: 3\nsyscr: 7", true, 10},
    {"syscr: 7\nsyscr: 8\n", false, 0}, // no writes
    {"syscr: 7\nsyscw: x\n", false, 0},
    {"", false, 0},
  };
  for (const auto& c : ios) {
    std::uint64_t operations = 0;
    EXPECT_EQ(ParseIoOperations(c.Text, operations), c.Read) << c.Text;
    EXPECT_EQ(operations, c.Operations) << c.Text;
  }
}

// The test program's windows on a virtual display, watched with the display
// as DISPLAY names it.
struct TWindowCase
{
  const char* Name;
  const char* Kind;
  bool InAChildProcess;
  TZBDialogState State;
  bool EndsByKill;
};

class DialogMonitorOnADisplay : public testing::TestWithParam<TWindowCase>
{
protected:
  static void SetUpTestSuite() { Display = std::make_unique<Testing::TVirtualDisplay>(); }
  static void TearDownTestSuite() { Display.reset(); }

  static std::unique_ptr<Testing::TVirtualDisplay> Display;
};
std::unique_ptr<Testing::TVirtualDisplay> DialogMonitorOnADisplay::Display;

TEST_P(DialogMonitorOnADisplay, SeesReadsAndClosesTheProgramsDialog)
{
  if (!Display->Available())
    GTEST_SKIP() << "Xvfb is not installed or does not start";
  const TWindowCase& test = GetParam();
  Testing::TScopedEnvironment environment;
  environment.Set("DISPLAY", Display->Name());
  const bool dialog = test.State != dsNoDialog;
  // A dialog waits long for its close; a plain window lives a second.
  std::vector<std::string> arguments{Testing::BuildPath("bin/Tests.DialogWindow"), test.Kind, "Fehler – Speichern",
                                     "Plattenplatz erschöpft", dialog ? "60" : "1"};
  if (test.InAChildProcess)
    arguments.emplace_back("child");
  TWatchedProgram program(arguments);
  const IZBDialogMonitorPtr monitor = CreateDialogMonitor(program.Pid, {50, 500, Platform::OpenDisplayWindows});

  ASSERT_TRUE(Eventually([&] { return !monitor->GetRunning(); }));
  EXPECT_EQ(monitor->GetDialogState(), test.State);
  EXPECT_EQ(monitor->GetDialogText(), dialog ? "Fehler – Speichern\r\nPlattenplatz erschöpft\r\n" : "");
  const int status = program.Status();
  if (test.EndsByKill) {
    EXPECT_TRUE(EndedByKill(status));
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogMonitorOnADisplay,
                         testing::Values(TWindowCase{"DialogThatCloses", "dialog", false, dsDialogClosed, false},
                                         TWindowCase{"DialogOfAChildProcess", "dialog", true, dsDialogClosed, false},
                                         TWindowCase{"DialogThatStays", "stubborn", false, dsDialogKilled, true},
                                         TWindowCase{"NormalWindow", "normal", false, dsNoDialog, false}),
                         [](const testing::TestParamInfo<TWindowCase>& test) { return std::string(test.param.Name); });

} // namespace
