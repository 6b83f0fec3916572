// Tests of the request builder.
#include "kit/rest/request.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "kit/rest/http_token.hpp"

namespace kit::rest {
namespace {

// A failed build is recorded, and an empty HttpRequest is returned so the caller's comparisons
// still run.
HttpRequest BuildOk(const Request& request) {
  Result<HttpRequest> built = request.Build();
  EXPECT_TRUE(built.ok()) << built.error().Text();
  return built.ok() ? *built : HttpRequest{};
}

// Comparing field by field makes a failure name the field that differs.
void ExpectRequest(const HttpRequest& actual, const HttpRequest& expected) {
  EXPECT_EQ(actual.method, expected.method);
  EXPECT_EQ(actual.url, expected.url);
  EXPECT_EQ(actual.headers, expected.headers);
  EXPECT_EQ(actual.body, expected.body);
}

TEST(RequestBuildTest, MergesQueryValuesIntoTheUrl) {
  struct Case {
    const char* name;
    Request request;
    const char* url;
  };
  // The third case shows the existing query decoded and re-encoded (%20 becomes +, / and &
  // percent-encoded), with the fragment kept. The fourth keeps an unparsable URL verbatim because
  // no query values are set. The fifth keeps an empty URL empty.
  const Case kCases[] = {
      {"keys ascending",
       GetRequest("https://h/v1/gateways").Query("version", "2019-12-18").Query("start", "abc").Query("limit", "0"),
       "https://h/v1/gateways?limit=0&start=abc&version=2019-12-18"},
      {"values of one key in insertion order", GetRequest("https://h/x").Query("k", "2").Query("k", "1"),
       "https://h/x?k=2&k=1"},
      {"existing query kept first and re-encoded",
       GetRequest("https://h/x?b=2&a=x%20y&a=1#top").Query("a", "3").Query("c", "a b/&"),
       "https://h/x?a=x+y&a=1&a=3&b=2&c=a+b%2F%26#top"},
      {"no query values: url unchanged", GetRequest("https://h/x?b=2&a=1 %zz"), "https://h/x?b=2&a=1 %zz"},
      {"empty url ignores query values", GetRequest("").Query("a", "1"), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildOk(c.request).url, c.url);
  }
  // The parse error appears only because a query value forces the URL to be parsed.
  Result<HttpRequest> bad = GetRequest("https://h/%zz").Query("a", "1").Build();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "parse \"https://h/%zz\": invalid URL escape \"%zz\"");
}

TEST(RequestBuildTest, SetsMethodsAndCanonicalHeaders) {
  // The space keeps canonicalisation from changing the name, and the token check then refuses it.
  Result<HttpRequest> rejected = PatchRequest("https://h/").Add("weird name", "v").Build();
  ASSERT_FALSE(rejected.ok());
  EXPECT_EQ(rejected.error().Text(), "net/http: invalid header field name \"weird name\"");

  // Differently cased Add calls merge under one canonical name, and the second Set replaces the
  // first. The output is ordered by name: Accept-Language, Authorization, X-Trace-Id.
  ExpectRequest(BuildOk(PatchRequest("https://h/")
                            .Add("x-trace-id", "1")
                            .Add("X-TRACE-ID", "2")
                            .Set("authorization", "Bearer old")
                            .Set("AUTHORIZATION", "Bearer new")
                            .Add("accept-language", "en-US")
                            .Add("Accept-Language", "en")),
                {"PATCH",
                 "https://h/",
                 {{"Accept-Language", "en-US"},
                  {"Accept-Language", "en"},
                  {"Authorization", "Bearer new"},
                  {"X-Trace-Id", "1"},
                  {"X-Trace-Id", "2"}},
                 ""});

  struct Case {
    Request request;
    const char* method;
  };
  // Each helper fixes its method, while NewRequest leaves it empty for Build() to send as GET.
  const Case kMethods[] = {{NewRequest("u"), "GET"},      {GetRequest("u"), "GET"},
                           {PostRequest("u"), "POST"},    {PutRequest("u"), "PUT"},
                           {PatchRequest("u"), "PATCH"},  {DeleteRequest("u"), "DELETE"},
                           {NewRequest("u").Method("OPTIONS"), "OPTIONS"}};
  for (const Case& c : kMethods) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(BuildOk(c.request).method, c.method);
  }
}

