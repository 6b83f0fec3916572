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
      {"no blank after the colon, blanks before it", "Authorization:Bearer t\r\nCookie :a=b\r\n",
       "Authorization: " + kHidden + "\nCookie: " + kHidden + "\n"},
      {"proxy, challenge and cookie headers",
       "Proxy-Authorization: Basic cHJveHk6cHc=\r\nwww-authenticate: Bearer realm=\"x\", error=\"invalid_token\"\r\n"
       "COOKIE: sid=s1; csrf=c1\r\nSet-Cookie: sid=s2; Path=/; HttpOnly\r\nContent-Type: text/plain\r\n",
       "Proxy-Authorization: " + kHidden + "\nwww-authenticate: " + kHidden + "\nCOOKIE: " + kHidden +
           "\nSet-Cookie: " + kHidden + "\nContent-Type: text/plain\r\n"},
      {"header lines of an indented plain-text echo", "you sent:\n  Authorization: Bearer a.b.c\n  Accept: */*\n",
       "you sent:\n  Authorization: " + kHidden + "\n  Accept: */*\n"},
      {"header lines of a request echoed inside a JSON string",
       R"({"message":"POST /identity/token HTTP/1.1\r\nAuthorization: Basic Y2lkOnNlYw==\r\nx-auth-user: u\r\n)"
       R"(Accept: */*\r\n\r\ngrant_type=refresh_token&refresh_token=R1&response_type=cloud_iam"})",
       R"({"message":"POST /identity/token HTTP/1.1\r\nAuthorization: )" + kHidden + R"(\nx-auth-user: )" + kHidden +
           R"(\nAccept: */*\r\n\r\ngrant_type=refresh_token&refresh_token=)" + kHidden +
           R"(&response_type=cloud_iam"})"},
      {"URL user information, up to the last at sign",
       "Get \"https://wduser:p@ss%40w0rd@127.0.0.1:8443/v1/gateways?version=1\": connection refused",
       "Get \"https://" + kHidden + "@127.0.0.1:8443/v1/gateways?version=1\": connection refused"},
      {"URL user name alone, any scheme", "endpoint HTTP://admin@h.example/x and ftp://u:p@h",
       "endpoint HTTP://" + kHidden + "@h.example/x and ftp://" + kHidden + "@h"},
      {"an at sign after the host is no user information", "https://h.example/a@b?mail=x@y.example",
       "https://h.example/a@b?mail=x@y.example"},
      {"bearer and basic values anywhere",
       "401: token eyJ.x.y expired; got Bearer eyJ.x.y (basic\tY2lkOnNlYw==) and bearer%20abc, BASIC+Zm9v",
       "401: token eyJ.x.y expired; got Bearer " + kHidden + " (basic " + kHidden + ") and bearer " + kHidden +
           ", BASIC " + kHidden},
      {"a separator that could start a value", "Basic +u, Bearer %20x, Bearer \t+%20+%2Fab",
       "Basic " + kHidden + ", Bearer " + kHidden + ", Bearer " + kHidden},
      {"scheme words without a value", "\"token_kind\":\"Bearer\", Basic. Bearer", "\"token_kind\":\"" + kHidden +
                                                                                   "\", Basic. Bearer"},
      {"form fields: only the refresh token value",
       "grant_type=refresh_token&refresh_token=abc.def-ghi&response_type=cloud_iam",
       "grant_type=refresh_token&refresh_token=" + kHidden + "&response_type=cloud_iam"},
      {"field names keep their case", "PassCode=1234&Password=x&APIKEY=k&n=1",
       "PassCode=" + kHidden + "&Password=" + kHidden + "&APIKEY=" + kHidden + "&n=1"},
      {"fields whose names contain the words",
       "client_id=cid&client_secret=cs&authorization_code=ac&session.cookie=sc&tokenHint=th&x=1",
       "client_id=cid&client_secret=" + kHidden + "&authorization_code=" + kHidden + "&session.cookie=" + kHidden +
           "&tokenHint=" + kHidden + "&x=1"},
      {"query token with no ampersand after it runs to the end of the dump",
       "GET /v1/x?version=2&access_token=abc HTTP/1.1\r\nHost: h\r\n\r\n",
       "GET /v1/x?version=2&access_token=" + kHidden},
      {"JSON: every member whose name contains a word",
       R"({"access_token":"eyJ.a.b","token_type":"Bearer","expires_in":3600,"client_secret":"s","scope":"x"})",
       R"({"access_token":")" + kHidden + R"(","token_type":")" + kHidden + R"(","expires_in":3600,"client_secret":")" +
           kHidden + R"(","scope":"x"})"},
      {"JSON separator with white space becomes a bare colon",
       "{\n  \"refreshToken\" :\n  \"r\",\n  \"Password\":\t\"p\",\n  \"access_token\" : \"a\"\n}",
       "{\n  \"refreshToken\":\"" + kHidden + "\",\n  \"Password\":\"" + kHidden + "\",\n  \"access_token\":\"" +
           kHidden + "\"\n}"},
      {"JSON header maps", R"({"Authorization": "Bearer abc", "X-Auth-Token" : ["t1", "t2"], "Cookie":[],"n":1})",
       R"({"Authorization":")" + kHidden + R"(", "X-Auth-Token":")" + kHidden + R"(", "Cookie":")" + kHidden +
           R"(","n":1})"},
      {"JSON numbers", R"({"passcode": 123456, "secretCount":-1.5e3, "n":2})",
       R"({"passcode":")" + kHidden + R"(", "secretCount":")" + kHidden + R"(", "n":2})"},
      {"JSON key with the word in its middle", R"({"my_apikey_value":"k","x":1})",
       R"({"my_apikey_value":")" + kHidden + R"(","x":1})"},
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
      {"JSON echoed inside a JSON string", R"({"message":"body {\"refresh_token\":\"R2\",\"n\":1}","n":2})",
       R"({"message":"body {\"refresh_token\":\")" + kHidden + R"(\",\"n\":1}","n":2})"},
      {"a cut JSON value is hidden to the last quote", R"({"token":"abc\",)", R"({"token":")" + kHidden + R"(",)"},
      {"a placeholder's closing quote that starts a new member name",
       R"("token":2",token":3Authorization":3)",
       R"("token":")" + kHidden + R"(",token":")" + kHidden + R"("Authorization":")" + kHidden + R"(")"},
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
    // A text that has been sanitised once (an error text, then the trace line carrying it) stays as it is.
    EXPECT_EQ(Sanitize(c.expected), c.expected);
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
