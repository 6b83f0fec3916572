// Tests of dispatch: the wd application end to end over fake UI and plug-in context.
#include "cli/dispatch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "cli/helpers.hpp"
#include "cli/usage_errors.hpp"
#include "kit/base/config_fault.hpp"
#include "kit/terminal/color.hpp"
#include "support/cli_fakes.hpp"

namespace wd::cli {
namespace {

using testing::FakePluginContext;
using testing::FakeUI;

// The expected application help: the placeholder name has already been replaced by the host name,
// which shows that the customised printer is in use. The help command is listed last, as
// TheApplication also checks.
const char kAppHelp[] =
    "NAME:\n"
    "   norvcloud wd - Manage Wendrel CLI\n"
    "USAGE:\n"
    "   norvcloud wd command [arguments...] [command options]\n"
    "\n"
    "COMMANDS:\n"
    "   completion-notice, cn            Download Completion Notice for a specified gateway\n"
    "   completion-notice-update, cnu    Update Completion Notice for a specified gateway\n"
    "   gateway, gw                      View details of a Gateway\n"
    "   gateway-create, gwc              Create a Gateway\n"
    "   gateway-delete, gwd              Delete a Gateway\n"
    "   gateway-update, gwu              Update a Gateway\n"
    "   gateways, gws                    List all Gateways\n"
    "   loa                              Download LOA for a specified gateway\n"
    "   location, loc                    Retrives location specific information for the given offering type. "
    "OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING.\n"
    "   locations, locs                  Lists locations for Wendrel offering type. OFFERING_TYPE can be one of "
    "DEDICATED|DEDICATED_HOSTING.\n"
    "   offering-speeds, ospeeds         List all Offering Speeds for an offering type. OFFERING_TYPE can be one of "
    "DEDICATED|DEDICATED_HOSTING\n"
    "   virtual-connection, vc           View details of a Virtual Connection\n"
    "   virtual-connection-create, vcc   Create a Virtual Connection\n"
    "   virtual-connection-delete, vcd   Delete a Virtual Connection\n"
    "   virtual-connection-update, vcu   Updates a Virtual Connection\n"
    "   virtual-connections, vcs         List all Virtual Connections\n"
    "   help, h                          Show help\n"
    "   \n"
    "Enter 'norvcloud wd help [command]' for more information about a command.\n"
    "\n";

// A value flag shows " value" after its name, as RenderFlag writes it. The added --help flag is
// absent because RunCommand adds it only to a copy of the flags, while the help is rendered from
// the stored command.
const char kGatewaysHelp[] =
    "NAME:\n"
    "    gateways, gws - List all Gateways\n"
    "\n"
    "USAGE:\n"
    "    norvcloud wd gateways [--output format]\n"
    "\n"
    "OPTIONS:\n"
    "   --output value  Specify Output Format. Only JSON is supported.\n"
    "\n";

// The worked example of the command help.
const char kGatewayDeleteHelp[] =
    "NAME:\n"
    "    gateway-delete, gwd - Delete a Gateway\n"
    "\n"
    "USAGE:\n"
    "    norvcloud wd gateway-delete GATEWAY_ID\n"
    "\n"
    "OPTIONS:\n"
    "   --force, -f  Force the operation without confirmation\n"
    "\n";

// The widest flag cell sets the column where every usage text starts, because the printer aligns
// the tab-separated cells. Renaming any flag here can shift the padding of all the other lines.
const char kGatewayUpdateHelp[] =
    "NAME:\n"
    "    gateway-update, gwu - Update a Gateway\n"
    "\n"
    "USAGE:\n"
    "    norvcloud wd gateway-update GATEWAY_ID [--global VALUE] [--name NAME] [--speed-mbps SPEED_MBPS] "
    "[--loa-reject-reason LOA_REJECT_REASON] [--operational-status OPERATION_STATUS] [--output format]\n"
    "\n"
    "OPTIONS:\n"
    "   --global value              Gateways with global routing can connect to network outside their region. "
    "One of true|false\n"
    "   --name value                Name of the Gateway\n"
    "   --speed-mbps value          Speed of the Gateway in mbps\n"
    "   --loa-reject-reason value   Reason for LOA rejection\n"
    "   --operational-status value  Gateway Operational Status. One of loa_accepted|loa_rejected\n"
    "   --output value              Specify Output Format. Only JSON is supported.\n"
    "\n";

// Also the base of HelpUsesTheHostNameOfTheContext, which expects the same text with a different
// host name in the USAGE line.
const char kLoaHelp[] =
    "NAME:\n"
    "    loa - Download LOA for a specified gateway\n"
    "\n"
    "USAGE:\n"
    "    norvcloud wd loa GATEWAY_ID\n"
    "\n"
    "OPTIONS:\n"
    "   --file value  Output Directory Path\n"
    "\n";

// The expected text has no OPTIONS section: the help command's own help lists no flags.
const char kHelpHelp[] =
    "NAME:\n"
    "    help, h - Show help\n"
    "\n"
    "USAGE:\n"
    "    norvcloud wd help [COMMAND]\n"
    "\n";

// What a resource action does in one case.
using Behaviour = std::function<kit::Status(Context&, FakeUI&)>;

// Each Run builds a fresh App over the same fake UI and context. The output buffers, ran_, args_
// and behaviour_ therefore outlive a run, and a test that runs several command lines must reset
// what it checks.
class DispatchTest : public ::testing::Test {
 protected:
  // Every resource family answers with one action that records its command and runs `behaviour_`.
  ActionFamily Family(std::vector<std::string> names) {
    // The names are captured by value, and the UI and context passed in by BuildActionMap are
    // ignored. Every family built here behaves the same, apart from the commands it answers.
    return [this, names](kit::terminal::UI&, kit::plugin::PluginContext&) {
      ActionMap map;
      for (const std::string& name : names) {
        // behaviour_ is read when the action runs, not when the family is built, so a test may set
        // it after GetCliApp. An empty behaviour returns an ok Status, which App::Finish turns
        // into status 0.
        map[name] = [this, name](Context& c) {
          ran_.push_back(name);
          args_ = c.Args();
          return behaviour_ ? behaviour_(c, ui_) : kit::Status();
        };
      }
      return map;
    };
  }

