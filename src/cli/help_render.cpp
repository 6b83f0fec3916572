// A template engine for exactly the help templates' constructs, and the column aligner behind
// every help text.
#include "cli/help_render.hpp"

#include <algorithm>
#include <utility>

namespace wd::cli {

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

kit::Error TemplateError(std::string text) { return kit::Errorf("template: " + std::move(text)); }

std::string_view Trim(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

kit::Result<Operand> ParseOperand(std::string_view s) {
  Operand op;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    op.is_literal = true;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      char c = s[i];
      if (c == '\\') {
        if (i + 2 >= s.size()) return TemplateError("unterminated escape in " + std::string(s));
        const char e = s[++i];
        switch (e) {
          case 't': c = '\t'; break;
          case 'n': c = '\n'; break;
          case '\\': c = '\\'; break;
          case '"': c = '"'; break;
          default: return TemplateError("unknown escape in " + std::string(s));
        }
      } else if (c == '"') {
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
    if (part.empty()) return TemplateError("bad field path " + std::string(s));
    for (char c : part) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
      if (!ok) return TemplateError("unsupported action " + std::string(s));
    }
    op.path.emplace_back(part);
    start = dot + 1;
  }
  return op;
}

class Parser {
 public:
  explicit Parser(std::string_view templ) : t_(templ) {}

  kit::Result<std::vector<Node>> ParseAll() {
    std::string ending;
    auto nodes = ParseUntil(ending);
    if (!nodes.ok()) return nodes.error();
    if (!ending.empty()) return TemplateError("unexpected {{" + ending + "}}");
    return nodes;
  }

