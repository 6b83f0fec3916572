// Tests of percent-encoding, form encoding and URL parsing.
#include "kit/rest/url_encoding.hpp"

#include <gtest/gtest.h>

namespace kit::rest {
namespace {

// Each case checks both escape forms and a round trip: QueryUnescape of the query form must give
// back the original text. The two forms differ only on the blank. The NUL case is built with an
// explicit length of 2 so that the embedded zero byte is kept.
TEST(EscapeTest, PathAndQueryEscaping) {
  struct Case {
    std::string text;
    const char* path;
    const char* query;
  };
  const Case kCases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b", "a%20b", "a+b"},
      {"id/with?query#frag", "id%2Fwith%3Fquery%23frag", "id%2Fwith%3Fquery%23frag"},
      {"$&+,:;=@!*'()", "%24%26%2B%2C%3A%3B%3D%40%21%2A%27%28%29", "%24%26%2B%2C%3A%3B%3D%40%21%2A%27%28%29"},
      {"%", "%25", "%25"},
      {"\xC3\xA9\xFF", "%C3%A9%FF", "%C3%A9%FF"},
      {std::string("\0\n", 2), "%00%0A", "%00%0A"},
      {"", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PathEscape(c.text), c.path);
    EXPECT_EQ(QueryEscape(c.text), c.query);
    // The dereference assumes the unescape succeeds, which every query form here must do for the
    // round trip.
    EXPECT_EQ(*QueryUnescape(c.query), c.text);
  }
}

TEST(EscapeTest, QueryUnescapeRejectsBadEscapes) {
  // The second text in each pair is what the error quotes: the '%' and up to two following bytes,
  // so "ab%4" names "%4" and "ok%g1" names "%g1".
  const char* kBad[][2] = {{"%zz", "%zz"}, {"ab%4", "%4"}, {"%", "%"}, {"ok%g1", "%g1"}};
  for (const auto& c : kBad) {
    SCOPED_TRACE(c[0]);
    Result<std::string> r = QueryUnescape(c[0]);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), std::string("invalid URL escape \"") + c[1] + "\"");
  }
}

// std::map orders keys by byte, so "Z" sorts before the lower-case keys and "é", whose first byte
// is 0xC3, sorts last. "start" keeps its two values in list order, and "a b&c" becomes "a+b%26c".
TEST(ValuesTest, EncodesKeysInByteOrderAndValuesInInsertionOrder) {
  Values values;
  values["version"] = {"2019-12-18"};
  values["start"] = {"a b&c", "second"};
  values["limit"] = {"0"};
  values["Z"] = {""};
  values["é"] = {"x"};
  EXPECT_EQ(EncodeValues(values), "Z=&limit=0&start=a+b%26c&start=second&version=2019-12-18&%C3%A9=x");
  EXPECT_EQ(EncodeValues({}), "");
}

TEST(ValuesTest, ParseQueryDecodesAndSkipsWhatItCannotRead) {
  const Values expected = {{"a", {"1", "x y"}}, {"b", {""}}, {"c", {""}}, {"k&", {"v="}}};
  // Traced: "&&" yields an empty pair and is skipped; "b=" and "c" both get an empty value; the
  // second "a" is appended after "1"; "bad=%zz" and "semi=1;2" are dropped; "k%26=v%3D" is split
  // before decoding, giving the key "k&" and the value "v=".
  EXPECT_EQ(ParseQuery("a=1&&b=&c&a=x+y&bad=%zz&semi=1;2&k%26=v%3D"), expected);
}

TEST(UrlTest, ParsesAndPrintsBackTheSameText) {
  struct Case {
    const char* text;
    Url parts;
    const char* printed;
  };
  // Url parts are listed in field order. The cases cover an upper-case scheme printed back in
  // lower case, a bracketed IPv6 host with a port, relative references, a scheme with no
  // authority, and empty text that gives an all-empty Url.
  const Case kCases[] = {
      {"https://wendrel.example/v1/gateways?start=abc&limit=2",
       {"https", true, "wendrel.example", "/v1/gateways", true, "start=abc&limit=2", false, ""},
       "https://wendrel.example/v1/gateways?start=abc&limit=2"},
      {"HTTP://user@127.0.0.1:8080/a%2Fb#frag",
       {"http", true, "user@127.0.0.1:8080", "/a%2Fb", false, "", true, "frag"},
       "http://user@127.0.0.1:8080/a%2Fb#frag"},
      {"https://[::1]:443", {"https", true, "[::1]:443", "", false, "", false, ""}, "https://[::1]:443"},
      {"/relative/path?x", {"", false, "", "/relative/path", true, "x", false, ""}, "/relative/path?x"},
      {"gateways", {"", false, "", "gateways", false, "", false, ""}, "gateways"},
      {"mailto:someone", {"mailto", false, "", "someone", false, "", false, ""}, "mailto:someone"},
      {"", {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Result<Url> url = ParseUrl(c.text);
    ASSERT_TRUE(url.ok()) << url.error().Text();
    EXPECT_EQ(url->scheme, c.parts.scheme);
    EXPECT_EQ(url->has_authority, c.parts.has_authority);
    EXPECT_EQ(url->authority, c.parts.authority);
    EXPECT_EQ(url->path, c.parts.path);
    EXPECT_EQ(url->has_query, c.parts.has_query);
    EXPECT_EQ(url->raw_query, c.parts.raw_query);
    EXPECT_EQ(url->has_fragment, c.parts.has_fragment);
    EXPECT_EQ(url->fragment, c.parts.fragment);
    EXPECT_EQ(url->String(), c.printed);
  }
  // Query() decodes "%20" and keeps both "start" values in order.
  EXPECT_EQ(ParseUrl("https://h/p?start=a%20b&start=c")->Query(), (Values{{"start", {"a b", "c"}}}));
}

TEST(UrlTest, ReportsWhyATextIsNoUrl) {
  struct Case {
    std::string text;
    const char* error;
  };
  // An empty error means the text must parse. "a:b/c:d" has the scheme "a", so the colon rule does
  // not apply to it, while "1a:b" has no scheme and fails. The messages show Quote at work: the
  // line feed as \n and 0x7F as \x7f.
  const Case kCases[] = {
      {"https://host/a\nb", "parse \"https://host/a\\nb\": net/url: invalid control character in URL"},
      {std::string("https://h/\x7f"), "parse \"https://h/\\x7f\": net/url: invalid control character in URL"},
      {"://host", "parse \"://host\": missing protocol scheme"},
      {"a:b/c:d", ""},
      {"1a:b", "parse \"1a:b\": first path segment in URL cannot contain colon"},
      {"https://host:port/x", "parse \"https://host:port/x\": invalid port \":port\" after host"},
      {"https://ho st/x", "parse \"https://ho st/x\": invalid character \" \" in host name"},
      {"https://host/%zz", "parse \"https://host/%zz\": invalid URL escape \"%zz\""},
      {"https://host/x#%", "parse \"https://host/x#%\": invalid URL escape \"%\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Result<Url> url = ParseUrl(c.text);
    if (std::string(c.error).empty()) {
      EXPECT_TRUE(url.ok());
      continue;
    }
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().Text(), c.error);
  }
}

}  // namespace
}  // namespace kit::rest
