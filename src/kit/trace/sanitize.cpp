// The credential rules, applied in order to the whole text.
#include "kit/trace/sanitize.hpp"

#include <re2/re2.h>

#include <memory>
#include <string>
#include <vector>

namespace kit::trace {
namespace {

struct Rule {
  std::string pattern;
  std::string rewrite;  // \1, \2 name the pattern's groups
};

// The names whose values are hidden in forms, queries and JSON members: any name containing one of
// these words, in any letter case.
constexpr std::string_view kSecretWords = "(?:token|password|secret|apikey|passcode|authorization|cookie)";
// The header lines whose values are hidden; the last name stands for X-Auth... names.
constexpr std::string_view kSecretHeaders =
    "(?:authorization|proxy-authorization|www-authenticate|cookie|set-cookie|x-auth";
// A JSON string (escaped quotes included) or a number.
constexpr std::string_view kJsonScalar = R"re((?:"(?:[^"\\]|\\.)*"|-?[0-9][0-9.eE+\-]*))re";

// Order matters: a header line hidden by the first rule is not looked at again by the others.
std::vector<Rule> MakeRules() {
  const std::string words(kSecretWords);
  const std::string headers(kSecretHeaders);
  const std::string scalar(kJsonScalar);
  return {
      // Header lines, whatever the letter case of the name; the match runs to the line feed, so a
      // carriage return before it goes too.
      {R"((?mi)^([ \t]*)" + headers + R"([^\s:]*))[ \t]*:.*)", R"(\1: [PRIVATE DATA HIDDEN])"},
      // The same lines inside a JSON string, where a line begins after an escaped line feed.
      {R"re((?i)(\\n[ \t]*)re" + headers + R"re([^\s:\\"]*))[ \t]*:(?:[^\\"\n]|\\[^n"])*)re",
       R"(\1: [PRIVATE DATA HIDDEN])"},
      // User information of a URL, up to the last "@" before the host.
      {R"re((?i)\b([a-z][a-z0-9+.\-]*://)[^/?#\s"'<>\\]*@)re", R"(\1[PRIVATE DATA HIDDEN]@)"},
      // Credentials after an authentication scheme, wherever they stand. The value ends at white
      // space, a quote, an escape or punctuation that no token holds. The separator (blanks, "+" or
      // "%20") becomes one blank, so that the result is not read as a scheme and a value again.
      {R"re((?i)\b(bearer|basic)(?:[ \t]|%20|\+)+[^\s"'\\,;&()<>\[\]{}]+)re", R"(\1 [PRIVATE DATA HIDDEN])"},
      // Form and query fields; without a following "&" the value runs to the end of the text.
      {R"((?i)([A-Za-z0-9_.\-]*)" + words + R"([A-Za-z0-9_.\-]*)=[^&]*(&|$))", R"(\1=[PRIVATE DATA HIDDEN]\2)"},
      // JSON members: a string, a number or an array of them, white space allowed around the colon.
      {R"re((?i)"((?:[^"\\]|\\.)*)re" + words + R"re((?:[^"\\]|\\.)*)"\s*:\s*(?:)re" + scalar + R"re(|\[\s*(?:)re" +
           scalar + R"re(\s*,?\s*)*\]))re",
       R"re("\1":"[PRIVATE DATA HIDDEN]")re"},
      // JSON members inside a JSON string, their quotes escaped.
      {R"re((?i)\\"((?:[^"\\]|\\[^"])*)re" + words +
           R"re((?:[^"\\]|\\[^"])*)\\"\s*:\s*(?:\\"(?:[^"\\]|\\[^"])*\\"|-?[0-9][0-9.eE+\-]*))re",
       R"re(\\"\1\\":\\"[PRIVATE DATA HIDDEN]\\")re"},
      // A broader form for a value that is not a whole JSON string (cut short, say): from the opening
      // quote to the last quote before a comma. It may hide more than the value, which is fine.
      {R"re((?i)"([^"]*)re" + words + R"re([^"]*)"\s*:\s*"[^\,]*")re", R"re("\1":"[PRIVATE DATA HIDDEN]")re"},
  };
}

struct CompiledRule {
  std::unique_ptr<RE2> re;
  std::string rewrite;
};

const std::vector<CompiledRule>& CompiledRules() {
  static const std::vector<CompiledRule> compiled = [] {
    // Latin-1 makes every byte one character, so bodies that are not valid UTF-8 (a PDF, say)
    // are matched byte for byte instead of stopping matches at the first stray byte.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    // Dumps can be megabytes long; a larger DFA cache keeps RE2 on its fast linear path.
    options.set_max_mem(64 << 20);
    std::vector<CompiledRule> rules;
    for (Rule& rule : MakeRules()) {
      rules.push_back({std::make_unique<RE2>(rule.pattern, options), std::move(rule.rewrite)});
    }
    return rules;
  }();
  return compiled;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  // A replacement can make the text after it read as a new secret (the placeholder's closing quote
  // opening a JSON member name, say), so the rules run again until the text stops changing: what
  // comes out is then left as it is by a second Sanitize (an error text, then the trace line that
  // carries it). A text with nothing to hide takes one pass, one with secrets usually two.
  // Only a pass after one that replaced something keeps a copy to compare with, so a dump with
  // nothing to hide is never copied.
  constexpr int kMaxPasses = 8;
  std::string out(text);
  std::string before;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    if (pass > 0) before = out;
    int replaced = 0;
    for (const CompiledRule& rule : CompiledRules()) {
      // Fail closed: a rule that did not compile must not let credentials through.
      if (!rule.re->ok()) return std::string(kPrivateDataPlaceholder);
      replaced += RE2::GlobalReplace(&out, *rule.re, rule.rewrite);
    }
    if (replaced == 0 || (pass > 0 && out == before)) return out;
  }
  // Still changing after all passes: only a text built to nest secrets gets here; hide all of it.
  return std::string(kPrivateDataPlaceholder);
}

}  // namespace kit::trace
