// The credential rules of trace dumps, applied in order to the whole dump.
#include "kit/trace/sanitize.hpp"

#include <re2/re2.h>

#include <memory>
#include <vector>

namespace kit::trace {
namespace {

struct Rule {
  const char* pattern;
  const char* rewrite;  // \1, \2 name the pattern's groups
};

// Order matters: a header line hidden by the first rule is not looked at again by the others.
constexpr Rule kRules[] = {
    // Header lines, whatever the letter case of the name; the match runs to the line feed, so a
    // carriage return before it goes too.
    {R"((?mi)^(authorization|x-auth\S*): .*)", R"(\1: [PRIVATE DATA HIDDEN])"},
    // Form and query fields; without a following "&" the value runs to the end of the text.
    {R"((?i)(password|token|apikey|passcode)=[^&]*(&|$))", R"(\1=[PRIVATE DATA HIDDEN]\2)"},
    // JSON members; a "_" after the word inside the key (as in token_type) leaves it alone. The
    // first form reads the value as a JSON string, so commas and escaped quotes in it stay hidden;
    // the second, broader form may hide more than the value, which is fine.
    {R"re((?i)"([^"]*(password|token|apikey)[^"_]*)":\s*"(?:[^"\\]|\\.)*")re", R"re("\1":"[PRIVATE DATA HIDDEN]")re"},
    {R"re((?i)"([^"]*(password|token|apikey)[^"_]*)":\s*"[^\,]*")re", R"re("\1":"[PRIVATE DATA HIDDEN]")re"},
};

const std::vector<std::unique_ptr<RE2>>& CompiledRules() {
  static const std::vector<std::unique_ptr<RE2>> compiled = [] {
    // Latin-1 makes every byte one character, so bodies that are not valid UTF-8 (a PDF, say)
    // are matched byte for byte instead of stopping matches at the first stray byte.
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    // Dumps can be megabytes long; a larger DFA cache keeps RE2 on its fast linear path.
    options.set_max_mem(64 << 20);
    std::vector<std::unique_ptr<RE2>> rules;
    for (const Rule& rule : kRules) rules.push_back(std::make_unique<RE2>(rule.pattern, options));
    return rules;
  }();
  return compiled;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  std::string out(text);
  const auto& rules = CompiledRules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    // Fail closed: a rule that did not compile must not let credentials through.
    if (!rules[i]->ok()) return std::string(kPrivateDataPlaceholder);
    RE2::GlobalReplace(&out, *rules[i], kRules[i].rewrite);
  }
  return out;
}

}  // namespace kit::trace
