// Helpers every command action shares: flag readers, output format, JSON output, table dates,
// next-page tokens and the two ways of reporting a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/framework.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/error.hpp"
#include "kit/plugin/plugin_context.hpp"
#include "kit/terminal/ui.hpp"

namespace wd::cli {

// Flag readers. Each returns the flag's value when the flag was given (even with an empty value),
// else an InvalidUsageError "Flag '--<shown name>' is required.". They never print; the action
// decides whether the flag is required. The UI and the plug-in context are not used.
kit::Result<std::string> GetName(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetType(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetNetworkID(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetStatus(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
// Reads --file; reported missing as '--output directory'.
kit::Result<std::string> GetDirPath(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
// Reads -i; reported missing as '--Input directory'.
kit::Result<std::string> GetInputDirPath(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
// Integer readers: a value that is not an integer (see ParseInteger) reads as 0 without an error.
kit::Result<int64_t> GetBgpAsn(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<int64_t> GetSpeedMbps(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetCrossConnectRouter(const Context& c, kit::terminal::UI& ui,
                                               kit::plugin::PluginContext& pc);
kit::Result<std::string> GetLocationName(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetBgpBaseCidr(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetBgpNorvCidr(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetBgpCerCidr(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetResourceGroupID(const Context& c, kit::terminal::UI& ui,
                                            kit::plugin::PluginContext& pc);
kit::Result<std::string> GetCarrierName(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetCustomerName(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
// No command declares --provider, so this always reports it missing.
kit::Result<std::string> GetProvider(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
// Boolean readers: the flag read as a boolean ("true", "t", "1" in any of their usual cases).
kit::Result<bool> GetGlobal(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetGlobalValue(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<bool> GetMetered(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);
kit::Result<std::string> GetLoaRejectReason(const Context& c, kit::terminal::UI& ui,
                                            kit::plugin::PluginContext& pc);
kit::Result<std::string> GetGatewayOperationalStatus(const Context& c, kit::terminal::UI& ui,
                                                     kit::plugin::PluginContext& pc);

// Return the integer a flag value denotes: optional sign, then "0x"/"0X" and hexadecimal digits,
// "0" and octal digits, or decimal digits; nullopt when the text is not such an integer or does
// not fit in 64 bits.
std::optional<int64_t> ParseInteger(std::string_view text);

// Return the value of --output, or empty text when it was not given. Never an error.
std::string GetOutputFormat(const Context& c, kit::terminal::UI& ui, kit::plugin::PluginContext& pc);

// Write already-encoded JSON (indented four spaces per level) to the UI's writer as it is, with no
// line break after it. A write failure goes to the trace only.
void WriteJSON(std::string_view encoded, kit::terminal::UI& ui);
// Encode with `encode` and write as above; an encoding failure is traced and nothing is written.
void WriteJSON(const std::function<kit::Result<std::string>()>& encode, kit::terminal::UI& ui);

// Return a service time stamp ("2019-05-01T10:00:00.120Z") as shown in tables: in the clock's
// local zone, milliseconds without trailing zeros, and the offset ("2019-05-01T12:00:00.12+02:00").
// The zero time "1970-01-01T00:00:00.000Z" gives "-"; a text of any other form comes back unchanged.
std::string HumanizeDate(std::string_view text, const kit::Clock& clock);

// Return the decoded first "start" query value of a collection's next-page link, or empty text
// when there is no link, the link is not a URL, or it has no start value.
std::string GetNext(const std::optional<std::string>& href);

// Report a failure on the output stream ("FAILED" in the failure colour, the message as UI::Say
// shows it, an empty line) and return an exit marker with status 1 and no message.
kit::Error FailWithError(std::string_view message, kit::terminal::UI& ui);

// Report an error through FailWithError; a request that ran out of time is reported as
// "Timed out trying to connect to Norv Cloud WD services.". Error texts carry no colour of the
// program's own, so every control character in them is shown as an escape (kit::DisplayText).
kit::Error FailGotError(const kit::Error& error, kit::terminal::UI& ui);

}  // namespace wd::cli