TEST(RequestBuildTest, RefusesWhatCannotBeSent) {
  struct Case {
    const char* name;
    Request request;
    const char* error;
  };
  // The four cases cover the method token check, the CR/LF and NUL refusal for values, and the
  // empty name, which is not a token.
  const Case kCases[] = {
      {"method with a blank", NewRequest("u").Method("GET /x"), "net/http: invalid method \"GET /x\""},
      {"header value with a line break", NewRequest("u").Set("X-A", "v\r\nInjected: 1"),
       "net/http: invalid header field value for \"X-A\""},
      {"header value with a nul", NewRequest("u").Set("X-A", std::string("a\0b", 3)),
       "net/http: invalid header field value for \"X-A\""},
      {"empty header name", NewRequest("u").Add("", "v"), "net/http: invalid header field name \"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<HttpRequest> built = c.request.Build();
    ASSERT_FALSE(built.ok());
    EXPECT_EQ(built.error().Text(), c.error);
  }
  // Tab and blank are the control-free exceptions that header values may hold.
  EXPECT_TRUE(NewRequest("u").Set("X-A", "tab\tand blank ok").Build().ok());
}

TEST(RequestBuildTest, FormValuesAloneAreFormEncoded) {
  // The caller's text/plain Content-Type is replaced. Keys are written ascending, '+', '/' and '='
  // are percent-encoded, and the empty scope value still writes "scope=".
  ExpectRequest(BuildOk(PostRequest("https://iam/identity/token")
                            .Set("Authorization", "Basic eDp5")
                            .Field("response_type", "cloud_iam")
                            .Field("grant_type", "refresh_token")
                            .Field("refresh_token", "a+b/c=")
                            .Field("scope", "")
                            .Set("Content-Type", "text/plain")),
                {"POST",
                 "https://iam/identity/token",
                 {{"Authorization", "Basic eDp5"}, {"Content-Type", "application/x-www-form-urlencoded"}},
                 "grant_type=refresh_token&refresh_token=a%2Bb%2Fc%3D&response_type=cloud_iam&scope="});
}

TEST(RequestBuildTest, FilesMakeAMultipartBodyWithFilePartsFirst) {
  auto stream = std::make_shared<std::istringstream>("%PDF-1.4 streamed");
  // Fields are added as b then a but written ascending after all file parts. Quotes and
  // backslashes in names are escaped, and the Body text is dropped because files are present.
  const Request request = PostRequest("https://h/v1/gateways/g/completion_notice")
                              .MultipartBoundary("BOUNDARY")
                              .Field("b_field", "2")
                              .Field("a_field", "1")
                              .Field("a_field", "one")
                              .File("upload", kit::rest::File{"notice.pdf", stream, "application/pdf"})
                              .File("upload", kit::rest::File{"raw \"q\" \\.bin", std::string("\0bytes", 6), ""})
                              .File("another \"field\"", kit::rest::File{"x", std::string("X"), "text/plain"})
                              .Body(std::string("ignored body"));
  // The file field "another \"field\"" sorts before "upload", and the second upload has no type,
  // so it gets application/octet-stream. Its leading NUL byte survives because the length is given
  // explicitly.
  const std::string expected_body = std::string(
                                        "--BOUNDARY\r\n"
                                        "Content-Disposition: form-data; name=\"another \\\"field\\\"\"; filename=\"x\"\r\n"
                                        "Content-Type: text/plain\r\n"
                                        "\r\n"
                                        "X\r\n"
                                        "--BOUNDARY\r\n"
                                        "Content-Disposition: form-data; name=\"upload\"; filename=\"notice.pdf\"\r\n"
                                        "Content-Type: application/pdf\r\n"
                                        "\r\n"
                                        "%PDF-1.4 streamed\r\n"
                                        "--BOUNDARY\r\n"
                                        "Content-Disposition: form-data; name=\"upload\"; filename=\"raw \\\"q\\\" \\\\.bin\"\r\n"
                                        "Content-Type: application/octet-stream\r\n"
                                        "\r\n") +
                                    std::string("\0bytes", 6) +
                                    "\r\n--BOUNDARY\r\n"
                                    "Content-Disposition: form-data; name=\"a_field\"\r\n"
                                    "\r\n"
                                    "1\r\n"
                                    "--BOUNDARY\r\n"
                                    "Content-Disposition: form-data; name=\"a_field\"\r\n"
                                    "\r\n"
                                    "one\r\n"
                                    "--BOUNDARY\r\n"
                                    "Content-Disposition: form-data; name=\"b_field\"\r\n"
                                    "\r\n"
                                    "2\r\n"
                                    "--BOUNDARY--\r\n";
  ExpectRequest(BuildOk(request), {"POST",
                                   "https://h/v1/gateways/g/completion_notice",
                                   {{"Content-Type", "multipart/form-data; boundary=BOUNDARY"}},
                                   expected_body});
}

// The same Request is built twice; each build draws its own boundary, so the Content-Type headers
// differ.
TEST(RequestBuildTest, RandomBoundaryIsFreshHexEachBuild) {
  const Request request = PostRequest("u").File("f", kit::rest::File{"n", std::string("c"), "t"});
  const HttpRequest first = BuildOk(request);
  const HttpRequest second = BuildOk(request);
  const std::string prefix = "multipart/form-data; boundary=";
  // Content-Type is the only header here, so it is at index 0.
  const std::string boundary = first.headers.at(0).value.substr(prefix.size());
  EXPECT_EQ(boundary.size(), 60u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
  // rfind with position 0 tests that the body starts with the opening delimiter.
  EXPECT_EQ(first.body.rfind("--" + boundary + "\r\n", 0), 0u);
  EXPECT_NE(first.headers, second.headers);
}

TEST(RequestBuildTest, FileStreamsAreReadAndClosed) {
  // The process id in the file name keeps test processes that run at the same time from sharing
  // the file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("request_test_" + std::to_string(::getpid()) + ".pdf");
  { std::ofstream(path, std::ios::binary) << "file body"; }
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  const HttpRequest built = BuildOk(
      PostRequest("u").MultipartBoundary("B").File("file", kit::rest::File{"c.pdf", file, "application/pdf"}));
  // Reading the ifstream for the body also closed it.
  EXPECT_FALSE(file->is_open());
  EXPECT_EQ(built.body,
            "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"c.pdf\"\r\n"
            "Content-Type: application/pdf\r\n\r\nfile body\r\n--B--\r\n");
  std::filesystem::remove(path);

  // The file is gone, so this ifstream is not good, and the read is refused before starting.
  auto missing = std::make_shared<std::ifstream>(path, std::ios::binary);
  Result<HttpRequest> failed = PostRequest("u").File("file", kit::rest::File{"c.pdf", missing, ""}).Build();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "read file \"c.pdf\": stream is not readable");
}

// A stream whose source breaks after the first bytes.
class BrokenBuffer : public std::streambuf {
 protected:
  // The first call serves "abc" and the second throws. istream catches the exception and sets
  // badbit, which ReadStream reports as "read error".
  int_type underflow() override {
    if (served_) throw std::runtime_error("device gone");
    served_ = true;
    setg(data_, data_, data_ + 3);
    return traits_type::to_int_type(data_[0]);
  }

 private:
  char data_[3] = {'a', 'b', 'c'};
  bool served_ = false;
};

TEST(RequestBuildTest, ReadErrorsEndTheBuild) {
  BrokenBuffer buffer;
  auto broken = std::shared_ptr<std::istream>(std::make_shared<std::istream>(&buffer));
  // The body stream's errors are labelled "request body", while file streams use the quoted file
  // name.
  Result<HttpRequest> body = PutRequest("u").Body(broken).Build();
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().Text(), "read request body: read error");

  BrokenBuffer file_buffer;
  auto broken_file = std::make_shared<std::istream>(&file_buffer);
  Result<HttpRequest> multipart = PutRequest("u").File("f", kit::rest::File{"n", broken_file, ""}).Build();
  ASSERT_FALSE(multipart.ok());
  EXPECT_EQ(multipart.error().Text(), "read file \"n\": read error");
}

