// Dispatch as the host sees it: help, unknown commands, the login and cloud checks, flag errors.
#include <gtest/gtest.h>

#include "e2e/e2e_env.hpp"
#include "support/host_config.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace wd::testing {
namespace {

// The namespace help, line by line, with the command column as wide as the longest name and alias
// ("virtual-connection-create, vcc" after three blanks) plus two.
std::string NamespaceHelp() {
  // Each row pairs a command name and its aliases with its description; the rows follow the
  // printed order, so "help, h" stays last and is not sorted in among the other commands.
  const std::pair<const char*, const char*> rows[] = {
      {"completion-notice, cn", "Download Completion Notice for a specified gateway"},
      {"completion-notice-update, cnu", "Update Completion Notice for a specified gateway"},
      {"gateway, gw", "View details of a Gateway"},
      {"gateway-create, gwc", "Create a Gateway"},
      {"gateway-delete, gwd", "Delete a Gateway"},
      {"gateway-update, gwu", "Update a Gateway"},
      {"gateways, gws", "List all Gateways"},
      {"loa", "Download LOA for a specified gateway"},
      {"location, loc",
       "Retrives location specific information for the given offering type. OFFERING_TYPE can be one of "
       "DEDICATED|DEDICATED_HOSTING."},
      {"locations, locs",
       "Lists locations for Wendrel offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING."},
      {"offering-speeds, ospeeds",
       "List all Offering Speeds for an offering type. OFFERING_TYPE can be one of DEDICATED|DEDICATED_HOSTING"},
      {"virtual-connection, vc", "View details of a Virtual Connection"},
      {"virtual-connection-create, vcc", "Create a Virtual Connection"},
      {"virtual-connection-delete, vcd", "Delete a Virtual Connection"},
      {"virtual-connection-update, vcu", "Updates a Virtual Connection"},
      {"virtual-connections, vcs", "List all Virtual Connections"},
      {"help, h", "Show help"},
  };
  // The fixed head of the namespace help. NAME and USAGE entries are indented three blanks, and
  // the command rows follow "COMMANDS:" directly.
  std::string text =
      "NAME:\n"
      "   norvcloud wd - Manage Wendrel CLI\n"
      "USAGE:\n"
      "   norvcloud wd command [arguments...] [command options]\n"
      "\n"
      "COMMANDS:\n";
  // 35 is the 3 leading blanks plus the 30 characters of "virtual-connection-create, vcc" plus
  // two, and one more blank comes before the description.
  for (const auto& [name, description] : rows) text += Pad(std::string("   ") + name, 35) + " " + description + "\n";
  // The list closes with a line of three blanks alone, then the pointer to per-command help, then
  // an empty line.
  text += "   \nEnter 'norvcloud wd help [command]' for more information about a command.\n\n";
  return text;
}

// Shared by the alias, --help and both flag-error cases; in a flag error it sits between the
// "Incorrect Usage" line and FAILED. Its NAME and USAGE entries are indented four blanks, its
// option three.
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

// Goes to standard output with status 1, for actions and also for "help" when no host file exists.
const char kNotLoggedIn[] = "FAILED\nNot logged in. Use 'norvcloud login' to log in.\n\n";

struct Case {
  const char* name;
  std::vector<std::string> args;
  // kLoggedOut writes no host file, kLoggedIn writes the default login, and kOtherCloud writes the
  // default login with CloudType set to "dedicated".
  enum { kLoggedOut, kLoggedIn, kOtherCloud } login;
  // Exit status, standard output and standard error, compared together.
  RunResult expected;
};

// Login decides some outcomes: no words at all shows the namespace help logged out, "help" needs a
// login, and --help or -h shows a command's help logged out.
TEST(DispatchTest, CommandLinesEndWithTheirOutputAndStatus) {
  const std::string gateway_delete_help =
      "NAME:\n"
      "    gateway-delete, gwd - Delete a Gateway\n"
      "\n"
      "USAGE:\n"
      "    norvcloud wd gateway-delete GATEWAY_ID\n"
      "\n"
      "OPTIONS:\n"
      "   --force, -f  Force the operation without confirmation\n"
      "\n";
  const std::string loa_help =
      "NAME:\n"
      "    loa - Download LOA for a specified gateway\n"
      "\n"
      "USAGE:\n"
      "    norvcloud wd loa GATEWAY_ID\n"
      "\n"
      "OPTIONS:\n"
      "   --file value  Output Directory Path\n"
      "\n";
  // Unknown words after "help" fail with status 1 on standard error, naming the words joined
  // ("gateways extra") or with brackets dropped ("[nosuch]" becomes "nosuch"). An unknown command
  // fails with status 3. Flag errors give status 2 and name the flag with one dash.
  const Case cases[] = {
      {"no words", {}, Case::kLoggedOut, {0, NamespaceHelp(), ""}},
      {"help", {"help"}, Case::kLoggedIn, {0, NamespaceHelp(), ""}},
      {"help by alias", {"help", "gws"}, Case::kLoggedIn, {0, kGatewaysHelp, ""}},
      {"help of a command without alias", {"help", "loa"}, Case::kLoggedIn, {0, loa_help, ""}},
      {"help with two words",
       {"help", "gateways", "extra"},
       Case::kLoggedIn,
       {1, "", "'gateways extra' is not a registered command. See 'norvcloud help'.\n"}},
      {"help of no command",
       {"help", "[nosuch]"},
       Case::kLoggedIn,
       {1, "", "'nosuch' is not a registered command. See 'norvcloud help'.\n"}},
      {"help logged out", {"help"}, Case::kLoggedOut, {1, kNotLoggedIn, ""}},
      {"unknown command", {"nosuch"}, Case::kLoggedOut, {3, "", "No help topic for 'nosuch'\n"}},
      {"help flag logged out", {"gateways", "--help"}, Case::kLoggedOut, {0, kGatewaysHelp, ""}},
      {"short help flag", {"gwd", "-h"}, Case::kLoggedOut, {0, gateway_delete_help, ""}},
      {"action logged out", {"gateways"}, Case::kLoggedOut, {1, kNotLoggedIn, ""}},
      {"action logged out with arguments", {"gateway-delete", "g1", "-f"}, Case::kLoggedOut, {1, kNotLoggedIn, ""}},
      {"action on another cloud",
       {"gateways"},
       Case::kOtherCloud,
       {1, "FAILED\nThe operation is only supported in Norv public cloud.\n\n", ""}},
      {"flag the command does not define",
       {"gateways", "--bogus"},
       Case::kLoggedIn,
       {2, std::string("Incorrect Usage: flag provided but not defined: -bogus\n\n") + kGatewaysHelp + "FAILED\n", ""}},
      {"value flag without its value",
       {"gateways", "--output"},
       Case::kLoggedIn,
       {2, std::string("Incorrect Usage: flag needs an argument: -output\n\n") + kGatewaysHelp + "FAILED\n", ""}},
      {"version flag", {"--version"}, Case::kLoggedOut, {0, "${COMMAND_NAME} wd version 0.1.3\n", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, so no host file carries over from an earlier case.
    TempDir dir;
    if (c.login != Case::kLoggedOut) {
      nlohmann::json config = HostConfigJson(HostLogin{});
      // The other-cloud host file differs from the logged-in one only in CloudType.
      if (c.login == Case::kOtherCloud) config["CloudType"] = "dedicated";
      WriteHostConfig(dir.Path(), config);
    }
    // The whole result, status and both outputs, must match exactly.
    EXPECT_EQ(RunWithoutStdin(c.args, HostEnv(dir.Path())), c.expected);
  }
}

}  // namespace
}  // namespace wd::testing
