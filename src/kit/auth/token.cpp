// The token service client.
#include "kit/auth/token.hpp"

#include <variant>

#include <nlohmann/json.hpp>

#include "kit/auth/errors.hpp"
#include "kit/base/build_settings.hpp"

namespace kit::auth {
namespace {

using Json = nlohmann::json;

// Lowers only A to Z; other bytes, UTF-8 ones included, pass through unchanged, so case-blind
// matching covers ASCII letters only.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Names a JSON kind for error texts; every numeric type, and any other kind, falls to "number".
std::string KindOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "array";
    case Json::value_t::string: return "string";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::null: return "null";
    default: return "number";
  }
}

// One member of a decoded record: its key and where its value goes.
struct Member {
  // A view, not owned: the callers pass string literals, which outlive the decode.
  std::string_view key;
  // Where the value is written; the record behind it must outlive DecodeMembers.
  std::variant<std::string*, std::int64_t*> target;
};

// Fill the members from an object the way the token service's answers are read: keys match
// exactly or, failing that, without regard to letter case; null leaves a member as it is; other
// members are ignored. Return an error naming the first member of the wrong type.
Status DecodeMembers(const Json& doc, std::string_view record, const std::vector<Member>& members) {
  // A null document decodes to nothing and leaves every target as it was.
  if (doc.is_null()) return {};
  if (!doc.is_object()) {
    return Errorf("json: cannot unmarshal " + KindOf(doc) + " into a value of type " + std::string(record));
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Member* match = nullptr;
    for (const Member& member : members) {
      // With no duplicate keys in a member list, at most one member can match here.
      if (member.key == it.key()) match = &member;
    }
    if (match == nullptr) {
      // The fallback keeps the first case-blind match, e.g. "Access_Token" fills access_token.
      for (const Member& member : members) {
        if (match == nullptr && Lower(member.key) == Lower(it.key())) match = &member;
      }
    }
    // Unknown keys and null values leave their targets untouched.
    if (match == nullptr || it->is_null()) continue;
    const std::string where = std::string(record) + "." + std::string(match->key);
    if (std::string* const* text = std::get_if<std::string*>(&match->target)) {
      if (!it->is_string()) {
        return Errorf("json: cannot unmarshal " + KindOf(*it) + " into field " + where + " of type string");
      }
      **text = it->get<std::string>();
    } else {
      std::int64_t* number = std::get<std::int64_t*>(match->target);
      if (it->is_number_integer()) {
        *number = it->get<std::int64_t>();
        // An unsigned value above the signed range does not fit.
        if (it->is_number_unsigned() && *number < 0) {
          return Errorf("json: cannot unmarshal number " + it->dump() + " into field " + where + " of type int64");
        }
      } else {
        // A fraction such as 1.5 is named with its own text; a string, bool, object or array by
        // its kind.
        return Errorf("json: cannot unmarshal " + (it->is_number() ? "number " + it->dump() : KindOf(*it)) +
                      " into field " + where + " of type int64");
      }
    }
  }
  return {};
}

// The parse does not throw: any malformed body becomes the one fixed error.
Result<Json> Parse(std::string_view body) {
  Json doc = Json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return Errorf("invalid character in JSON text: the answer is not a JSON document");
  return doc;
}

}  // namespace

// An empty option is skipped, so a caller may pass an unset one.
TokenRequest& TokenRequest::WithOption(const Option& option) {
  if (option) option(*this);
  return *this;
}

// The types are joined with commas: {"cloud_iam","uaa"} gives "cloud_iam,uaa" and adds the UAA
// client pair once. params_ are written after the two fixed fields, so a param with either name
// replaces it.
void TokenRequest::SetValue(rest::Values& form, std::string_view uaa_client_id,
                            std::string_view uaa_client_secret) const {
  std::string joined;
  for (size_t i = 0; i < response_types_.size(); ++i) joined += (i ? "," : "") + response_types_[i];
  form["grant_type"] = {grant_type_};
  form["response_type"] = {joined};
  for (const auto& [name, values] : params_) form[name] = values;
  for (const std::string& type : response_types_) {
    if (type == "uaa") {
      form["uaa_client_id"] = {std::string(uaa_client_id)};
      form["uaa_client_secret"] = {std::string(uaa_client_secret)};
      break;
    }
  }
  // An empty type list first wrote an empty response_type, and this replaces it with the default.
  if (response_types_.empty()) form["response_type"] = {"cloud_iam"};
}

// Options run after refresh_token is set, so an option may replace it.
TokenRequest RefreshTokenRequest(std::string refresh_token, const std::vector<TokenRequest::Option>& options) {
  TokenRequest request("refresh_token");
  request.SetTokenParam("refresh_token", std::move(refresh_token));
  for (const TokenRequest::Option& option : options) request.WithOption(option);
  return request;
}