  // Covers every catalogue command except help. EveryCommandReachesItsFamilyAction fails if a name
  // is missing here, because that command would then answer "not implemented".
  ActionFamilies AllFamilies() {
    ActionFamilies f;
    f.virtual_connections = Family({"virtual-connections", "virtual-connection", "virtual-connection-create",
                                    "virtual-connection-delete", "virtual-connection-update"});
    f.loas = Family({"loa"});
    f.gateways = Family({"gateways", "gateway", "gateway-create", "gateway-delete", "gateway-update"});
    f.completion_notices = Family({"completion-notice", "completion-notice-update"});
    f.offering_speeds = Family({"offering-speeds"});
    f.locations = Family({"locations", "location"});
    return f;
  }

  // App::Run drops its first element as the program name, so "wd" is put in front and the test
  // words start with a command or an application flag.
  RunOutcome Run(std::vector<std::string> words, const ActionFamilies& families) {
    words.insert(words.begin(), "wd");
    // The app is built on each call, so a change to the families or to the fake context before Run
    // takes effect.
    App app = GetCliApp(context_, ui_, ui_.out, ui_.err, families);
    return app.Run(words);
  }
  RunOutcome Run(std::vector<std::string> words) { return Run(std::move(words), AllFamilies()); }

  testing::ScopedT english_;
  FakeUI ui_;
  FakePluginContext context_;
  Behaviour behaviour_;
  std::vector<std::string> ran_;
  std::vector<std::string> args_;
};

TEST_F(DispatchTest, TheApplication) {
  App app = GetCliApp(context_, ui_, ui_.out, ui_.err, AllFamilies());
  EXPECT_EQ(app.name, "${COMMAND_NAME} wd");
  EXPECT_EQ(app.usage, "Manage Wendrel CLI");
  EXPECT_EQ(app.version, "0.1.3");
  // The sixteen resource commands of the help listing plus help make 17.
  ASSERT_EQ(app.commands.size(), 17u);
  EXPECT_EQ(app.commands.front().name, "completion-notice");
  EXPECT_EQ(app.commands.back().name, "help");
  EXPECT_EQ(app.commands.back().aliases, std::vector<std::string>{"h"});
  // If the commands keep the help listing's order, index 4 is gateway-delete with its single
  // --force flag. RunCommand pushes HelpFlag onto a copy, so the stored list stays at one.
  EXPECT_EQ(app.commands[4].flags.size(), 1u);  // the help flag is added only at run time
}

// One command line and everything it must produce. Cases fill the fields positionally, so the
// member order here fixes the order of every initialiser in the table.
struct Case {
  std::string name;
  std::vector<std::string> words;
  bool logged_in = true;
  std::string cloud_type = "public";
  Behaviour behaviour;
  int status = 0;
  std::string out;
  std::string err;
  std::string error;             // text of the error handed back, "" for none
  std::vector<std::string> ran;  // resource actions run
};

// Printed on the output writer, not on err: the failure goes through the UI, and because err stays
// empty in the logged-out cases, the exit marker it returns carries no message.
const std::string kNotLoggedIn = "FAILED\nNot logged in. Use 'norvcloud login' to log in.\n\n";

TEST_F(DispatchTest, CommandLines) {
  // Several cases pin down the order of checks. --help and -h work when logged out, because
  // RunCommand shows command help before it calls the action, so the guard never runs. "help gws"
  // fails when logged out, because the help command is itself a guarded action. An unknown first
  // word gets status 3 from App::Run itself. --help before the command fails because the
  // application's only own flag is the version flag.
  const Case cases[] = {
      {"no words", {}, true, "public", nullptr, 0, kAppHelp, "", "", {}},
      {"no words, logged out", {}, false, "public", nullptr, 0, kAppHelp, "", "", {}},
      {"help", {"help"}, true, "public", nullptr, 0, kAppHelp, "", "", {}},
      {"help by alias of help", {"h", "gwd"}, true, "public", nullptr, 0, kGatewayDeleteHelp, "", "", {}},
      {"help by command alias", {"help", "gws"}, true, "public", nullptr, 0, kGatewaysHelp, "", "", {}},
      {"help for loa", {"help", "loa"}, true, "public", nullptr, 0, kLoaHelp, "", "", {}},
      {"help for help", {"help", "help"}, true, "public", nullptr, 0, kHelpHelp, "", "", {}},
      {"help aligns many flags", {"help", "gateway-update"}, true, "public", nullptr, 0, kGatewayUpdateHelp, "", "",
       {}},
      {"help with two words", {"help", "gateways", "extra"}, true, "public", nullptr, 1, "",
       "'gateways extra' is not a registered command. See 'norvcloud help'.\n", "", {}},
      {"help for an unknown word", {"help", "nosuch"}, true, "public", nullptr, 1, "",
       "'nosuch' is not a registered command. See 'norvcloud help'.\n", "", {}},
      {"help trims square brackets", {"help", "[[nosuch", "x]"}, true, "public", nullptr, 1, "",
       "'nosuch x' is not a registered command. See 'norvcloud help'.\n", "", {}},
      {"help when logged out", {"help", "gws"}, false, "public", nullptr, 1, kNotLoggedIn, "", "", {}},
      {"unknown first word, logged out", {"nosuch"}, false, "public", nullptr, 3, "", "No help topic for 'nosuch'\n",
       "", {}},
      {"help flag when logged out", {"gateways", "--help"}, false, "public", nullptr, 0, kGatewaysHelp, "", "", {}},
      {"short help flag by alias", {"gws", "-h"}, false, "public", nullptr, 0, kGatewaysHelp, "", "", {}},
      {"action when logged out", {"gateways"}, false, "public", nullptr, 1, kNotLoggedIn, "", "", {}},
      {"action outside the public cloud", {"gateways"}, true, "dedicated", nullptr, 1,
       "FAILED\nThe operation is only supported in Norv public cloud.\n\n", "", "", {}},
      {"action runs", {"gwd", "-f", "g1"}, true, "public", nullptr, 0, "", "", "", {"gateway-delete"}},
      {"undefined flag", {"gateways", "--bogus"}, false, "public", nullptr, 2,
       std::string("Incorrect Usage: flag provided but not defined: -bogus\n\n") + kGatewaysHelp, "",
       "flag provided but not defined: -bogus", {}},
      {"flag without its value", {"gateways", "--output"}, true, "public", nullptr, 2,
       std::string("Incorrect Usage: flag needs an argument: -output\n\n") + kGatewaysHelp, "",
       "flag needs an argument: -output", {}},
      {"undefined flag before the command", {"--bogus", "gateways"}, true, "public", nullptr, 2,
       std::string("Incorrect Usage. flag provided but not defined: -bogus\n\n") + kAppHelp, "",
       "flag provided but not defined: -bogus", {}},
      {"application has no help flag", {"--help"}, true, "public", nullptr, 2,
       std::string("Incorrect Usage. flag: help requested\n\n") + kAppHelp, "", "flag: help requested", {}},
      {"version", {"--version"}, false, "public", nullptr, 0, "${COMMAND_NAME} wd version 0.1.3\n", "", "", {}},
      {"usage error from the action", {"gateway-update", "g1"}, true, "public",
       [](Context&, FakeUI&) { return NewInvalidUsageError("Flag '--name' is required."); }, 2, kGatewayUpdateHelp,
       "FAILED\nIncorrect Usage: Flag '--name' is required.\n\n", "", {"gateway-update"}},
      {"usage error without a message", {"gateway-update", "g1"}, true, "public",
       [](Context&, FakeUI&) { return NewInvalidUsageError(""); }, 2, kGatewayUpdateHelp,
       "FAILED\nIncorrect Usage.\n\n", "", {"gateway-update"}},
      {"failure reported by the action", {"gateways"}, true, "public",
       [](Context&, FakeUI& ui) -> kit::Status { return FailWithError("boom", ui); }, 1, "FAILED\nboom\n\n", "", "",
       {"gateways"}},
      {"configuration fault in the action", {"gateways"}, true, "public",
       [](Context&, FakeUI&) -> kit::Status { throw kit::ConfigFault("config broken"); }, 1, "",
       "config broken\n", "", {"gateways"}},
      {"other fault in the action", {"gateways"}, true, "public",
       [](Context&, FakeUI&) -> kit::Status { throw std::runtime_error("went wrong"); }, 1, "", "went wrong\n", "",
       {"gateways"}},
      {"plain error from the action", {"gateways"}, true, "public",
       [](Context&, FakeUI&) { return kit::Status(kit::Errorf("service said no")); }, 1, "", "", "service said no",
       {"gateways"}},
      {"exit marker from the action", {"loa", "g1"}, true, "public",
       [](Context&, FakeUI&) { return kit::Status(NewExitMarker(1, "")); }, 1, "", "", "", {"loa"}},
  };
  // The fixture is shared by all the cases, so the buffers, the recorded actions, the login state,
  // the cloud type and the behaviour are reset before each run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.out.str("");
    ui_.err.str("");
    ran_.clear();
    context_.logged_in = c.logged_in;
    context_.cloud_type = c.cloud_type;
    behaviour_ = c.behaviour;
    const RunOutcome outcome = Run(c.words);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(ui_.out.str(), c.out);
    EXPECT_EQ(ui_.err.str(), c.err);
    // Errors handed back are compared by text. An exit marker never comes back as an error,
    // because Finish keeps only its status, so the last case expects status 1 with an empty text.
    EXPECT_EQ(outcome.error ? outcome.error->Text() : "", c.error);
    EXPECT_EQ(ran_, c.ran);
  }
}

// The flag may stand before or after the positional word, and it works by alias and in long form.
// For "-f g1", ReorderFlagWords carries g1 along as a possible value, but ParseFlags then reads -f
// as boolean, so g1 falls back to a positional word. For "g1 -f", the flag is simply moved to the
// front.
TEST_F(DispatchTest, ActionSeesItsWordsAndFlags) {
  bool force = false;
  behaviour_ = [&](Context& c, FakeUI&) {
    force = c.Bool("force");
    return kit::Status();
  };
  for (const auto& words : {std::vector<std::string>{"gateway-delete", "-f", "g1"}, {"gateway-delete", "g1", "-f"},
                            {"gwd", "g1", "--force"}}) {
    force = false;
    const RunOutcome outcome = Run(words);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(args_, std::vector<std::string>{"g1"});
    EXPECT_TRUE(force);
  }
}

// Each command is reached by its first alias when it has one, otherwise by its name. It must run
// exactly the family action registered under its name, and "x" is passed as a positional word.
TEST_F(DispatchTest, EveryCommandReachesItsFamilyAction) {
  for (const CommandDef& def : GetCLICommands()) {
    if (def.name == "help") continue;
    SCOPED_TRACE(def.name);
    ran_.clear();
    const RunOutcome outcome = Run({def.aliases.empty() ? def.name : def.aliases.front(), "x"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ran_, std::vector<std::string>{def.name});
  }
}

// With no families, the action map holds only help, so gateways gets the "not implemented" action.
// Its plain error comes back with status 1, as Finish gives for any error that is not a marker.
TEST_F(DispatchTest, CommandWithoutAnActionSaysSo) {
  const RunOutcome outcome = Run({"gateways"}, ActionFamilies{});
  EXPECT_EQ(outcome.status, 1);
  ASSERT_TRUE(outcome.error.has_value());
  EXPECT_EQ(outcome.error->Text(), "not implemented: gateways");
}

// The fault set on the fake context surfaces while the login is checked. The guard turns it into
// an exit marker whose text goes to err, and the resource action is never reached.
TEST_F(DispatchTest, FaultWhileCheckingTheLoginEndsWithStatus1) {
  context_.fault = "cannot read config.json";
  const RunOutcome outcome = Run({"gateways"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(ui_.err.str(), "cannot read config.json\n");
  EXPECT_TRUE(ran_.empty());
}

// With colour on for this scope, the expected text carries terminal escape sequences around FAILED
// and around the login command, and none elsewhere.
TEST_F(DispatchTest, LoginHintInTheCommandColour) {
  kit::terminal::ScopedColor color(true);
  context_.logged_in = false;
  const RunOutcome outcome = Run({"gateways"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(ui_.out.str(),
            "\x1b[31;1mFAILED\x1b[0m\nNot logged in. Use '\x1b[33;1mnorvcloud login\x1b[0m' to log in.\n\n");
}

// The app is built after cli_name is set, so the printer writes that name in place of the
// placeholder, in the USAGE line.
TEST_F(DispatchTest, HelpUsesTheHostNameOfTheContext) {
  context_.cli_name = "otherctl";
  const RunOutcome outcome = Run({"help", "loa"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ui_.out.str(),
            "NAME:\n    loa - Download LOA for a specified gateway\n\nUSAGE:\n    otherctl wd loa GATEWAY_ID\n\n"
            "OPTIONS:\n   --file value  Output Directory Path\n\n");
}

// locations is merged after gateways, so its "gateways" entry replaces the gateways family's
// entry, and only the replacement runs.
TEST_F(DispatchTest, LaterFamilyEntryReplacesAnEarlierOne) {
  ActionFamilies families = AllFamilies();
  families.locations = [this](kit::terminal::UI&, kit::plugin::PluginContext&) {
    return ActionMap{{"gateways", [this](Context&) {
                        ran_.push_back("replacement");
                        return kit::Status();
                      }}};
  };
  const RunOutcome outcome = Run({"gateways"}, families);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(ran_, std::vector<std::string>{"replacement"});
}

}  // namespace
}  // namespace wd::cli
