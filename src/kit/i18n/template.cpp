// The template engine behind message placeholders and help texts: a parser for the actions the
// two kinds of text use, and one evaluator.
#include "kit/i18n/template.hpp"

#include <utility>

namespace kit::i18n {

TemplateValue TemplateValue::Text(std::string text) {
  TemplateValue v;
  v.kind_ = Kind::kText;
  v.text_ = std::move(text);
  return v;
}

TemplateValue TemplateValue::List(std::vector<TemplateValue> items) {
  TemplateValue v;
  v.kind_ = Kind::kList;
  v.items_ = std::move(items);
  return v;
}

TemplateValue TemplateValue::Record() {
  TemplateValue v;
  v.kind_ = Kind::kRecord;
  return v;
}

// Searches the names linearly. A known name has its value replaced in place, which keeps the field
// order; a new name is appended to both parallel vectors.
TemplateValue& TemplateValue::Set(const std::string& name, TemplateValue value) {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) {
      items_[i] = std::move(value);
      return *this;
    }
  }
  names_.push_back(name);
  items_.push_back(std::move(value));
  return *this;
}

const TemplateValue* TemplateValue::Field(std::string_view name) const {
  if (kind_ != Kind::kRecord) return nullptr;
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return &items_[i];
  }
  return nullptr;
}

// A record counts as true even when it has no fields.
bool TemplateValue::Truthy() const {
  switch (kind_) {
    case Kind::kText:
      return !text_.empty();
    case Kind::kList:
      return !items_.empty();
    case Kind::kRecord:
      return true;
  }
  return false;
}

namespace {

// Which actions a template may hold: messages know only {{.Name}}, with blanks around it as
// isspace() sees them; help texts know the whole language, with blanks as the template language
// sees them.
enum class Actions { kNamesOnly, kAll };
// What a name the data lacks gives: messages show "<no value>", help texts fail.
enum class MissingName { kNoValue, kError };

// The argument of an action: a string literal, or a field path from dot (empty path = dot).
struct Operand {
  bool is_literal = false;
  std::string literal;
  std::vector<std::string> path;
};

struct Node {
  enum class Type { kText, kPrint, kIf, kWith, kRange };
  Type type = Type::kText;
  std::string text;
  Operand operand;
  std::vector<Node> body;
  std::vector<Node> else_body;
};

Error TemplateError(std::string text) { return Errorf("template: " + std::move(text)); }

std::string_view TrimBlanks(std::string_view s, Actions actions) {
  // Messages trim what isspace() counts in the C locale, including \v and \f; help texts trim only
  // space, tab, CR and LF. An all-blank action gives an empty view.
  const std::string_view blanks = actions == Actions::kNamesOnly ? " \t\n\v\f\r" : " \t\r\n";
  const size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

// A field name: ASCII letters, digits and '_'.
bool IsFieldName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// A message placeholder: "." and a field name that does not start with a digit.
bool IsPlaceholder(std::string_view action) {
  // .A passes, while ".", ".1st" and ".A.B" do not; the last fails because '.' is not a field-name
  // byte.
  return action.size() >= 2 && action[0] == '.' && !(action[1] >= '0' && action[1] <= '9') &&
         IsFieldName(action.substr(1));
}

// Returns either a literal with its escapes resolved or a path. "." gives an empty path and
// ".Inner.Leaf" gives Inner then Leaf. Anything that starts with neither a dot nor a quote is an
// unsupported action.
Result<Operand> ParseOperand(std::string_view s) {
  Operand op;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    op.is_literal = true;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      char c = s[i];
      if (c == '\\') {
        // The byte after a backslash must not be the closing quote. For the three bytes quote,
        // backslash, quote, i is 1 and i + 2 equals the size 3, so this fails.
        if (i + 2 >= s.size()) return TemplateError("unterminated escape in " + std::string(s));
        const char e = s[++i];
        switch (e) {
          case 't':
            c = '\t';
            break;
          case 'n':
            c = '\n';
            break;
          case '\\':
            c = '\\';
            break;
          case '"':
            c = '"';
            break;
          default:
            return TemplateError("unknown escape in " + std::string(s));
        }
      } else if (c == '"') {
        // An unescaped quote inside means the action is not a single literal.
        return TemplateError("bad string literal " + std::string(s));
      }
      op.literal += c;
    }
    return op;
  }
  if (s == ".") return op;
  if (s.empty() || s.front() != '.') return TemplateError("unsupported action " + std::string(s));
  size_t start = 1;
  while (start <= s.size()) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) dot = s.size();
    std::string_view part = s.substr(start, dot - start);
    // A trailing or doubled dot leaves an empty part, so ".A." fails here on its last part.
    if (part.empty()) return TemplateError("bad field path " + std::string(s));
    if (!IsFieldName(part)) return TemplateError("unsupported action " + std::string(s));
    op.path.emplace_back(part);
    start = dot + 1;
  }
  return op;
}

