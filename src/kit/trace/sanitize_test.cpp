// Tests of the credential rules of trace dumps.
#include "kit/trace/sanitize.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kit::trace {
namespace {

const std::string kHidden = "[PRIVATE DATA HIDDEN]";

TEST(SanitizeTest, Rules) {
  struct Case {
    const char* name;
    std::string in;
    std::string expected;
  };
  const Case cases[] = {
      {"authorization line loses its carriage return",
       "GET /v1/gateways HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer eyJhbGciOi.x.y\r\nAccept: */*\r\n\r\n",
       "GET /v1/gateways HTTP/1.1\r\nHost: h\r\nAuthorization: " + kHidden + "\nAccept: */*\r\n\r\n"},
      {"authorization on the first line", "Authorization: Basic Y2Y6", "Authorization: " + kHidden},
      {"X-Auth names with more letters and dashes",
       "X-Auth-Refresh-Token: r1\r\nX-AuthUser: u\r\nX-Auth: v\r\n",
       "X-Auth-Refresh-Token: " + kHidden + "\nX-AuthUser: " + kHidden + "\nX-Auth: " + kHidden + "\n"},
      {"header names in any letter case", "x-auth-refresh-token: r1\r\nauthorization: Bearer t\r\nAUTHORIZATION: x\r\n",
       "x-auth-refresh-token: " + kHidden + "\nauthorization: " + kHidden + "\nAUTHORIZATION: " + kHidden + "\n"},
      {"only at the start of a line", "Via: Authorization: x\r\n", "Via: Authorization: x\r\n"},
      {"a blank after the colon is needed", "Authorization:Bearer t\r\n", "Authorization:Bearer t\r\n"},
      {"form fields: only the refresh token value",
       "grant_type=refresh_token&refresh_token=abc.def-ghi&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=" + kHidden + "&response_type=cloud_iam"},
      {"field names keep their case", "PassCode=1234&Password=x&APIKEY=k&n=1",
       "PassCode=" + kHidden + "&Password=" + kHidden + "&APIKEY=" + kHidden + "&n=1"},
      {"query token with no ampersand after it runs to the end of the dump",
       "GET /v1/x?version=2&access_token=abc HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET /v1/x?version=2&access_token=" + kHidden},
      {"JSON: access token hidden, token_type kept",
       R"({"access_token":"eyJ.a.b","token_type":"Bearer","expires_in":3600})",
       R"({"access_token":")" + kHidden + R"(","token_type":"Bearer","expires_in":3600})"},
      {"JSON separator with white space becomes a bare colon",
       "{\n  \"refreshToken\" :\n  \"r\",\n  \"Password\":\t\"p\"\n}",
       "{\n  \"refreshToken\" :\n  \"r\",\n  \"Password\":\"" + kHidden + "\"\n}"},
      {"JSON key with the word in its middle", R"({"my_apikey_value":"k","x":1})",
       R"({"my_apikey_value":"k","x":1})"},
      {"JSON key ending after the word", R"({"userPasswordHash":"h","x":1})",
       R"({"userPasswordHash":")" + kHidden + R"(","x":1})"},
      {"JSON last member: hidden up to the last quote before the end",
       "{\"name\":\"k1\",\"apikey\":\"s3cr3t\"}\r\n{\"next\":\"x\"}",
       "{\"name\":\"k1\",\"apikey\":\"" + kHidden + "\"}"},
      {"JSON value with escaped quotes runs to the last quote before a comma",
       R"({"password":"a\"b","n":1})", R"({"password":")" + kHidden + R"(","n":1})"},
      {"JSON value with commas is hidden whole", R"({"password":"a,b,c","n":1})",
       R"({"password":")" + kHidden + R"(","n":1})"},
      {"JSON value with an escaped quote and a comma is hidden whole", R"({"apikey":"x\",y","n":1})",
       R"({"apikey":")" + kHidden + R"(","n":1})"},
      {"rules apply in order", "Authorization: token=abc&x\r\n", "Authorization: " + kHidden + "\n"},
      {"invalid UTF-8 inside a value", "token=\xff\xfe\x80&x=1\r\nX-Auth-Token: \xc3\x28z\r\n",
       "token=" + kHidden + "&x=1\r\nX-Auth-Token: " + kHidden + "\n"},
      {"nothing to hide", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"gw1\"}",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"id\":\"gw1\"}"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sanitize(c.in), c.expected);
  }
}

TEST(SanitizeTest, MultiMegabyteDumps) {
  // Many credentials spread over a large dump, and a single value that runs to the end of it.
  std::string dump;
  std::string expected;
  for (int i = 0; i < 50000; ++i) {
    dump += "Authorization: Bearer abcdefghij\r\n{\"token\":\"t" + std::to_string(i) + "\", \"n\":1}\r\n";
    expected += "Authorization: " + kHidden + "\n{\"token\":\"" + kHidden + "\", \"n\":1}\r\n";
  }
  EXPECT_EQ(Sanitize(dump), expected);

  std::string tail(5 * 1024 * 1024, 'x');
  for (std::size_t i = 0; i < tail.size(); i += 97) tail[i] = '\n';
  EXPECT_EQ(Sanitize("GET /?password=" + tail), "GET /?password=" + kHidden);
  std::string body(5 * 1024 * 1024, '"');
  EXPECT_EQ(Sanitize(body), body);
}

}  // namespace
}  // namespace kit::trace
