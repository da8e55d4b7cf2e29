#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <gtest/gtest.h>

#include <set>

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
    EXPECT_EQ(guid.D3 >> 12, 4);
    EXPECT_EQ(guid.D4[0] >> 6, 2);
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
  const std::string text = NewGUIDString();
  EXPECT_EQ(text.size(), 38u);
  EXPECT_EQ(text, TGUID::Parse(text).ToString());  // upper case throughout
}
