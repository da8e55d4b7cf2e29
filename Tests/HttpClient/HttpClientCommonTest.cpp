/*
 * Checks the exact texts made by the encoding, error and method name helpers, and that a refused
 * serializer call leaves the client usable.
 */
#include "HttpClient/Kavlo.HttpClient.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo::Http;

TEST(HttpClientCommon, UrlEncodeKeepsUnreservedBytesAndEncodesTheRest)
{
  // A blank becomes "+", so a real plus has to become "%2B" to stay distinct. Text is encoded byte
  // by byte: the two UTF-8 bytes C3 A9 give "%C3%A9".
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
  // In a path "+" stands for itself, so a blank is "%20" here; the encoded slash keeps the value
  // one segment.
  EXPECT_EQ(UrlEncodePathSegment("7 x/y"), "7%20x%2Fy");
}

TEST(HttpClientCommon, ClientErrorTexts)
{
  EXPECT_EQ(ClientErrorToString("Error connecting", 12029), "Error connecting: Cannot connect.");
  // The colon stays even without a leading text. Unknown codes are shown as eight hex digits of
  // the 32-bit pattern, so -2 below becomes 0xFFFFFFFE.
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

// Body serialisation is declared for hosts but not built: a client refuses
// every serializer in the same words and keeps working as it was.
TEST(HttpClientCommon, UseSerializerIsNotImplemented)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.org:8080/api");
  // The explicit types pick the overload. The serializer given is null, and the refusal is the
  // same.
  const std::pair<const char*, std::function<void()>> forms[] = {
    {"a function", [&] { client->UseSerializer(TUseSerializerFunc([] { return IRestSerializerPtr(); })); }},
    {"a serializer", [&] { client->UseSerializer(IRestSerializerPtr()); }},
  };
  for (const auto& [form, use] : forms) {
    try {
      use();
      ADD_FAILURE() << form << " was taken";
    } catch (const Kavlo::Platform::ENotImplemented& e) {
      EXPECT_EQ(e.Message(), "Serialization not implemented yet") << form;
    }
  }
  // The base URI holds scheme, host and port, without the "/api" given at creation.
  EXPECT_EQ(client->GetBaseUri(), "http://example.org:8080");
  EXPECT_TRUE(client->CreateRequest("items"));
}
