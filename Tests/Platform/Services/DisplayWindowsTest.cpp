#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayLibrary.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayWindows.h"

#include "Support/Eventually.h"
#include "Support/ScopedEnvironment.h"
#include "Support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

using namespace Kavlo::Platform;
using Kavlo::Testing::Eventually;

TEST(DisplayLibrary, AFileThatIsNotTheLibraryIsRefusedByName)
{
  struct TCase
  {
    bool Resource;
    std::string File, Reason;
  };
  const TCase cases[] = {
    {false, "libxcb-none.so.1", "libxcb-none.so.1: cannot open shared object file: No such file or directory"},
    {false, "libz.so.1", "it has no xcb_connect"},
    {true, "libxcb.so.1", "it has no xcb_res_id"},
  };
  for (const TCase& test : cases) {
    std::string error;
    try {
      test.Resource ? static_cast<void>(DisplayLibrary::OpenResource(test.File))
                    : static_cast<void>(DisplayLibrary::Open(test.File));
    } catch (const EOSError& e) {
      error = e.what();
    }
    const std::string kind = test.Resource ? "X11 resource extension" : "X11 display";
    EXPECT_EQ(error, "The " + kind + " library " + test.File + " could not be loaded: " + test.Reason);
  }
}

// Without a display that answers, there are no windows to watch: the dialog
// monitor then only follows its process.
TEST(DisplayWindows, NoneWithoutADisplayThatAnswers)
{
  const std::optional<std::string> displays[] = {std::nullopt, "", ":59999", "not a display"};
  for (const std::optional<std::string>& display : displays) {
    Kavlo::Testing::TScopedEnvironment environment;
    display ? environment.Set("DISPLAY", *display) : environment.Unset("DISPLAY");
    EXPECT_EQ(OpenDisplayWindows(), nullptr) << display.value_or("(not set)");
  }
}

namespace {

// A virtual display showing the transient window of an Xt program
// (xmessage, titled "Checked"), which names no process on its windows.
class DisplayWindowsOnADisplay : public testing::Test
{
protected:
  void SetUp() override
  {
    if (!FDisplay.Available())
      GTEST_SKIP() << "Xvfb is not installed or does not start";
    FEnvironment.Set("DISPLAY", FDisplay.Name());
    const char* const arguments[] = {"xmessage", "-xrm", "*transient: true", "-name", "Checked", "Disk full", nullptr};
    if (::posix_spawnp(&FProgram, "xmessage", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0)
      GTEST_SKIP() << "xmessage is not installed";
  }
  void TearDown() override
  {
    if (FDisplay.Available())
      ::kill(FDisplay.Server(), SIGCONT);
    if (FProgram != 0) {
      ::kill(FProgram, SIGKILL);
      ::waitpid(FProgram, nullptr, 0);
    }
  }

  // The display's top-level windows once the program's shows.
  std::vector<TDisplayWindow> Shown(IDisplayWindows& windows)
  {
    std::vector<TDisplayWindow> shown;
    EXPECT_TRUE(Eventually([&] {
      shown = windows.TopLevelWindows();
      return std::any_of(shown.begin(), shown.end(),
                         [&](const TDisplayWindow& window) { return windows.IsDialog(window.Id); });
    }));
    return shown;
  }

  Kavlo::Testing::TVirtualDisplay FDisplay;
  Kavlo::Testing::TScopedEnvironment FEnvironment;
  pid_t FProgram = 0;
};

// The X server knows which local process made a window.
TEST_F(DisplayWindowsOnADisplay, KnowsTheProcessOfAWindowThatDoesNotNameIt)
{
  const std::unique_ptr<IDisplayWindows> windows = OpenDisplayWindows();
  ASSERT_NE(windows, nullptr);
  const std::vector<TDisplayWindow> shown = Shown(*windows);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().ProcessID, FProgram);
  EXPECT_EQ(windows->Texts(shown.front().Id), std::vector<std::string>{"Checked"});
}

// A server that stops answering holds no call for long, a connection's
// included: each answers as though the display had no windows.
TEST_F(DisplayWindowsOnADisplay, AFrozenDisplayHoldsNoCallLong)
{
  const std::unique_ptr<IDisplayWindows> windows = OpenDisplayWindows();
  ASSERT_NE(windows, nullptr);
  const std::uint32_t shown = Shown(*windows).front().Id;
  ASSERT_EQ(::kill(FDisplay.Server(), SIGSTOP), 0);
  struct TAnswers
  {
    std::size_t Windows;
    bool Dialog;
    std::size_t Texts;
    bool Opened;
  };
  std::future<TAnswers> calls = std::async(std::launch::async, [&] {
    TAnswers answers{windows->TopLevelWindows().size(), windows->IsDialog(shown), windows->Texts(shown).size(), false};
    windows->RequestClose(shown);
    windows->RequestCloseByManager(shown);
    answers.Opened = OpenDisplayWindows() != nullptr;
    return answers;
  });
  const bool answered =
    Eventually([&] { return calls.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  // A call that waits without a bound goes on once the server does.
  ::kill(FDisplay.Server(), SIGCONT);
  ASSERT_TRUE(answered);
  const TAnswers answers = calls.get();
  EXPECT_EQ(answers.Windows, 0u);
  EXPECT_FALSE(answers.Dialog);
  EXPECT_EQ(answers.Texts, 0u);
  EXPECT_FALSE(answers.Opened);
}

} // namespace
