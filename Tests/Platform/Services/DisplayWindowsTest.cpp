#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayLibrary.h"
#include "Platform/Services/Kavlo.Platform.Services.DisplayWindows.h"

#include "Support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace Kavlo::Platform;

TEST(DisplayLibrary, AFileThatIsNotTheLibraryIsRefusedByName)
{
  struct TCase
  {
    std::string File, Reason;
  };
  const TCase cases[] = {
    {"libxcb-none.so.1", "libxcb-none.so.1: cannot open shared object file: No such file or directory"},
    {"libz.so.1", "it has no xcb_connect"},
  };
  for (const TCase& test : cases) {
    std::string error;
    try {
      DisplayLibrary::Open(test.File);
    } catch (const EOSError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "The X11 display library " + test.File + " could not be loaded: " + test.Reason);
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
