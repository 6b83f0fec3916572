// The completion notice commands.
#include "commands/completion_notices.hpp"

#include <utility>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "commands/file_transfer.hpp"
#include "commands/resource_command.hpp"
#include "kit/i18n/i18n.hpp"

namespace wd::commands {

using kit::i18n::T;

CompletionNotice::CompletionNotice(kit::terminal::UI& ui, kit::plugin::PluginContext& context, api::APIClient client,
                                   std::string version)
    : UI(ui), Context(context), Client(std::move(client)), Version(std::move(version)) {}

CompletionNotice NewCompletionNotice(kit::terminal::UI& ui, kit::plugin::PluginContext& context,
                                     kit::plugin::Deps& deps) {
  // The base URL and the version are read from the environment when the record is made; the
  // version is then passed as the Version parameter of every call the record makes.
  CommandSettings settings = SettingsFrom(deps.env);
  return CompletionNotice(ui, context, api::NewClient(context, HTTPDepsOf(deps), settings.base_url), settings.version);
}

kit::Status CompletionNotice::Get(cli::Context& c) {
  // The gateway ID is the first positional argument; the count check runs before any output or
  // request.
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];
  // A failure to get the directory is not reported here: an empty directory is used instead, and
  // DownloadTarget turns that into the working directory.
  kit::Result<std::string> dir = cli::GetDirPath(c, UI, Context);

  Announce(UI, Context,
           "Fetching Completion Notice for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"GatewayID", id}});
  kit::Result<std::string> target = DownloadTarget(dir.ok() ? *dir : std::string(), kCompletionNoticeFileName);
  if (!target.ok()) return cli::FailGotError(target.error(), UI);

  // The sink takes the body as it streams. Finish then completes from the call's result, writing
  // bytes that bypassed the sink and renaming the temporary file over the target; an error of the
  // file itself is returned ahead of the call's error.
  FileDownload file(*target);
  kit::Result<api::Bytes> answer = api::Call(
      Client, api::GetGatewaysGatewayIDCompletionNoticesParams{.GatewayID = id, .Version = Version, .Sink = &file});
  if (kit::Status written = file.Finish(answer); !written.ok()) return cli::FailGotError(written.error(), UI);
  // Only reached once Finish has put the whole document at the target path.
  UI.Say(T("The Completion Notice has been downloaded at path: {{.FileName}}", {{"FileName", Entity(*target)}}));
  return {};
}

kit::Status CompletionNotice::Put(cli::Context& c) {
  RETURN_IF_ERROR(CheckArgumentCount(c, 1, "GATEWAY_ID"));
  const std::string& id = c.Args()[0];
  // With no usable input directory the upload source is the bare file name, read relative to the
  // working directory.
  kit::Result<std::string> dir = cli::GetInputDirPath(c, UI, Context);

  // The gateway's state is checked before the announcement and before the file is read, so a
  // gateway in any other state is refused without a progress line or an upload.
  if (kit::Status ready = RequireGatewayState(Client, UI, id, Version, "awaiting_completion_notice",
                                              "The Completion Notice for GatewayID:{{.GatewayID}} can not be uploaded");
      !ready.ok()) {
    return ready;
  }

  Announce(UI, Context,
           "Updating Completion Notice for GatewayID:{{.GatewayID}} under account {{.AccountName}} as user "
           "{{.Username}}...",
           {{"GatewayID", id}});
  const std::string source = UploadSource(dir.ok() ? *dir : std::string(), kCompletionNoticeFileName);
  // OpenUpload reads the whole file into memory, capped at kMaxUploadBytes by default.
  kit::Result<std::shared_ptr<std::istream>> file = OpenUpload(source);
  if (!file.ok()) return cli::FailGotError(file.error(), UI);

  kit::Result<api::Bytes> answer = api::Call(
      Client, api::PutGatewaysGatewayIDCompletionNoticesParams{.GatewayID = id, .Upfile = *file, .Version = Version});
  if (!answer.ok()) return cli::FailGotError(answer.error(), UI);
  UI.Say(T("Completion Notice updated successfully for GatewayID: {{.GatewayID}} ...", {{"GatewayID", Entity(id)}}));
  return {};
}

}  // namespace wd::commands
