#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Uri.Impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace Kavlo::Http;

namespace {

struct TParseCase
{
  std::string Text;
  std::string Scheme;
  std::string Username;
  std::string Password;
  std::string Host;
  std::int32_t Port;
  std::string Path;
  std::string Query;
  std::string Fragment;
  std::string AbsoluteUri;
};

void PrintTo(const TParseCase& c, std::ostream* os)
{
  *os << c.Text;
}

class UriParse : public testing::TestWithParam<TParseCase>
{};

} // namespace

TEST_P(UriParse, SplitsIntoPartsAndWritesBack)
{
  const TParseCase& c = GetParam();
  const IUriPtr uri = TUriFactory::Parse(c.Text, false);
  EXPECT_EQ(uri->GetOriginal(), c.Text);
  EXPECT_EQ(uri->GetScheme(), c.Scheme);
  EXPECT_EQ(uri->GetUsername(), c.Username);
  EXPECT_EQ(uri->GetPassword(), c.Password);
  EXPECT_EQ(uri->GetHost(), c.Host);
  EXPECT_EQ(uri->GetPort(), c.Port);
  EXPECT_EQ(uri->GetPath(), c.Path);
  EXPECT_EQ(uri->GetQueryString(), c.Query);
  EXPECT_EQ(uri->GetFragment(), c.Fragment);
  EXPECT_EQ(uri->GetAbsoluteUri(), c.AbsoluteUri);
  EXPECT_EQ(uri->ToString(), c.AbsoluteUri);

  // What is written back parses to the same parts.
  const IUriPtr again = TUriFactory::Parse(uri->GetAbsoluteUri(), false);
  EXPECT_TRUE(std::ranges::equal(again->GetScheme(), c.Scheme, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  }));
  EXPECT_EQ(again->GetUsername(), c.Username);
  EXPECT_EQ(again->GetPassword(), c.Password);
  EXPECT_EQ(again->GetHost(), c.Host);
  EXPECT_EQ(again->GetPort(), c.Port);
  EXPECT_EQ(again->GetPath(), c.Path);
  EXPECT_EQ(again->GetQueryParams(), uri->GetQueryParams());
  EXPECT_EQ(again->GetFragment(), c.Fragment);
}

