// What every resource command shares: the settings its record is built with, the argument-count
// check, the output-format choice, the announcement line, paging, list and detail output, the delete
// confirmation and the display forms of values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/client_core.hpp"
#include "api/datetime.hpp"
#include "api/models.hpp"
#include "api/operations.hpp"
#include "cli/framework.hpp"
#include "cli/helpers.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/error.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/ui.hpp"

namespace wd::commands {

// The API version sent when NORVCLOUD_WD_VERSION is unset.
inline constexpr std::string_view kDefaultAPIVersion = "2019-12-18";

// Where and how a command record talks to the service.
struct CommandSettings {
  std::string base_url;  // the endpoint followed by "/v1"
  std::string version;   // the API version put into every parameters record
};

// Return the settings from NORVCLOUD_WD_API_ENDPOINT (else the build's default endpoint) and
// NORVCLOUD_WD_VERSION (else kDefaultAPIVersion).
CommandSettings SettingsFrom(const kit::Environment& env);

// Return what the operation clients need from the process's dependencies.
api::HTTPDeps HTTPDepsOf(kit::plugin::Deps& deps);

// Return an InvalidUsageError naming `input` unless the command line has exactly `count`
// positional words. The message is "{{.Input}} is required." for one word, "... are required." for two.
kit::Status CheckArgumentCount(const cli::Context& c, size_t count, std::string_view input);

// Return whether --output asks for JSON ("json" in any letter case).
bool WantsJSON(const cli::Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& context);

// Say the translation of `id` with `values` plus AccountName and Username, every value coloured as
// an entity name.
void Announce(kit::terminal::UI& ui, kit::plugin::PluginContext& context, std::string_view id,
              kit::i18n::TemplateData values = {});

// Return the text with ASCII letters lower-cased.
std::string LowerASCII(std::string text);

// Return the value coloured as an entity name.
std::string Entity(std::string_view text);

// Look the gateway up and go on only in the provisioning state `state` (compared in lower case).
// Return FailGotError's marker when the lookup fails; in any other state say the translation of
// `refusal_id` (with the coloured GatewayID) and return an exit marker of status 1.
kit::Status RequireGatewayState(api::APIClient& client, kit::terminal::UI& ui, const std::string& id,
                                const std::string& version, std::string_view state, std::string_view refusal_id);

// Ask the delete question. Return true to go on; false after saying "Aborted."; an exit marker of
// status 1 carrying the prompt's error text when the answer could not be had.
kit::Result<bool> ConfirmDelete(kit::terminal::UI& ui, const std::string& question);

// Display forms of values in tables and detail views.
std::string Decimal(int64_t value);
std::string YesNo(bool value);
std::string TrueFalse(bool value);
// Return a creation time as tables show it: its fixed form through HumanizeDate.
std::string ShownDate(const api::DateTime& when, const kit::Clock& clock);

// One row of a detail view: the label's message id and the value.
struct DetailRow {
  std::string_view label_id;
  std::string value;
};

// Print a detail view: two empty headers, then one row per field with the translated label.
void PrintDetail(kit::terminal::UI& ui, const std::vector<DetailRow>& rows);

// Print one table with the translated headers and one row per item.
template <typename Item>
void PrintTable(kit::terminal::UI& ui, const std::vector<std::string_view>& header_ids, const std::vector<Item>& items,
                const std::function<std::vector<std::string>(const Item&)>& row_of) {
  std::vector<std::string> headers;
  headers.reserve(header_ids.size());
  for (std::string_view id : header_ids) headers.push_back(kit::i18n::T(id));
  std::unique_ptr<kit::terminal::Table> table = ui.Table(headers);
  for (const Item& item : items) table->Add(row_of(item));
  table->Print();
}

// How far a list follows a service that keeps handing out further pages.
struct PageLimits {
  std::size_t max_pages = 10000;                       // pages of one list
  std::uint64_t max_bytes = std::uint64_t{256} << 20;  // bytes of all its answers together (whole MiB)
};

// Fetch every page of a list. `fetch` sends one page request with the start token ("" for the
// first page); `take` moves the page's items out and returns its next link. Stops when there is no
// further token, or when the service hands back a token it already gave, which would only repeat
// pages already collected. A service that never stops handing out new tokens is stopped by the
// limits: a list that would need a page beyond max_pages, or whose answers pass max_bytes, fails
// with the translation of "The list was stopped: the service sent more than {{.Limit}} pages." or
// "The list was stopped: the service's pages came to more than {{.Limit}} MiB.".
template <typename Item, typename Page>
kit::Result<std::vector<Item>> FetchAllPages(
    const std::function<kit::Result<Page>(const std::string& start)>& fetch,
    const std::function<std::optional<api::PageLink>(Page& page, std::vector<Item>& into)>& take,
    const PageLimits& limits = PageLimits{}) {
  std::vector<Item> items;
  std::set<std::string> seen;
  std::string start;
  std::size_t pages = 0;
  std::uint64_t bytes = 0;
  while (true) {
    kit::Result<Page> page = fetch(start);
    if (!page.ok()) return page.error();
    ++pages;
    bytes += page->Received.bytes;
    if (bytes > limits.max_bytes) {
      return kit::Errorf(kit::i18n::T("The list was stopped: the service's pages came to more than {{.Limit}} MiB.",
                                      {{"Limit", std::to_string(limits.max_bytes >> 20)}}));
    }
    std::optional<api::PageLink> next = take(*page, items);
    start = cli::GetNext(next ? next->Href : std::nullopt);
    if (start.empty() || !seen.insert(start).second) break;
    if (pages >= limits.max_pages) {
      return kit::Errorf(kit::i18n::T("The list was stopped: the service sent more than {{.Limit}} pages.",
                                      {{"Limit", std::to_string(limits.max_pages)}}));
    }
  }
  return items;
}

// Everything a list command prints apart from its items: headers, messages and the row form.
template <typename Item>
struct ListOutput {
  std::vector<std::string_view> header_ids;
  std::function<std::vector<std::string>(const Item&)> row_of;
  std::string_view empty_id;    // said when there is no item
  std::string_view failure_id;  // reported with Failed when a page fails
};

// Finish a list command: the failure path, the JSON array, the empty message or one table.
template <typename Item>
kit::Status FinishList(kit::terminal::UI& ui, bool json, const kit::Result<std::vector<Item>>& items,
                       const ListOutput<Item>& output) {
  if (!items.ok()) {
    ui.Failed(kit::i18n::T(output.failure_id));
    return cli::FailGotError(items.error(), ui);
  }
  if (json) {
    cli::WriteJSON(api::ToJSON(*items, 4), ui);
  } else if (items->empty()) {
    ui.Say(kit::i18n::T(output.empty_id));
  } else {
    PrintTable<Item>(ui, output.header_ids, *items, output.row_of);
  }
  return {};
}

}  // namespace wd::commands
