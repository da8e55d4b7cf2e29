/*
 * Checks SplitShellWords against a table of texts with the words each must give, and that a quote
 * left open raises EArgumentException.
 */
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.ShellWords.h"

#include <gtest/gtest.h>

using namespace Kavlo::Platform;

TEST(ShellWords, QuotingRulesOfThePosixShell)
{
  struct TCase
  {
    const char* Text;
    std::vector<std::string> Words;
  };
  // Quoted and bare pieces that touch form one word. Between double quotes a backslash stays
  // before a plain letter such as a; outside quotes it goes, so \x gives x.
  const TCase cases[] = {
    {"", {}},
    {"  \t ", {}},
    {"a  b\tc\nd", {"a", "b", "c", "d"}},
    {"'b c' 'it''s'", {"b c", "its"}},
    {R"('a\b' '$x "y"')", {R"(a\b)", R"($x "y")"}},
    {R"("d\"e" "\$HOME" "\a" "\\")", {R"(d"e)", "$HOME", R"(\a)", R"(\)"}},
    {R"(f\ g \'h \\ \x)", {"f g", "'h", R"(\)", "x"}},
    {"'' \"\" x''", {"", "", "x"}},
    {"one\\\ntwo \"three\\\nfour\"", {"onetwo", "threefour"}},
    {"pre'mid dle'\"post\"", {"premid dlepost"}},
    {"$HOME ~ *.txt a|b;c", {"$HOME", "~", "*.txt", "a|b;c"}},
    {"end\\", {"end\\"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SplitShellWords(c.Text), c.Words) << c.Text;
}

TEST(ShellWords, UnclosedQuotesAreErrors)
{
  // The third text escapes its second double quote, so the first one stays open.
  for (const char* text : {"a 'b", "a \"b", "\"a\\\"", "'"}) {
    try {
      SplitShellWords(text);
      ADD_FAILURE() << text;
    } catch (const EArgumentException& error) {
      EXPECT_NE(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
  }
}