INSTANTIATE_TEST_SUITE_P(
  Texts, UriParse,
  testing::Values(
    TParseCase{"HTTP://user:pw@example.com:8080/a/b?x=1&y=2#f", "HTTP", "user", "pw", "example.com", 8080, "a/b",
               "x=1&y=2", "f", "http://user:pw@example.com:8080/a/b?x=1&y=2#f"},
    TParseCase{"http://user:pw@example.com:8080/a/b?x=1&y=2#f", "http", "user", "pw", "example.com", 8080, "a/b",
               "x=1&y=2", "f", "http://user:pw@example.com:8080/a/b?x=1&y=2#f"},
    TParseCase{"https://example.com/x", "https", "", "", "example.com", 443, "x", "", "", "https://example.com/x"},
    // Default ports are looked up in any case.
    TParseCase{"HTTPS://example.com/x", "HTTPS", "", "", "example.com", 443, "x", "", "", "https://example.com/x"},
    TParseCase{"Http://h:80/x", "Http", "", "", "h", 80, "x", "", "", "http://h/x"},
    // A value keeps every "=" after the first.
    TParseCase{"http://h/p?sig=ab==&e=a=b=&n", "http", "", "", "h", 80, "p", "sig=ab==&e=a=b=&n=", "",
               "http://h/p?sig=ab==&e=a=b=&n="},
    // A password without a user name; user information ends at the last "@".
    TParseCase{"p://:pw@h", "p", "", "pw", "h", -1, "", "", "", "p://:pw@h"},
    TParseCase{"http://u@x.org:p@h/", "http", "u@x.org", "p", "h", 80, "", "", "", "http://u@x.org:p@h"},
    TParseCase{"http://a@b@h:81/", "http", "a@b", "", "h", 81, "", "", "", "http://a@b@h:81"},
    TParseCase{"http://h/a", "http", "", "", "h", 80, "a", "", "", "http://h/a"},
    TParseCase{"http://h/p?a=1&&b=2", "http", "", "", "h", 80, "p", "a=1&=&b=2", "", "http://h/p?a=1&=&b=2"},
    TParseCase{"http://h/p?x=1&", "http", "", "", "h", 80, "p", "x=1", "", "http://h/p?x=1"},
    TParseCase{"http://h/p?a=", "http", "", "", "h", 80, "p", "a=", "", "http://h/p?a="},
    TParseCase{"mailto:someone@example.com?subject=x", "mailto", "", "", "", -1, "someone@example.com?subject=x", "",
               "", "mailto:someone@example.com?subject=x"},
    TParseCase{"http://[::1]:8080/x", "http", "", "", "[::1]", 8080, "x", "", "", "http://[::1]:8080/x"},
    TParseCase{"user:a:b:c@h", "user", "", "", "", -1, "a:b:c@h", "", "", "user:a:b:c@h"},
    TParseCase{"http://a:b:c@h/", "http", "a:b:c", "", "h", 80, "", "", "", "http://a:b:c@h"},
    TParseCase{"file:///C:/dir/file.txt", "file", "", "", "", -1, "C:/dir/file.txt", "", "", "file:///C:/dir/file.txt"},
    // The query and the fragment start at the first "?" and "#" after the authority.
    TParseCase{"http://h?q=1#f", "http", "", "", "h", 80, "", "q=1", "f", "http://h?q=1#f"},
    TParseCase{"http://h/?q=1", "http", "", "", "h", 80, "", "q=1", "", "http://h?q=1"},
    TParseCase{"http://h/p?a=1?b#x#y", "http", "", "", "h", 80, "p", "a=1?b", "x#y", "http://h/p?a=1?b#x#y"},
    TParseCase{"http://h#frag?x", "http", "", "", "h", 80, "", "", "frag?x", "http://h#frag?x"},
    // "," belongs to the host.
    TParseCase{"http://a,b/x", "http", "", "", "a,b", 80, "x", "", "", "http://a,b/x"},
    // A non-default port is written back whatever the scheme.
    TParseCase{"ftp://h:2121/x", "ftp", "", "", "h", 2121, "x", "", "", "ftp://h:2121/x"},
    TParseCase{"http://h:80/x", "http", "", "", "h", 80, "x", "", "", "http://h/x"},
    // A blank or control character that an empty query or fragment kept off
    // the end stays in its part when written back.
    TParseCase{"http://h/a ?", "http", "", "", "h", 80, "a ", "", "", "http://h/a #"},
    TParseCase{std::string("tp:////x\x01\x00?", 11), "tp", "", "", "", -1, std::string("/x\x01\x00", 4), "", "",
               std::string("tp:////x\x01\x00#", 11)},
    TParseCase{"http://h/p?a=\x02#", "http", "", "", "h", 80, "p", "a=\x02", "", "http://h/p?a=\x02#"}));

TEST(Uri, WindowsPathsBecomeFileUris)
{
  const IUriPtr drive = TUriFactory::Parse("C:\\dir\\file.txt", false);
  EXPECT_EQ(drive->GetOriginal(), "file:///C:/dir/file.txt");
  EXPECT_EQ(drive->GetHost(), "");
  EXPECT_EQ(drive->GetPath(), "C:/dir/file.txt");
  EXPECT_EQ(drive->GetLocalPath(), "C:\\dir\\file.txt");
  EXPECT_TRUE(drive->GetIsFile());
  EXPECT_FALSE(drive->GetIsUnc());

  const IUriPtr unc = TUriFactory::Parse("\\\\server\\share\\x", false);
  EXPECT_EQ(unc->GetHost(), "server");
  EXPECT_EQ(unc->GetPath(), "share/x");
  EXPECT_TRUE(unc->GetIsUnc());
  EXPECT_EQ(unc->GetLocalPath(), "\\\\server\\share\\x");

  EXPECT_EQ(TUriFactory::Parse("http://h/a/b", false)->GetLocalPath(), "/a/b");
}

TEST(Uri, ComposedTexts)
{
  const IUriPtr uri = TUriFactory::Parse("https://u:p@example.com:8443/api/items?id=3#top", true);
  EXPECT_EQ(uri->GetBaseUriString(), "https://example.com:8443");
  EXPECT_EQ(uri->GetAbsolutePath(), "/api/items");
  EXPECT_EQ(uri->GetPathAndQuery(), "/api/items?id=3#top");
  EXPECT_EQ(TUriFactory::Parse("https://example.com/x", true)->GetBaseUriString(), "https://example.com");
  EXPECT_EQ(TUriFactory::Parse("http://example.com:81", true)->GetBaseUriString(), "http://example.com:81");
  EXPECT_TRUE(TUriFactory::Create()->GetIsEmpty());
  EXPECT_EQ(TUriFactory::Empty()->GetPort(), 0);
  EXPECT_FALSE(TUriFactory::Empty()->GetHasAuthority());
}

