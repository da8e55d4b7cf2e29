#include "Platform/Kavlo.Platform.Text.h"

#include <gtest/gtest.h>

using namespace Kavlo::Platform;

TEST(Text, TrimDropsBlanksAndControlCharactersOnly)
{
  struct TCase
  {
    std::string_view Text;
    std::string_view Left;
    std::string_view Right;
    std::string_view Both;
  };
  const TCase cases[] = {
    {"", "", "", ""},
    {" \t\r\n", "", "", ""},
    {" a b ", "a b ", " a b", "a b"},
    {std::string_view("\0x\x1F", 3), "x\x1F", std::string_view("\0x", 2), "x"},
    {"\xC3\xA9\x7F", "\xC3\xA9\x7F", "\xC3\xA9\x7F", "\xC3\xA9\x7F"}, // bytes above the space stay
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TrimLeft(c.Text), c.Left);
    EXPECT_EQ(TrimRight(c.Text), c.Right);
    EXPECT_EQ(Trim(c.Text), c.Both);
  }
  EXPECT_EQ(Quoted("a \"b\""), "\"a \"b\"\"");
}
