// Building an HttpRequest from a Request: URL query, form and multipart bodies, JSON bodies.
#include "kit/rest/request.hpp"

#include <fstream>
#include <random>

#include "kit/rest/http_token.hpp"

namespace kit::rest {
namespace {

// A header value may hold blanks and tabs but no other control byte (no CR/LF to split the header).
bool IsSendableHeaderValue(std::string_view value) {
  // Control bytes below 0x20 other than tab, and DEL (0x7f), are refused. Bytes from 0x80 up pass,
  // so UTF-8 text may be sent. For example, "v\r\nInjected: 1" fails at the CR.
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Escape a name for a Content-Disposition parameter: "\" as "\\" and '"' as '\"'.
std::string EscapeQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Read the stream to its end and close it when it is a file stream.
Result<std::string> ReadStream(const std::shared_ptr<std::istream>& stream, std::string_view what) {
  // A null stream counts as empty content, not as an error.
  if (!stream) return std::string();
  // Only std::ifstream and std::fstream are closed; other streams are left open. Every return path
  // after the null check calls this, so a file is closed even when reading fails.
  auto close = [&] {
    if (auto* file = dynamic_cast<std::ifstream*>(stream.get())) file->close();
    if (auto* file = dynamic_cast<std::fstream*>(stream.get())) file->close();
  };
  // A stream that has already failed, such as an ifstream of a missing file, is refused before any
  // read.
  if (!stream->good()) {
    close();
    return Errorf("read " + std::string(what) + ": stream is not readable");
  }
  std::string data;
  try {
    char buffer[16384];
    // A short last read sets eofbit and failbit, so read() returns false while gcount() still
    // holds the bytes. The gcount() > 0 condition keeps those bytes, and the break stops the loop
    // once the stream is no longer good.
    while (stream->read(buffer, sizeof buffer) || stream->gcount() > 0) {
      data.append(buffer, static_cast<size_t>(stream->gcount()));
      if (!*stream) break;
    }
  } catch (const std::exception& e) {
    close();
    return Errorf("read " + std::string(what) + ": " + e.what());
  }
  // A normal end of input sets only eofbit and failbit; badbit marks a broken read.
  const bool failed = stream->bad();
  close();
  if (failed) return Errorf("read " + std::string(what) + ": read error");
  return data;
}

std::string RandomBoundary() {
  // 30 random bytes in hex, as multipart writers commonly do: long enough never to occur in a body.
  std::random_device device;
  std::uniform_int_distribution<int> byte(0, 255);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (int i = 0; i < 30; ++i) {
    // Each byte becomes two lowercase hex digits, high half first (0xa3 gives "a3"), so the
    // boundary is 60 characters long.
    const int b = byte(device);
    boundary += kHex[b >> 4];
    boundary += kHex[b & 15];
  }
  return boundary;
}

Request Make(std::string url, std::string method) {
  Request request(std::move(url));
  request.Method(std::move(method));
  return request;
}

}  // namespace

// Any byte outside the token rule returns the name unchanged ("with space"). An empty name passes
// the loop and comes back empty.
std::string CanonicalHeaderKey(std::string_view name) {
  for (char c : name) {
    if (!IsTokenChar(static_cast<unsigned char>(c))) return std::string(name);
  }
  std::string out(name);
  // upper is true at the start and right after each '-'. Digits and '_' are left as they are but
  // still clear the flag, so "a_b-c1" becomes "A_b-C1".
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Add(std::string_view name, std::string value) {
  // Because the key is canonicalised, "x-trace-id" and "X-TRACE-ID" share one entry, and their
  // values keep the order they were added in.
  header_[CanonicalHeaderKey(name)].push_back(std::move(value));
  return *this;
}

Request& Request::Set(std::string_view name, std::string value) {
  header_[CanonicalHeaderKey(name)] = {std::move(value)};
  return *this;
}

Request& Request::Query(std::string key, std::string value) {
  query_params_[std::move(key)].push_back(std::move(value));
  return *this;
}

Request& Request::Field(std::string name, std::string value) {
  form_params_[std::move(name)].push_back(std::move(value));
  return *this;
}

Request& Request::File(std::string field_name, kit::rest::File file) {
  files_[std::move(field_name)].push_back(std::move(file));
  return *this;
}

Request& Request::Body(BodyValue body) {
  body_ = std::move(body);
  return *this;
}

Request& Request::MultipartBoundary(std::string boundary) {
  boundary_ = std::move(boundary);
  return *this;
}

Result<HttpRequest> Request::Build() const {
  HttpRequest out;
  // An empty method is sent as GET. The token check then refuses methods such as "GET /x".
  out.method = method_.empty() ? "GET" : method_;
  if (!IsToken(out.method)) return Errorf("net/http: invalid method " + Quoted(out.method));

  // The URL is parsed only when query values must be merged. Otherwise it is copied verbatim, even
  // if it would not parse, and an empty URL stays empty whatever query values are set.
  if (!raw_url_.empty() && !query_params_.empty()) {
    ASSIGN_OR_RETURN(Url url, ParseUrl(raw_url_));
    // The URL's own query comes first; added values are appended after any existing values of the
    // same key. For example, ?a=1 plus Query("a","3") gives a=1&a=3.
    Values merged = url.Query();
    for (const auto& [key, values] : query_params_) {
      std::vector<std::string>& list = merged[key];
      list.insert(list.end(), values.begin(), values.end());
    }
    url.raw_query = EncodeValues(merged);
    url.has_query = true;
    out.url = url.String();
  } else {
    out.url = raw_url_;
  }

  // The header map is copied so Build() stays const. The Content-Type set below replaces whatever
  // the caller set.
  HeaderMap headers = header_;
  if (!files_.empty()) {
    // Without a fixed boundary, each Build() draws a new one.
    const std::string boundary = boundary_.empty() ? RandomBoundary() : boundary_;
    std::string body;
    // The first part opens with "--boundary". Later parts put CRLF before the delimiter, which
    // also ends the content of the previous part.
    auto open_part = [&] { body += (body.empty() ? "--" : "\r\n--") + boundary + "\r\n"; };
    // files_ is a std::map, so fields come out in ascending name order, and each field's files
    // keep insertion order. The body value is ignored whenever files are present.
    for (const auto& [field, list] : files_) {
      for (const kit::rest::File& file : list) {
        std::string content;
        if (const auto* bytes = std::get_if<std::string>(&file.Content)) {
          content = *bytes;
        } else {
          // A stream read error ends the whole build, naming the file, for example: read file "n":
          // read error.
          ASSIGN_OR_RETURN(content, ReadStream(std::get<1>(file.Content), "file " + Quoted(file.Name)));
        }
        open_part();
        body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"; filename=\"" +
                EscapeQuotes(file.Name) + "\"\r\n";
        body += "Content-Type: " + (file.Type.empty() ? std::string("application/octet-stream") : file.Type) +
                "\r\n\r\n";
        body += content;
      }
    }
    // Form values are written after all file parts, one part per value, without a filename or
    // Content-Type line.
    for (const auto& [field, values] : form_params_) {
      for (const std::string& value : values) {
        open_part();
        body += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) + "\"\r\n\r\n";
        body += value;
      }
    }
    // The closing delimiter carries "--" after the boundary.
    body += "\r\n--" + boundary + "--\r\n";
    out.body = std::move(body);
    headers["Content-Type"] = {"multipart/form-data; boundary=" + boundary};
  } else if (!form_params_.empty()) {
    out.body = EncodeValues(form_params_);
    headers["Content-Type"] = {"application/x-www-form-urlencoded"};
  } else if (const auto* bytes = std::get_if<std::string>(&body_)) {
    out.body = *bytes;
  } else if (const auto* stream = std::get_if<std::shared_ptr<std::istream>>(&body_)) {
    ASSIGN_OR_RETURN(out.body, ReadStream(*stream, "request body"));
  } else if (const auto* encode = std::get_if<JsonEncoder>(&body_)) {
    // An empty std::function is not called; it yields the error "Invalid JSON request: no
    // encoder".
    Result<std::string> json = *encode ? (*encode)() : Result<std::string>(Errorf("no encoder"));
    if (!json.ok()) return Errorf("Invalid JSON request: " + json.error().Text());
    out.body = std::move(json).value();
  }

  // Headers are checked only after the body is built, so streams are already consumed when a bad
  // header ends the build. Each value becomes one Header line, and names come out ascending
  // because of the map.
  for (const auto& [name, values] : headers) {
    if (!IsToken(name)) return Errorf("net/http: invalid header field name " + Quoted(name));
    for (const std::string& value : values) {
      if (!IsSendableHeaderValue(value)) return Errorf("net/http: invalid header field value for " + Quoted(name));
      out.headers.push_back({name, value});
    }
  }
  return out;
}

// NewRequest leaves the method empty, so Build() sends GET.
Request NewRequest(std::string url) { return Request(std::move(url)); }
Request GetRequest(std::string url) { return Make(std::move(url), "GET"); }
Request PostRequest(std::string url) { return Make(std::move(url), "POST"); }
Request PutRequest(std::string url) { return Make(std::move(url), "PUT"); }
Request PatchRequest(std::string url) { return Make(std::move(url), "PATCH"); }
Request DeleteRequest(std::string url) { return Make(std::move(url), "DELETE"); }

}  // namespace kit::rest
