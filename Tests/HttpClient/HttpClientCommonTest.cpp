#include "HttpClient/Kavlo.HttpClient.h"

#include <gtest/gtest.h>

using namespace Kavlo::Http;

TEST(HttpClientCommon, UrlEncodeKeepsUnreservedBytesAndEncodesTheRest)
{
  const std::pair<std::string, std::string> cases[] = {
    {"", ""},
    {" ", "+"},
    {"+", "%2B"},
    {"~", "~"},
    {"\xC3\xA9", "%C3%A9"},
    {"AZaz09-_.", "AZaz09-_."},
    {"red fox&x=a/b", "red+fox%26x%3Da%2Fb"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(UrlEncode(text), encoded) << text;
  EXPECT_EQ(UrlEncodePathSegment("7 x/y"), "7%20x%2Fy");
}

TEST(HttpClientCommon, ClientErrorTexts)
{
  EXPECT_EQ(ClientErrorToString("Error connecting", 12029), "Error connecting: Cannot connect.");
  EXPECT_EQ(ClientErrorToString("", 1), ": Unknown Error 0x00000001");
  EXPECT_EQ(ClientErrorToString("", 12153), ": Invalid header");
  EXPECT_EQ(ClientErrorToString("x", static_cast<std::int32_t>(0x8000FFFF)), "x: Unexpected value");
  EXPECT_EQ(ClientErrorToString("x", -2), "x: Unknown Error 0xFFFFFFFE");
}

TEST(HttpClientCommon, MethodNames)
{
  EXPECT_EQ(HttpMethodToString(THttpMethod::GET), "GET");
  EXPECT_EQ(HttpMethodToString(THttpMethod::PATCH), "PATCH");
  EXPECT_EQ(HttpMethodToString(THttpMethod::DELETE), "DELETE");
}