// Walks the text with one position shared by the recursive ParseUntil calls, so a block's body is
// consumed before its parent goes on.
class Parser {
 public:
  Parser(std::string_view templ, Actions actions) : t_(templ), actions_(actions) {}

  Result<std::vector<Node>> ParseAll() {
    std::string ending;
    ASSIGN_OR_RETURN(std::vector<Node> nodes, ParseUntil(ending));
    // An {{end}} or {{else}} with no open block reaches the top level and is refused here.
    if (!ending.empty()) return TemplateError("unexpected {{" + ending + "}}");
    return nodes;
  }

 private:
  // Parse nodes until {{end}}/{{else}} (reported in `ending`) or the end of the text (ending "").
  Result<std::vector<Node>> ParseUntil(std::string& ending) {
    std::vector<Node> nodes;
    ending.clear();
    while (pos_ < t_.size()) {
      // Text up to the next "{{", or to the end when there is none, becomes a text node.
      const size_t open = t_.find("{{", pos_);
      if (open != pos_) {
        const size_t stop = open == std::string_view::npos ? t_.size() : open;
        Node text;
        text.text = std::string(t_.substr(pos_, stop - pos_));
        nodes.push_back(std::move(text));
        pos_ = stop;
        continue;
      }
      // The first "}}" closes the action, so a string literal cannot contain "}}".
      const size_t close = t_.find("}}", open + 2);
      if (close == std::string_view::npos) return TemplateError("unclosed action");
      const std::string_view action = TrimBlanks(t_.substr(open + 2, close - open - 2), actions_);
      pos_ = close + 2;
      // This check comes before end and else, so a message that contains {{end}} reports a bad
      // action.
      if (actions_ == Actions::kNamesOnly && !IsPlaceholder(action)) {
        return TemplateError("bad action \"" + std::string(action) + "\"");
      }
      if (action == "end" || action == "else") {
        ending = std::string(action);
        return nodes;
      }
      Node node;
      std::string_view operand = action;
      // Each keyword must be followed by a space. At most one of the three can match, and its
      // operand is the rest of the action, trimmed.
      for (auto [word, type] : {std::pair{std::string_view("if "), Node::Type::kIf},
                                std::pair{std::string_view("with "), Node::Type::kWith},
                                std::pair{std::string_view("range "), Node::Type::kRange}}) {
        if (action.substr(0, word.size()) == word) {
          node.type = type;
          operand = TrimBlanks(action.substr(word.size()), actions_);
        }
      }
      if (node.type == Node::Type::kText) node.type = Node::Type::kPrint;
      ASSIGN_OR_RETURN(node.operand, ParseOperand(operand));
      // A block parses a body up to {{else}} or {{end}}, and after {{else}} a second body that
      // must close with {{end}}. A second {{else}} or the end of the text gives an unclosed error,
      // as for "{{if .Name}}open".
      if (node.type != Node::Type::kPrint) {
        std::string inner_end;
        ASSIGN_OR_RETURN(node.body, ParseUntil(inner_end));
        if (inner_end == "else") {
          ASSIGN_OR_RETURN(node.else_body, ParseUntil(inner_end));
        }
        if (inner_end != "end") return TemplateError("unclosed {{" + std::string(action) + "}}");
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  std::string_view t_;
  Actions actions_;
  size_t pos_ = 0;
};

// Text prints as is and a record as {}. A list prints as its items inside brackets, separated by
// spaces, as in [gwd del], and nested lists recurse.
std::string Print(const TemplateValue& v) {
  if (v.IsText()) return v.text();
  if (v.IsList()) {
    std::string out = "[";
    for (size_t i = 0; i < v.items().size(); ++i) {
      if (i > 0) out += ' ';
      out += Print(v.items()[i]);
    }
    return out + "]";
  }
  return "{}";
}

class Evaluator {
 public:
  Evaluator(MissingName missing, std::string& out) : missing_(missing), out_(out) {}

  // Appends to the caller's string as it goes. On error the partial text stays there, and Render
  // discards it.
  Status Execute(const std::vector<Node>& nodes, const TemplateValue& dot) {
    for (const Node& node : nodes) {
      if (node.type == Node::Type::kText) {
        out_ += node.text;
        continue;
      }
      if (node.type == Node::Type::kPrint && node.operand.is_literal) {
        out_ += node.operand.literal;
        continue;
      }
      // A literal heading if, with or range is refused only here, at run time, because the parser
      // accepts it.
      if (node.operand.is_literal) return TemplateError("a literal cannot open a block");
      ASSIGN_OR_RETURN(const TemplateValue* value, Resolve(node.operand, dot));
      const TemplateValue& v = *value;
      // if keeps dot. with makes the value dot for its body but runs else with the outer dot.
      // range needs a list even when the value is empty; an empty list runs else with the outer
      // dot, and otherwise each item becomes dot in turn.
      switch (node.type) {
        case Node::Type::kPrint:
          out_ += Print(v);
          break;
        case Node::Type::kIf:
          RETURN_IF_ERROR(Execute(v.Truthy() ? node.body : node.else_body, dot));
          break;
        case Node::Type::kWith:
          RETURN_IF_ERROR(v.Truthy() ? Execute(node.body, v) : Execute(node.else_body, dot));
          break;
        case Node::Type::kRange:
          if (!v.IsList()) return TemplateError("range can't iterate over a non-list value");
          if (v.items().empty()) {
            RETURN_IF_ERROR(Execute(node.else_body, dot));
            break;
          }
          for (const TemplateValue& item : v.items()) RETURN_IF_ERROR(Execute(node.body, item));
          break;
        case Node::Type::kText:
          break;
      }
    }
    return {};
  }

 private:
  // Follows the path from dot one field at a time. Field answers only for records, so
  // ".Name.Deeper" fails on Deeper because Name is text. In message mode a missing name yields the
  // static "<no value>" text, whose address stays valid after return.
  Result<const TemplateValue*> Resolve(const Operand& op, const TemplateValue& dot) const {
    static const TemplateValue kNoValue = TemplateValue::Text("<no value>");
    const TemplateValue* v = &dot;
    for (const std::string& name : op.path) {
      const TemplateValue* next = v->Field(name);
      if (next == nullptr) {
        if (missing_ == MissingName::kNoValue) return &kNoValue;
        return TemplateError("can't evaluate field " + name);
      }
      v = next;
    }
    return v;
  }

  MissingName missing_;
  std::string& out_;
};

// The whole template is parsed before any output, so a syntax error anywhere yields no text.
Result<std::string> Render(std::string_view templ, Actions actions, MissingName missing, const TemplateValue& data) {
  ASSIGN_OR_RETURN(const std::vector<Node> nodes, Parser(templ, actions).ParseAll());
  std::string out;
  RETURN_IF_ERROR(Evaluator(missing, out).Execute(nodes, data));
  return out;
}

}  // namespace

Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data) {
  return Render(templ, Actions::kAll, MissingName::kError, data);
}

Result<std::string> FillTemplate(std::string_view text, const TemplateData& data) {
  TemplateValue record = TemplateValue::Record();
  // Each entry becomes a text field of one record, so only flat {{.Name}} lookups can succeed.
  for (const auto& [name, value] : data) record.Set(name, TemplateValue::Text(value));
  return Render(text, Actions::kNamesOnly, MissingName::kNoValue, record);
}

}  // namespace kit::i18n
