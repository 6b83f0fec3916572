// The command-line framework: parsing, lookup, help and version output, exit markers.
#include "cli/framework.hpp"

#include <sstream>
#include <utility>

#include "cli/usage_errors.hpp"
#include "kit/base/display_text.hpp"
#include "kit/trace/sanitize.hpp"

namespace wd::cli {
namespace {

using FlagPtr = std::shared_ptr<const FlagDef>;

// A flag parse failure; its text is what users see after "Incorrect Usage".
class FlagParseError : public kit::ErrorDetail {
 public:
  explicit FlagParseError(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }

 private:
  std::string text_;
};

// RunCommand prints this text after "Incorrect Usage: " and hands the same error back, so the
// printed text and the error text match.
kit::Error ParseError(std::string text) { return kit::MakeError<FlagParseError>(std::move(text)); }

// Any other spelling, the empty string included, gives nullopt. That is why Context::Bool of a
// flag that was not given is false.
std::optional<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return std::nullopt;
}

// Only double quotes and backslashes get a backslash in front. For example, "--force=yes" fails
// with: invalid boolean value "yes" for -force: parse error.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Return the index of the flag with that name, or -1.
int FindFlag(const std::vector<FlagPtr>& flags, std::string_view name) {
  // A linear scan over every name of every flag. When two flags share a name, the first one wins.
  for (size_t i = 0; i < flags.size(); ++i) {
    for (const std::string& n : flags[i]->Names()) {
      if (n == name) return static_cast<int>(i);
    }
  }
  return -1;
}

// A lone "-" is positional. "--" passes this test, so callers check for it before they call this.
bool IsFlagWord(std::string_view word) { return word.size() >= 2 && word[0] == '-'; }

}  // namespace

Context::Context(const App& app, const Command* command, std::vector<FlagPtr> flags,
                 std::vector<std::optional<std::string>> values, std::vector<std::string> args)
    : app_(&app), command_(command), flags_(std::move(flags)), values_(std::move(values)), args_(std::move(args)) {
  // Pads values_ to one slot per flag, so an index from FindFlag always lands inside values_, even
  // when fewer values were passed.
  values_.resize(flags_.size());
}

// Gives nullptr for an undefined name, and a pointer to an empty optional for a defined flag that
// was not given. IsSet and String tell these cases apart.
const std::optional<std::string>* Context::Lookup(std::string_view name) const {
  const int index = FindFlag(flags_, name);
  return index < 0 ? nullptr : &values_[static_cast<size_t>(index)];
}

bool Context::IsSet(std::string_view name) const {
  const auto* value = Lookup(name);
  return value != nullptr && value->has_value();
}

std::string Context::String(std::string_view name) const {
  const auto* value = Lookup(name);
  return value != nullptr && value->has_value() ? **value : std::string();
}

bool Context::Bool(std::string_view name) const { return ParseBool(String(name)).value_or(false); }

bool Command::HasName(std::string_view word) const {
  if (word == name) return true;
  for (const std::string& alias : aliases) {
    if (word == alias) return true;
  }
  return false;
}

// A render failure is swallowed, so a broken template prints nothing rather than failing the
// command.
HelpPrinter DefaultHelpPrinter() {
  return [](std::ostream& out, const std::string& templ, const TemplateValue& data) {
    auto rendered = RenderTemplate(templ, data);
    if (!rendered.ok()) return;
    out << AlignColumns(*rendered);
  };
}

// One-letter names get a single hyphen, and every name of a value flag gets " value". For example,
// "force, f" as a boolean gives "--force, -f", then a tab, then the usage. The tab is the cell
// break that AlignColumns lines up.
std::string RenderFlag(const FlagDef& flag) {
  std::string names;
  for (const std::string& n : flag.Names()) {
    if (!names.empty()) names += ", ";
    names += (n.size() == 1 ? "-" : "--") + n;
    if (flag.kind == FlagKind::kValue) names += " value";
  }
  return names + "\t" + flag.usage;
}

// A function-local static: it is built once, and the same pointer is pushed onto every command's
// flags at run time.
const std::shared_ptr<const FlagDef>& HelpFlag() {
  static const auto flag = std::make_shared<const FlagDef>(FlagDef{"help, h", FlagKind::kBool, "show help"});
  return flag;
}

const std::shared_ptr<const FlagDef>& VersionFlag() {
  static const auto flag =
      std::make_shared<const FlagDef>(FlagDef{"version, v", FlagKind::kBool, "print the version"});
  return flag;
}

