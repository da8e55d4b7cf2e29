/*
 * Checks that GUIDs survive the way to text and back, that malformed text is refused, and that new
 * ones are distinct and correctly marked. The last test forks, because a child starts with a copy
 * of the parent's memory, including random bytes already drawn.
 */
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace Kavlo::Platform;

TEST(Guid, ParseAndFormatRoundTrip)
{
  constexpr TGUID literal = TGUID::FromLiteral("{3d7f9cb5-27f2-41bf-8c5f-f6195c578755}");
  EXPECT_EQ(literal.D1, 0x3D7F9CB5u);
  EXPECT_EQ(literal.D2, 0x27F2u);
  EXPECT_EQ(literal.D4[7], 0x55u);
  EXPECT_EQ(literal.ToString(), "{3D7F9CB5-27F2-41BF-8C5F-F6195C578755}");
  EXPECT_EQ(TGUID::Parse(literal.ToString()), literal);
}

TEST(Guid, RejectsMalformedText)
{
  // Each text breaks one rule: empty, no braces, a digit short, a letter that is not hexadecimal,
  // a wrong separator.
  for (const char* text : {"", "3D7F9CB5-27F2-41BF-8C5F-F6195C578755", "{3D7F9CB5-27F2-41BF-8C5F-F6195C57875}",
                           "{3D7F9CB5-27F2-41BF-8C5F-F6195C57875G}", "{3D7F9CB5+27F2-41BF-8C5F-F6195C578755}"}) {
    EXPECT_FALSE(TGUID::TryParse(text)) << text;
  }
  try {
    TGUID::Parse("{bad}");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'{bad}' is not a valid GUID value");
  }
}

TEST(Guid, NewGuidsAreRandomVersionFour)
{
  std::set<TGUID> seen;
  for (int i = 0; i < 1000; ++i) {
    const TGUID guid = TGUID::NewGuid();
    // The top four bits of D3 hold the version, and the top two of D4[0] the variant, binary 10.
    EXPECT_EQ(guid.D3 >> 12, 4);
    EXPECT_EQ(guid.D4[0] >> 6, 2);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
  const std::string text = NewGUIDString();
  // 32 digits, four hyphens and two braces.
  EXPECT_EQ(text.size(), 38u);
  EXPECT_EQ(text, TGUID::Parse(text).ToString()); // upper case throughout
}

TEST(Guid, AForkedChildNeverRepeatsTheParentsNextGuid)
{
  TGUID::NewGuid(); // the parent holds drawn bytes it has not handed out yet
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const TGUID guid = TGUID::NewGuid();
    // _exit keeps the child from running on into the remaining tests.
    _exit(write(pipeEnds[1], &guid, sizeof guid) == sizeof guid ? 0 : 1);
  }
  TGUID fromChild;
  ASSERT_EQ(read(pipeEnds[0], &fromChild, sizeof fromChild), static_cast<ssize_t>(sizeof fromChild));
  int status = 0;
  waitpid(child, &status, 0);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  // Drawn after the fork, so a child that used the copied bytes would have sent this same GUID.
  EXPECT_NE(fromChild, TGUID::NewGuid());
}
