/*
 * Checks trimming, quoting and the escaping of text for a terminal with tables of inputs and
 * expected results, byte by byte where the input is not valid UTF-8.
 */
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
  // Literals holding a NUL carry their length, since the text would otherwise end there.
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
  // Quoted adds the outer quotes and leaves the inner ones undoubled.
  EXPECT_EQ(Quoted("a \"b\""), "\"a \"b\"\"");
}

TEST(Text, PrintableTextEscapesWhatATerminalWouldActOn)
{
  struct TCase
  {
    std::string_view Text;
    std::string_view Printable;
  };
  // The C1 control is valid UTF-8 yet must be escaped, with one escape for each of its two bytes.
  const TCase cases[] = {
    {"plain \xC3\xA9 \xEF\xBF\xBD", "plain \xC3\xA9 \xEF\xBF\xBD"}, // characters, U+FFFD itself included
    {"tab\tline\r\nnext\n", "tab\tline\r\nnext\n"},                 // tab and line breaks stay
    {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
    {std::string_view("bell\x07 nul\0end", 13), "bell\\x07 nul\\x00end"},
    {"del\x7F c1\xC2\x9B", "del\\x7F c1\\xC2\\x9B"}, // DEL and a C1 control as their bytes
    {"bad\xFF\xC3", "bad\\xFF\\xC3"},                // bytes of no UTF-8 character
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PrintableText(c.Text), c.Printable);
}