// For example, ["g1", "-f", "x"] becomes ["-f", "x", "g1"]: x travels with -f as a possible value,
// and g1 is placed after the flags.
std::vector<std::string> ReorderFlagWords(const std::vector<std::string>& words) {
  std::vector<std::string> flag_words;
  std::vector<std::string> positional;
  bool next_may_be_value = false;
  auto word = words.begin();
  // The loop stops with the iterator on "--", so that word and everything after it are appended
  // unchanged at the end.
  for (; word != words.end() && *word != "--"; ++word) {
    const bool starts_with_hyphen = !word->empty() && word->front() == '-';
    if (next_may_be_value && !starts_with_hyphen) {
      flag_words.push_back(*word);
      next_may_be_value = false;
    } else if (IsFlagWord(*word)) {
      flag_words.push_back(*word);
      // A flag written with "=" already holds its value, so the word after it stays positional.
      next_may_be_value = word->find('=') == std::string::npos;
    } else {
      positional.push_back(*word);
      next_may_be_value = false;
    }
  }
  flag_words.insert(flag_words.end(), positional.begin(), positional.end());
  flag_words.insert(flag_words.end(), word, words.end());
  return flag_words;
}

kit::Result<ParsedFlags> ParseFlags(const std::vector<FlagPtr>& flags, const std::vector<std::string>& given,
                                    FlagPlacement placement) {
  // kLeading keeps the original order, so the first positional word, normally the command name,
  // stops flag reading.
  const std::vector<std::string> words = placement == FlagPlacement::kAnywhere ? ReorderFlagWords(given) : given;
  ParsedFlags parsed;
  parsed.values.resize(flags.size());
  size_t i = 0;
  while (i < words.size()) {
    const std::string& word = words[i++];
    if (word == "--") break;
    if (!IsFlagWord(word)) {
      parsed.args.push_back(word);
      // The stop word is already in args, and the final insert adds every word after it, so the
      // command word and its own flags come back untouched.
      if (placement == FlagPlacement::kLeading) break;
      continue;
    }
    // One or two hyphens are stripped. "---x" leaves "-x" and "-=v" leaves "=v", and both are
    // rejected as bad flag syntax.
    std::string_view name = std::string_view(word).substr(word[1] == '-' ? 2 : 1);
    if (name.empty() || name[0] == '-' || name[0] == '=') return ParseError("bad flag syntax: " + word);
    std::optional<std::string> inline_value;
    // "--output=json" gives the name "output" and the value "json". "--output=" gives an empty
    // value, which IsSet still counts as given.
    if (const size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      inline_value = std::string(name.substr(eq + 1));
      name = name.substr(0, eq);
    }
    const int index = FindFlag(flags, name);
    if (index < 0) {
      // At command level HelpFlag is always defined, so this text only appears at application
      // level, where the version flag is the only flag.
      if (name == "help" || name == "h") return ParseError("flag: help requested");
      return ParseError("flag provided but not defined: -" + std::string(name));
    }
    // A repeated flag overwrites its slot, so the last occurrence wins.
    auto& slot = parsed.values[static_cast<size_t>(index)];
    if (flags[static_cast<size_t>(index)]->kind == FlagKind::kBool) {
      if (!inline_value) {
        // Stored as text, so Context::Bool reads it back through ParseBool like any other value.
        slot = "true";
        continue;
      }
      const auto b = ParseBool(*inline_value);
      if (!b) {
        return ParseError("invalid boolean value " + Quote(*inline_value) + " for -" + std::string(name) +
                          ": parse error");
      }
      slot = *b ? "true" : "false";
      continue;
    }
    if (inline_value) {
      slot = std::move(inline_value);
    } else if (i < words.size()) {
      // The next word is taken whatever it is, even one that starts with a hyphen, or "--".
      slot = words[i++];
    } else {
      return ParseError("flag needs an argument: -" + std::string(name));
    }
  }
  // After a "--" or a kLeading stop, the remaining words are positional, and the "--" itself is
  // dropped. After a full loop, i equals the size and nothing is added.
  parsed.args.insert(parsed.args.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  return parsed;
}

TemplateValue CommandData(const Command& command) {
  std::vector<TemplateValue> aliases;
  for (const std::string& a : command.aliases) aliases.push_back(TemplateValue::Text(a));
  std::vector<TemplateValue> flags;
  for (const auto& f : command.flags) flags.push_back(TemplateValue::Text(RenderFlag(*f)));
  TemplateValue data = TemplateValue::Record();
  data.Set("Name", TemplateValue::Text(command.name))
      .Set("Aliases", TemplateValue::List(std::move(aliases)))
      .Set("Usage", TemplateValue::Text(command.usage))
      .Set("Description", TemplateValue::Text(command.description))
      .Set("Category", TemplateValue::Text(command.category))
      .Set("Flags", TemplateValue::List(flags))
      .Set("VisibleFlags", TemplateValue::List(flags));
  return data;
}

TemplateValue AppData(const App& app) {
  std::vector<TemplateValue> commands;
  for (const Command& c : app.commands) commands.push_back(CommandData(c));
  TemplateValue data = TemplateValue::Record();
  data.Set("Name", TemplateValue::Text(app.name))
      .Set("Usage", TemplateValue::Text(app.usage))
      .Set("Version", TemplateValue::Text(app.version))
      .Set("Commands", TemplateValue::List(commands))
      .Set("VisibleCommands", TemplateValue::List(commands));
  return data;
}

// Only pointers to the streams are kept, so both streams must outlive the App.
App::App(std::ostream& writer, std::ostream& err_writer)
    : command_help_template(HelpTemplate()),
      app_help_template(SubcommandHelpTemplate()),
      help_printer(DefaultHelpPrinter()),
      writer_(&writer),
      err_writer_(&err_writer) {}

const Command* App::FindCommand(std::string_view word) const {
  for (const Command& c : commands) {
    if (c.HasName(word)) return &c;
  }
  return nullptr;
}

void App::ShowAppHelp() const {
  // Falls back to the framework printer when help_printer has been set to an empty function.
  const HelpPrinter& print = help_printer ? help_printer : DefaultHelpPrinter();
  print(writer(), app_help_template, AppData(*this));
}

bool App::ShowCommandHelp(std::string_view word) const {
  const Command* command = FindCommand(word);
  if (command == nullptr) return false;
  const HelpPrinter& print = help_printer ? help_printer : DefaultHelpPrinter();
  print(writer(), command_help_template, CommandData(*command));
  return true;
}

void App::ShowVersion() const { writer() << name << " version " << version << "\n"; }

// An ok status gives status 0 and no error. A marker gives its own status, with its message (if
// any) written sanitised to err. Any other error gives status 1 and is handed back.
RunOutcome App::Finish(const kit::Status& status) const {
  if (status.ok()) return {};
  if (const auto* marker = status.error().As<ExitMarker>()) {
    // A marker's message may quote a configuration fault or an input error: no credential in it.
    if (!marker->message().empty()) {
      err_writer() << kit::DisplayText(kit::trace::Sanitize(marker->message())) << "\n";
    }
    return {marker->status(), std::nullopt};
  }
  // Any other error value is a failure too: command mode prints "FAILED" and the script sees 1.
  return {1, status.error()};
}

RunOutcome App::Run(const std::vector<std::string>& arguments) const {
  // The first element names the program; the application's own flags may precede the command word.
  const std::vector<std::string> words(arguments.empty() ? arguments.end() : arguments.begin() + 1, arguments.end());
  const std::vector<FlagPtr> app_flags{VersionFlag()};
  auto parsed = ParseFlags(app_flags, words, FlagPlacement::kLeading);
  if (!parsed.ok()) {
    // A period follows "Incorrect Usage" here, where RunCommand uses a colon, and the application
    // help follows the message.
    writer() << "Incorrect Usage. " << kit::DisplayText(parsed.error().Text()) << "\n\n";
    ShowAppHelp();
    return {kUsageErrorStatus, parsed.error()};
  }
  const Context context(*this, nullptr, app_flags, parsed->values, parsed->args);
  if (context.Bool("version")) {
    ShowVersion();
    return {};
  }
  const std::vector<std::string>& rest = context.Args();
  if (!rest.empty()) {
    if (const Command* command = FindCommand(rest.front())) {
      return RunCommand(*command, std::vector<std::string>(rest.begin() + 1, rest.end()));
    }
    // "wd nosuch" prints "No help topic for 'nosuch'" on err with status 3. An empty first word
    // falls through to the application help instead.
    if (!rest.front().empty()) return Finish(NewExitMarker(3, "No help topic for '" + rest.front() + "'"));
  }
  // No command word at all: the application help, with status 0.
  ShowAppHelp();
  return {};
}

RunOutcome App::RunCommand(const Command& command, const std::vector<std::string>& words) const {
  // A copy, so the stored command never gains the help flag, and its help output lists only its
  // own flags.
  std::vector<FlagPtr> flags = command.flags;
  flags.push_back(HelpFlag());
  auto parsed = ParseFlags(flags, words);
  if (!parsed.ok()) {
    writer() << "Incorrect Usage: " << kit::DisplayText(parsed.error().Text()) << "\n\n";
    ShowCommandHelp(command.name);
    return {kUsageErrorStatus, parsed.error()};
  }
  Context context(*this, &command, std::move(flags), std::move(parsed->values), std::move(parsed->args));
  // Help is shown before the action is called, so with --help the action and any guard wrapped
  // around it never run, and the status is 0.
  if (context.Bool("help") || !command.action) {
    ShowCommandHelp(command.name);
    return {};
  }
  return Finish(command.action(context));
}

}  // namespace wd::cli