TEST(RequestBuildTest, BodyValues) {
  struct Case {
    const char* name;
    Request request;
    const char* body;
  };
  // The empty stream is good at first, reads zero bytes and ends at eof without badbit, so the
  // body is empty and no error is raised.
  const Case kCases[] = {
      {"none", PostRequest("u"), ""},
      {"text", PostRequest("u").Body(std::string("plain text")), "plain text"},
      {"stream", PostRequest("u").Body(std::make_shared<std::istringstream>("streamed")), "streamed"},
      {"json", PostRequest("u").JsonBody([] { return Result<std::string>(std::string(R"({"global":false})")); }),
       R"({"global":false})"},
      {"empty stream", PostRequest("u").Body(std::make_shared<std::istringstream>("")), ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectRequest(BuildOk(c.request), {"POST", "u", {}, c.body});
  }
  // The encoder's own error text is kept after the "Invalid JSON request: " prefix.
  Result<HttpRequest> bad = PostRequest("u").JsonBody([] { return Result<std::string>(Errorf("unsupported value")); }).Build();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "Invalid JSON request: unsupported value");
}

TEST(CanonicalHeaderKeyTest, CapitalisesEachWord) {
  // These cases show that upper-case input is lowered after the first letter, that each '-' (even
  // doubled or leading) capitalises the next letter, and that names with non-token bytes, or empty
  // names, come back unchanged.
  const char* kCases[][2] = {{"content-type", "Content-Type"}, {"WWW-AUTHENTICATE", "Www-Authenticate"},
                             {"x--y", "X--Y"},                 {"accept", "Accept"},
                             {"with space", "with space"},     {"", ""},
                             {"-lead", "-Lead"},               {"a_b-c1", "A_b-C1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(CanonicalHeaderKey(c[0]), c[1]);
  }
}

// Methods and header names are checked against this one rule by the builder and the transport.
TEST(IsTokenTest, VisibleCharactersOtherThanSeparators) {
  // The third token holds every allowed punctuation mark.
  for (std::string_view token : {"GET", "X-Request_ID.2", "!#$%&'*+-.^_`|~", "a"}) {
    SCOPED_TRACE(token);
    EXPECT_TRUE(IsToken(token));
  }
  // Refused inputs are the empty text, space and tab, each separator, non-ASCII UTF-8 bytes, DEL
  // and CR/LF.
  for (std::string_view text : {"", "a b", "a\tb", "a:b", "a\"b", "a/b", "a(b)", "a,b", "a;b", "a=b", "a@b",
                                "a[b]", "a{b}", "a?b", "a<b>", "a\\b", "caf\xc3\xa9", "a\x7f", "a\r\nb"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(IsToken(text));
  }
  // The explicit length 3 keeps the embedded NUL inside the view instead of ending the text.
  EXPECT_FALSE(IsToken(std::string_view("a\0b", 3)));
}

}  // namespace
}  // namespace kit::rest
