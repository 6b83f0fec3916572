// What every resource command shares.
#include "commands/resource_command.hpp"

#include "cli/usage_errors.hpp"
#include "kit/base/build_settings.hpp"
#include "kit/terminal/color.hpp"

namespace wd::commands {

using kit::i18n::T;

CommandSettings SettingsFrom(const kit::Environment& env) {
  CommandSettings settings;
  std::string endpoint = env.Get("NORVCLOUD_WD_API_ENDPOINT");
  if (endpoint.empty()) endpoint = kit::build::kDefaultEndpoint;
  settings.base_url = endpoint + "/v1";
  settings.version = env.Get("NORVCLOUD_WD_VERSION");
  if (settings.version.empty()) settings.version = kDefaultAPIVersion;
  return settings;
}

api::HTTPDeps HTTPDepsOf(kit::plugin::Deps& deps) { return api::HTTPDeps{deps.http, deps.env, deps.clock}; }

// Any count other than exactly `count` fails, too many words as well as too few. Only count 1
// picks the singular "is required" message.
kit::Status CheckArgumentCount(const cli::Context& c, size_t count, std::string_view input) {
  if (c.Args().size() == count) return {};
  const char* id = count == 1 ? "{{.Input}} is required." : "{{.Input}} are required.";
  return cli::NewInvalidUsageError(T(id, {{"Input", std::string(input)}}));
}

// Only the bytes 'A' to 'Z' change, so bytes of non-ASCII characters pass through unchanged.
std::string LowerASCII(std::string text) {
  for (char& ch : text) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

bool WantsJSON(const cli::Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& context) {
  return LowerASCII(cli::GetOutputFormat(c, ui, context)) == "json";
}

std::string Entity(std::string_view text) { return kit::terminal::EntityNameColor(text); }

// Only the gateway's status is lower-cased, so `state` must already be given in lower case or it
// can never match.
kit::Status RequireGatewayState(api::APIClient& client, kit::terminal::UI& ui, const std::string& id,
                                const std::string& version, std::string_view state, std::string_view refusal_id) {
  kit::Result<api::Gateway> gateway = api::Call(client, api::GetGatewaysIDParams{.ID = id, .Version = version});
  if (!gateway.ok()) return cli::FailGotError(gateway.error(), ui);
  if (LowerASCII(gateway->OperationalStatus) != state) {
    ui.Say(kit::i18n::T(refusal_id, {{"GatewayID", Entity(id)}}));
    // The marker carries empty text because the refusal has already been said.
    return cli::NewExitMarker(1, "");
  }
  return {};
}

void Announce(kit::terminal::UI& ui, kit::plugin::PluginContext& context, std::string_view id,
              kit::i18n::TemplateData values) {
  // These two keys overwrite any caller values of the same name. Then every value, the caller's
  // included, is coloured.
  values["AccountName"] = context.CurrentAccount().Name;
  values["Username"] = context.UserEmail();
  for (auto& [name, value] : values) value = Entity(value);
  ui.Say(T(id, values));
}

// An answer that cannot be had becomes exit status 1 with the prompt's error text. A "no" says
// "Aborted." and returns false, so the caller stops without error.
kit::Result<bool> ConfirmDelete(kit::terminal::UI& ui, const std::string& question) {
  kit::Result<bool> answer = ui.Confirm(question);
  if (!answer.ok()) return cli::NewExitMarker(1, answer.error().Text());
  if (!*answer) ui.Say(T("Aborted."));
  return *answer;
}

std::string Decimal(int64_t value) { return std::to_string(value); }
std::string YesNo(bool value) { return value ? "yes" : "no"; }
std::string TrueFalse(bool value) { return value ? "true" : "false"; }

std::string ShownDate(const api::DateTime& when, const kit::Clock& clock) {
  return cli::HumanizeDate(when.ToString(), clock);
}

void PrintDetail(kit::terminal::UI& ui, const std::vector<DetailRow>& rows) {
  // Both headers are empty, so the table shows only label and value columns.
  std::unique_ptr<kit::terminal::Table> table = ui.Table({"", ""});
  for (const DetailRow& row : rows) table->Add({T(row.label_id), row.value});
  table->Print();
}

}  // namespace wd::commands
