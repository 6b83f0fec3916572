// The wd-cli plug-in: its metadata, command mode and the program's start-up.
#include "app/plugin.hpp"

#include <memory>

#include "app/metadata_documents.hpp"
#include "cli/catalogue.hpp"
#include "cli/dispatch.hpp"
#include "commands/actions.hpp"
#include "i18n/locale.hpp"
#include "kit/auth/refresh.hpp"
#include "kit/config/env.hpp"
#include "kit/config/locale_setting.hpp"
#include "kit/i18n/catalogue.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/terminal_ui.hpp"
#include "kit/trace/logger.hpp"
#include "kit/trace/printer.hpp"
#include "kit/trace/sanitize.hpp"

namespace wd::app {
namespace {

using kit::i18n::T;

// The trace setting: the environment first, then the host configuration.
void initTrace(kit::plugin::PluginContext& context, kit::plugin::Deps& deps) {
  // A non-empty environment setting wins; only when it is empty is the host's trace setting used,
  // and the logger writes to the error stream.
  std::string setting = kit::config::EnvTrace.Get(deps.env);
  if (setting.empty()) setting = context.Trace();
  kit::trace::SetLogger(kit::trace::NewLogger(setting, deps.io.err));
}

}  // namespace

kit::plugin::PluginMetadata WendrelCliPlugin::GetMetadata() { return cli::Metadata(); }

// The prebuilt document for the locale given at construction is written as is; a locale without
// one falls back to the base class.
void WendrelCliPlugin::WriteMetadata(std::ostream& out) {
  std::string_view prebuilt = PrebuiltMetadata(locale_);
  if (prebuilt.empty()) return Plugin::WriteMetadata(out);
  out.write(prebuilt.data(), static_cast<std::streamsize>(prebuilt.size()));
}

int WendrelCliPlugin::Run(kit::plugin::PluginContext& context, const std::vector<std::string>& args,
                          kit::plugin::Deps& deps) {
  std::unique_ptr<kit::terminal::UI> ui =
      kit::terminal::NewUI(deps.io.in, deps.io.out, deps.io.err, deps.io.in_is_tty, deps.io.in_fd);
  initTrace(context, deps);
  cli::App app = cli::GetCliApp(context, *ui, deps.io.out, deps.io.err, commands::ResourceActions(deps));
  app.version = cli::kPluginVersion;
  // The app runs on "wd" followed by the given arguments.
  std::vector<std::string> words{"wd"};
  words.insert(words.end(), args.begin(), args.end());
  cli::RunOutcome outcome = app.Run(words);
  // On failure the sanitized error text goes to the trace and FAILED to the user; the exit status
  // comes from the outcome either way.
  if (outcome.error) {
    kit::trace::Logger().Println({T("Failing with error: "), kit::trace::Sanitize(outcome.error->Text())});
    ui->Say(kit::terminal::FailureColor(T("FAILED")));
  }
  return outcome.status;
}

// Kit translations load first, then i18n::Init settles the locale from the setting and
// environment; that returned locale, not the raw setting, goes to the plug-in so WriteMetadata
// picks the matching prebuilt document.
int Run(const std::vector<std::string>& args, kit::plugin::Deps& deps) {
  kit::i18n::InitKitTranslations();
  std::string locale = i18n::Init(kit::config::ReadLocaleSetting(deps.env), deps.env);
  kit::terminal::InitColorSupport(deps.env, deps.io.out_is_tty);
  WendrelCliPlugin plugin(locale);
  return kit::plugin::StartWithArgs(plugin, args, deps, kit::auth::NewIAMTokenRefresher(deps.env, deps.http));
}

}  // namespace wd::app
