// Fuzzes the request builder with arbitrary names and values (query, form, multipart and JSON
// bodies, headers, methods), and the URL and percent-encoding helpers it is built on.
//
// Input: the URL, then operations: one byte choosing the operation, then its NUL-separated texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "kit/rest/request.hpp"
#include "kit/rest/url_encoding.hpp"

namespace wd::fuzz {
namespace {

using kit::rest::Request;

// The unreserved bytes of RFC 3986 (ASCII letters, digits, '-', '.', '_' and '~'); PathEscape may
// leave only these as they are, so every other byte has to appear in its output as a %XX escape.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The encoding helpers on one text.
void Escapes(std::string_view text) {
  // The escaped path is read back with QueryUnescape, not a path decoder, so every escape
  // PathEscape writes must also be one that QueryUnescape turns back into the same bytes.
  const std::string path = kit::rest::PathEscape(text);
  for (size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    Check(IsUnreserved(c) || c == '%', "PathEscape left a reserved byte");
  }
  // Both escapers must round-trip any input, NUL and high bytes included; the plain unescape and
  // ParseQuery calls after them only have to survive arbitrary text.
  kit::Result<std::string> back = kit::rest::QueryUnescape(path);
  Check(back.ok() && *back == text, "PathEscape does not unescape back");
  back = kit::rest::QueryUnescape(kit::rest::QueryEscape(text));
  Check(back.ok() && *back == text, "QueryEscape does not unescape back");
  (void)kit::rest::QueryUnescape(text);
  (void)kit::rest::ParseQuery(text);

  kit::Result<kit::rest::Url> url = kit::rest::ParseUrl(text);
  if (url.ok()) {
    // The parts give back the text, the scheme in lower case.
    const std::string expected = url->scheme + std::string(text.substr(url->scheme.size()));
    Check(url->String() == expected, "a parsed URL does not give back its text");
    (void)url->Query();
  }
  (void)kit::rest::CanonicalHeaderKey(text);
}

// Whatever names and values the fuzzer fed in, no built header may have an empty name or hold CR,
// LF or NUL.
void CheckBuilt(const Request& request, const kit::rest::HttpRequest& built) {
  for (const kit::rest::Header& header : built.headers) {
    Check(!header.name.empty(), "an empty header name was built");
    for (char c : header.name + header.value) Check(c != '\r' && c != '\n' && c != '\0', "a header holds a line break");
  }
  // The query check needs both query values added through Query() and a non-empty URL to merge
  // them into.
  if (request.query_params().empty() || request.raw_url().empty()) return;
  // The query values end up in the URL, after whatever the URL already had under the same key.
  kit::Result<kit::rest::Url> url = kit::rest::ParseUrl(built.url);
  Check(url.ok(), "a built URL does not parse");
  const kit::rest::Values query = url->Query();
  for (const auto& [key, values] : request.query_params()) {
    auto it = query.find(key);
    // The size check has to pass before the next line subtracts values.size() from the end
    // iterator. With a URL holding "?a=1" and Query("a", "2"), key "a" yields {"1", "2"}, and its
    // last element matches {"2"}.
    Check(it != query.end() && it->second.size() >= values.size(), "a query value is missing from the URL");
    Check(std::equal(values.begin(), values.end(), it->second.end() - static_cast<std::ptrdiff_t>(values.size())),
          "the URL holds other query values");
  }
}

// Reads the URL text, then up to 32 operations, each picked by one byte and followed by its
// NUL-separated texts. The request is built twice at the end.
void Build(Input& in) {
  const std::string_view url = in.Text();
  Escapes(url);
  Request request{std::string(url)};
  // A fixed boundary is set first, and operation 10 replaces it only with non-empty text.
  request.MultipartBoundary("fuzz-boundary");
  for (int op = 0; op < 32 && !in.Empty(); ++op) {
    const uint8_t which = in.Byte();
    // The remainder selects the operation: 0 sets the method, 1 adds a header, 2 sets a header, 3
    // adds a query value, 4 adds a form field, 5 and 6 add a file, 7 and 8 set the body, 9 sets a
    // JSON producer, 10 sets the boundary, and 11 runs the escapers. For example, byte 25 gives 25
    // % 12 = 1, which adds a header.
    switch (which % 12) {
      case 0: request.Method(std::string(in.Text())); break;
      case 1: {
        const std::string_view name = in.Text();
        request.Add(name, std::string(in.Text()));
        break;
      }
      case 2: {
        const std::string_view name = in.Text();
        request.Set(name, std::string(in.Text()));
        break;
      }
      case 3: {
        const std::string key(in.Text());
        request.Query(key, std::string(in.Text()));
        break;
      }
      case 4: {
        const std::string name(in.Text());
        request.Field(name, std::string(in.Text()));
        break;
      }
      case 5:
      case 6: {
        const std::string field(in.Text());
        kit::rest::File file;
        file.Name = std::string(in.Text());
        const std::string content(in.Text());
        // Operation 5 keeps the file content as a string and 6 as a stream, so both kinds of
        // content reach the multipart writer.
        if (which % 12 == 5) {
          file.Content = content;
        } else {
          file.Content = std::shared_ptr<std::istream>(std::make_shared<std::istringstream>(content));
        }
        file.Type = std::string(in.Text());
        request.File(field, std::move(file));
        break;
      }
      case 7: request.Body(std::string(in.Text())); break;
      case 8: request.Body(std::shared_ptr<std::istream>(std::make_shared<std::istringstream>(std::string(in.Text()))));
        break;
      case 9: {
        const std::string json(in.Text());
        // An odd byte makes the JSON producer fail, with the JSON text itself as its error text,
        // so Build's failure path is fuzzed too.
        const bool fails = in.Byte() % 2 == 1;
        request.JsonBody([json, fails]() -> kit::Result<std::string> {
          if (fails) return kit::Errorf(json);
          return json;
        });
        break;
      }
      case 10: {
        const std::string_view boundary = in.Text();
        if (!boundary.empty()) request.MultipartBoundary(std::string(boundary));
        break;
      }
      default: Escapes(in.Text()); break;
    }
  }
  // Only a successful build is checked. The second build that follows runs after the streams from
  // the first have already been read.
  kit::Result<kit::rest::HttpRequest> built = request.Build();
  if (built.ok()) CheckBuilt(request, *built);
  // Streams are read by the first build; a second one sends what is left.
  (void)request.Build();
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  wd::fuzz::Build(in);
  return 0;
}