 private:
  // Parse nodes until {{end}}/{{else}} (reported in `ending`) or the end of the text (ending "").
  kit::Result<std::vector<Node>> ParseUntil(std::string& ending) {
    std::vector<Node> nodes;
    ending.clear();
    while (pos_ < t_.size()) {
      const size_t open = t_.find("{{", pos_);
      if (open != pos_) {
        const size_t stop = open == std::string_view::npos ? t_.size() : open;
        Node text;
        text.text = std::string(t_.substr(pos_, stop - pos_));
        nodes.push_back(std::move(text));
        pos_ = stop;
        continue;
      }
      const size_t close = t_.find("}}", open + 2);
      if (close == std::string_view::npos) return TemplateError("unclosed action");
      const std::string_view action = Trim(t_.substr(open + 2, close - open - 2));
      pos_ = close + 2;
      if (action == "end" || action == "else") {
        ending = std::string(action);
        return nodes;
      }
      Node node;
      std::string_view operand = action;
      for (auto [word, type] : {std::pair{std::string_view("if "), Node::Type::kIf},
                                std::pair{std::string_view("with "), Node::Type::kWith},
                                std::pair{std::string_view("range "), Node::Type::kRange}}) {
        if (action.substr(0, word.size()) == word) {
          node.type = type;
          operand = Trim(action.substr(word.size()));
        }
      }
      if (node.type == Node::Type::kText) node.type = Node::Type::kPrint;
      auto parsed = ParseOperand(operand);
      if (!parsed.ok()) return parsed.error();
      node.operand = std::move(*parsed);
      if (node.type != Node::Type::kPrint) {
        std::string inner_end;
        auto body = ParseUntil(inner_end);
        if (!body.ok()) return body.error();
        node.body = std::move(*body);
        if (inner_end == "else") {
          auto else_body = ParseUntil(inner_end);
          if (!else_body.ok()) return else_body.error();
          node.else_body = std::move(*else_body);
        }
        if (inner_end != "end") return TemplateError("unclosed {{" + std::string(action) + "}}");
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  std::string_view t_;
  size_t pos_ = 0;
};

kit::Result<const TemplateValue*> Resolve(const Operand& op, const TemplateValue& dot) {
  const TemplateValue* v = &dot;
  for (const std::string& name : op.path) {
    const TemplateValue* next = v->Field(name);
    if (next == nullptr) return TemplateError("can't evaluate field " + name);
    v = next;
  }
  return v;
}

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

kit::Status Execute(const std::vector<Node>& nodes, const TemplateValue& dot, std::string& out) {
  for (const Node& node : nodes) {
    if (node.type == Node::Type::kText) {
      out += node.text;
      continue;
    }
    if (node.type == Node::Type::kPrint && node.operand.is_literal) {
      out += node.operand.literal;
      continue;
    }
    if (node.operand.is_literal) return TemplateError("a literal cannot open a block");
    auto value = Resolve(node.operand, dot);
    if (!value.ok()) return value.error();
    const TemplateValue& v = **value;
    kit::Status status;
    switch (node.type) {
      case Node::Type::kPrint:
        out += Print(v);
        break;
      case Node::Type::kIf:
        status = Execute(v.Truthy() ? node.body : node.else_body, dot, out);
        break;
      case Node::Type::kWith:
        status = v.Truthy() ? Execute(node.body, v, out) : Execute(node.else_body, dot, out);
        break;
      case Node::Type::kRange:
        if (!v.IsList()) return TemplateError("range can't iterate over a non-list value");
        if (v.items().empty()) {
          status = Execute(node.else_body, dot, out);
          break;
        }
        for (const TemplateValue& item : v.items()) {
          status = Execute(node.body, item, out);
          if (!status.ok()) break;
        }
        break;
      case Node::Type::kText:
        break;
    }
    if (!status.ok()) return status;
  }
  return {};
}

size_t CodePoints(std::string_view s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

struct Cell {
  std::string_view text;
  size_t width = 0;
};
using Line = std::vector<Cell>;  // every cell but the last was tab-terminated

class Aligner {
 public:
  Aligner(std::vector<Line> lines, const AlignOptions& options, bool ends_with_newline)
      : lines_(std::move(lines)), options_(options), ends_with_newline_(ends_with_newline) {}

  std::string Run() {
    Format(0, lines_.size());
    return std::move(out_);
  }

 private:
  // Lay out lines [line0, line1) whose first widths_.size() columns are already measured.
  void Format(size_t line0, size_t line1) {
    const size_t column = widths_.size();
    for (size_t current = line0; current < line1; ++current) {
      if (column + 1 >= lines_[current].size()) continue;
      // A column block starts here: the run of lines that have a terminated cell in this column.
      WriteLines(line0, current);
      line0 = current;
      size_t width = static_cast<size_t>(options_.min_width);
      for (; current < line1 && column + 1 < lines_[current].size(); ++current) {
        width = std::max(width, lines_[current][column].width + static_cast<size_t>(options_.padding));
      }
      widths_.push_back(width);
      Format(line0, current);
      widths_.pop_back();
      // `current` now names the line that ended the block; it has no cell here, so skip it.
      line0 = current;
    }
    WriteLines(line0, line1);
  }

  void WriteLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      const Line& line = lines_[i];
      for (size_t j = 0; j < line.size(); ++j) {
        out_ += line[j].text;
        if (j < widths_.size()) Pad(line[j].width, widths_[j]);
      }
      if (i + 1 < lines_.size() || ends_with_newline_) out_ += '\n';
    }
  }

  void Pad(size_t text_width, size_t cell_width) {
    if (options_.pad_char == '\t') {
      if (options_.tab_width <= 0) return;
      const size_t tab = static_cast<size_t>(options_.tab_width);
      cell_width = (cell_width + tab - 1) / tab * tab;
      out_.append((cell_width - text_width + tab - 1) / tab, '\t');
      return;
    }
    if (cell_width > text_width) out_.append(cell_width - text_width, options_.pad_char);
  }

  std::vector<Line> lines_;
  AlignOptions options_;
  bool ends_with_newline_;
  std::vector<size_t> widths_;
  std::string out_;
};

}  // namespace

kit::Result<std::string> RenderTemplate(std::string_view templ, const TemplateValue& data) {
  auto nodes = Parser(templ).ParseAll();
  if (!nodes.ok()) return nodes.error();
  std::string out;
  kit::Status status = Execute(*nodes, data, out);
  if (!status.ok()) return status.error();
  return out;
}

std::string AlignColumns(std::string_view text, const AlignOptions& options) {
  std::vector<Line> lines;
  Line line;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\t' && text[i] != '\n') continue;
    const std::string_view cell = text.substr(start, i - start);
    line.push_back(Cell{cell, CodePoints(cell)});
    start = i + 1;
    if (text[i] == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    }
  }
  const bool ends_with_newline = start == text.size() && line.empty();
  if (!ends_with_newline || lines.empty()) {
    const std::string_view cell = text.substr(start);
    line.push_back(Cell{cell, CodePoints(cell)});
    lines.push_back(std::move(line));
  }
  if (text.empty()) return {};
  return Aligner(std::move(lines), options, ends_with_newline).Run();
}

}  // namespace wd::cli