namespace {

struct TErrorCase
{
  std::string Text;
  std::string Message;
  bool ArgumentError;
};

void PrintTo(const TErrorCase& c, std::ostream* os)
{
  *os << c.Text;
}

class UriErrors : public testing::TestWithParam<TErrorCase>
{};

} // namespace

TEST_P(UriErrors, NameWhatIsWrong)
{
  const TErrorCase& c = GetParam();
  try {
    TUriFactory::Parse(c.Text, false);
    ADD_FAILURE() << "no error";
  } catch (const Kavlo::Exception& e) {
    EXPECT_EQ(e.Message(), c.Message);
    EXPECT_EQ(dynamic_cast<const EArgumentException*>(&e) != nullptr, c.ArgumentError);
    EXPECT_EQ(e.Message().find("secret"), std::string::npos);
  }
  IUriPtr uri = TUriFactory::Create();
  std::string error;
  EXPECT_FALSE(TUriFactory::TryParseWithError(c.Text, false, uri, error));
  EXPECT_EQ(uri, nullptr);
  EXPECT_EQ(error, c.Message);
}

INSTANTIATE_TEST_SUITE_P(
  Texts, UriErrors,
  testing::Values(TErrorCase{"", "Empty uri string", true},
                  TErrorCase{"1http://h", "Uri must start with alpha character [a..z,A..Z]", true},
                  TErrorCase{"ht tp://h", "Non scheme characters found in scheme.", true},
                  TErrorCase{"nocolon", "Invalid Uri : nocolon", true},
                  TErrorCase{"http://[::1/x", "Missing closing ] for ipv6 address", false},
                  TErrorCase{"http://u:secret@h:/x", "Invalid url, found : but no port", false},
                  TErrorCase{"http://u:secret@h:80abc/x", "Invalid url, found : but the port is not a number", false},
                  TErrorCase{"http://u:secret@h:65536/x", "Invalid url, port out of range", false},
                  TErrorCase{"http://u:secret@h:99999999999/x", "Invalid url, port out of range", false},
                  TErrorCase{"http://u:secret@:80/x", "No host segment found", false},
                  TErrorCase{"http://u:secret@a:b:80/x", "Invalid url, \":\" found in the host outside brackets",
                             false},
                  TErrorCase{"http://u:secret@h:0/x", "Invalid url, port out of range", false},
                  TErrorCase{"http://u:secret@my host/x", "Invalid url, blank or control character in the host", false},
                  TErrorCase{"\\\\u:secret@h\x1c\\", "Invalid url, blank or control character in the host", false}));

TEST(Uri, TryParseTrimsWhereParseDoesNot)
{
  IUriPtr uri;
  EXPECT_TRUE(TUriFactory::TryParse(" \thttp://h/x \r\n", true, uri));
  EXPECT_EQ(uri->GetPath(), "x");
  EXPECT_THROW(TUriFactory::Parse(" http://h/x", true), EArgumentException);
  EXPECT_FALSE(TUriFactory::TryParse("http://h:", true, uri));
  EXPECT_EQ(uri, nullptr);
}

TEST(Uri, SettersTakeOverParsedParts)
{
  const IUriPtr uri = TUriFactory::Parse("http://example.com/old?z=9#f", true);
  uri->SetPathAndQuery("api/items?id=3");
  EXPECT_EQ(uri->GetAbsolutePath(), "/api/items");
  EXPECT_EQ(uri->GetQueryString(), "id=3");
  EXPECT_EQ(uri->GetFragment(), "");

  uri->SetBaseUriString("https://other.org:8443/ignored?q=1");
  EXPECT_EQ(uri->GetAbsoluteUri(), "https://other.org:8443/api/items?id=3");

  uri->SetQueryString("a=1&b");
  EXPECT_EQ((uri->GetQueryParams()), (std::vector<TQueryParam>{{"a", "1"}, {"b", ""}}));

  try {
    uri->SetBaseUriString("http://u:secret@h:/");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "Invalid baseuri : Invalid url, found : but no port");
  }
  EXPECT_EQ(uri->GetAbsoluteUri(), "https://other.org:8443/api/items?a=1&b=");
}

TEST(Uri, SplitKeepsOrDropsEmptyPiecesAndStopsAtTheCount)
{
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(Split("a,,b,", ","), (Pieces{"a", "", "b"}));
  EXPECT_EQ(Split("a,,b", ",", INT_MAX, TStringSplitOptions::ExcludeEmpty), (Pieces{"a", "b"}));
  EXPECT_EQ(Split("a:b;c", ":;"), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(Split("a,b,c", ",", 2), (Pieces{"a", "b"}));
  EXPECT_EQ(Split("", ","), Pieces{});
  EXPECT_EQ(Split("abc", ","), Pieces{"abc"});
}
