// The loa command.
#include "commands/loas.hpp"

#include <utility>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "commands/file_transfer.hpp"
#include "commands/resource_command.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::commands {

using kit::i18n::T;

LOAS::LOAS(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client, std::string version)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)) {}

LOAS NewLOAS(kit::terminal::UI& ui, kit::plugin::PluginContext& context, kit::plugin::Deps& deps) {
  CommandSettings settings = SettingsFrom(deps.env);
  return LOAS(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version);
}

kit::Status LOAS::Get(cli::Context& c) {
  // Exactly one positional argument is accepted; the tests show that zero or two words end with
  // exit status 2 and a usage error before any request is sent.
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];
  // A failed directory lookup is not returned here; the empty string used for it below means the
  // working directory.
  kit::Result<std::string> dir = cli::GetDirPath(c, UI, Context);

  // The gateway's state is checked before anything is announced or written. The tests show that
  // "LOA_CREATED" also passes, and that any other state prints the refusal with exit status 1
  // after only the lookup request.
  if (kit::Status ready = RequireGatewayState(Client, UI, id, Version, "loa_created",
                                              "The LOA for GatewayID:{{.GatewayID}} is not available for download");
      !ready.ok()) {
    return ready;
  }

  Announce(UI, Context,
           "Fetching LOA for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user {{.Username}}...",
           {{"GatewayID", id}});
  // The file name is joined to the directory as given, so a trailing separator gives "//" in the
  // path.
  kit::Result<std::string> target = DownloadTarget(dir.ok() ? *dir : std::string(), kLOAFileName);
  if (!target.ok()) return cli::FailGotError(target.error(), UI);

  // The download request is sent before the target is opened. The tests show that a missing
  // directory or a failed response writes no file and leaves an existing file untouched.
  FileDownload file(*target);
  kit::Result<api::Bytes> answer =
      api::Call(Client, api::GetGatewaysGatewayIDLoasParams{.GatewayID = id, .Version = Version, .Sink = &file});
  if (kit::Status written = file.Finish(answer); !written.ok()) return cli::FailGotError(written.error(), UI);
  UI.Say(T("The LOA has been downloaded at path: {{.FileName}}", {{"FileName", Entity(*target)}}));
  return {};
}

}  // namespace wd::commands