// The build values come first, and a non-empty variable overrides only the IAM client pair; the
// UAA pair always comes from the build settings.
Config DefaultConfig(const Environment& env) {
  Config config;
  config.ClientID = kit::build::kIAMClientID;
  config.ClientSecret = kit::build::kIAMClientSecret;
  config.UAAClientID = kit::build::kUAAClientID;
  config.UAAClientSecret = kit::build::kUAAClientSecret;
  if (std::string id = env.Get("WD_IAM_CLIENT_ID"); !id.empty()) config.ClientID = std::move(id);
  if (std::string secret = env.Get("WD_IAM_CLIENT_SECRET"); !secret.empty()) config.ClientSecret = std::move(secret);
  return config;
}

// A parse error or a member of the wrong type ends the decode with that error.
Result<Token> DecodeToken(std::string_view body) {
  ASSIGN_OR_RETURN(const Json doc, Parse(body));
  Token token;
  const std::vector<Member> members = {
      {"access_token", &token.AccessToken},   {"refresh_token", &token.RefreshToken},
      {"token_type", &token.TokenType},       {"scope", &token.Scope},
      {"expiration", &token.Expiry},          {"uaa_token", &token.UAAToken},
      {"uaa_refresh_token", &token.UAARefreshToken}, {"ims_user_id", &token.IMSUserID},
      {"ims_token", &token.IMSToken},
  };
  RETURN_IF_ERROR(DecodeMembers(doc, "Token", members));
  return token;
}

// Gives nothing when the body is not JSON or a member has the wrong type. Keys matching
// "requirements" in any case are each decoded in turn, so the last non-null one wins.
std::optional<APIError> DecodeAPIError(std::string_view body) {
  Result<Json> doc = Parse(body);
  if (!doc.ok()) return std::nullopt;
  APIError error;
  const std::vector<Member> members = {
      {"errorCode", &error.ErrorCode}, {"errorMessage", &error.ErrorMessage}, {"errorDetails", &error.ErrorDetails}};
  if (!DecodeMembers(*doc, "APIError", members).ok()) return std::nullopt;
  if (doc->is_object()) {
    for (auto it = doc->begin(); it != doc->end(); ++it) {
      if (Lower(it.key()) != "requirements") continue;
      Requirement requirement;
      const std::vector<Member> inner = {{"code", &requirement.ErrorCode}, {"error", &requirement.ErrorMessage}};
      if (!DecodeMembers(*it, "Requirement", inner).ok()) return std::nullopt;
      if (!it->is_null()) error.Requirements = requirement;
    }
  }
  return error;
}

// Errors that are not error responses, and answers without an error code, pass through unchanged.
// The details win over the message unless they are empty: details "" and message "m" give "m".
Error ClassifyIAMError(const Error& error) {
  const auto* response = error.As<rest::ErrorResponse>();
  if (response == nullptr) return error;
  std::optional<APIError> doc = DecodeAPIError(response->Message);
  if (!doc || doc->ErrorCode.empty()) return error;
  const std::string& description = doc->ErrorDetails.empty() ? doc->ErrorMessage : doc->ErrorDetails;
  if (doc->ErrorCode == "HVNIM0400E") {
    return MakeError<ExternalAuthenticationError>(doc->Requirements.ErrorCode, doc->Requirements.ErrorMessage);
  }
  if (doc->ErrorCode == "HVNIM0407E") return MakeError<InvalidTokenError>(description);
  return MakeError<ServerError>(response->StatusCode, doc->ErrorCode, description);
}

// Standard padded Base64. For 4 bytes, one full group gives 4 characters and the last byte gives 2
// more plus "==": 8 in all, as reserved by (4+2)/3*4.
std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    // Two bytes left give three characters and one "="; one byte left gives two and "==".
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string BasicAuthorization(std::string_view id, std::string_view secret) {
  return "Basic " + Base64Encode(std::string(id) + ":" + std::string(secret));
}

// The URL falls back to IAMEndpoint plus "/identity/token" only when TokenEndpoint is empty.
Result<Token> TokenClient::GetToken(const TokenRequest& request) {
  rest::Values form;
  request.SetValue(form, config_.UAAClientID, config_.UAAClientSecret);
  const std::string url =
      config_.TokenEndpoint.empty() ? config_.IAMEndpoint + "/identity/token" : config_.TokenEndpoint;
  rest::Request http_request(url);
  // The header carries the IAM client pair; the UAA pair goes in the form only when "uaa" was
  // asked for.
  http_request.Method("POST").Set("Authorization", BasicAuthorization(config_.ClientID, config_.ClientSecret));
  for (const auto& [name, values] : form) {
    for (const std::string& value : values) http_request.Field(name, value);
  }
  Token token;
  // The token is filled only inside the callback, which reads the body.
  Result<rest::HttpResponse> response = client_.Do(http_request, [&token](std::string_view body) -> Status {
    ASSIGN_OR_RETURN(token, DecodeToken(body));
    return {};
  });
  // A failed exchange is classified by ClassifyIAMError.
  if (!response.ok()) return ClassifyIAMError(response.error());
  return token;
}

}  // namespace kit::auth
