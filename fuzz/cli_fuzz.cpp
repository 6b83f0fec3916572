// Fuzzes command lines: arbitrary argument lists through the wd application, as the plug-in runs
// them, with every command's action over a transport that answers from a fixed table.
//
// Input: three bytes (locale, colour and trace switches; the answer's status; the answer's body),
// then the words, separated by NUL bytes. A word that starts with byte 0x01 begins standard input:
// that word without the byte, and everything after it, is what the command reads.
//
// Nothing leaves the process: the plug-in context is a fake, the environment is a map pointing at a
// scratch directory, downloads are always refused by the service (so no file is written), and an
// upload can only open a file named completion_notice.pdf.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/catalogue.hpp"
#include "cli/dispatch.hpp"
#include "commands/actions.hpp"
#include "fuzz_support.hpp"
#include "i18n/locale.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/base/streams.hpp"
#include "kit/i18n/catalogue.hpp"
#include "kit/i18n/i18n.hpp"
#include "kit/plugin/plugin.hpp"
#include "kit/terminal/color.hpp"
#include "kit/terminal/terminal_ui.hpp"
#include "kit/trace/logger.hpp"
#include "kit/trace/printer.hpp"

namespace wd::fuzz {
namespace {

constexpr int kStatuses[] = {200, 201, 204, 400, 401, 404, 500, 302};

constexpr const char* kGateway =
    R"({"bgp_asn":64999,"bgp_base_cidr":"169.254.0.0/16","bgp_status":"UP","created_at":"2019-05-01T10:00:00.120Z",)"
    R"("global":true,"id":"g-1","link_status":"DOWN","location_name":"dal10","metered":false,"name":"gw-1",)"
    R"("operational_status":"loa_created","resource_group":{"id":"56969d6043e9465c883cb9f7363e78e8"},)"
    R"("speed_mbps":1000,"type":"dedicated"})";
constexpr const char* kVirtualConnection =
    R"({"created_at":"2019-05-01T10:00:00Z","id":"v-1","name":"vc-1","network_account":"acct",)"
    R"("network_id":"crn:v1:net","status":"attached","type":"vpc"})";

// Answer bodies, chosen by the input; the last entry means "standard input's text".
const std::vector<std::string>& Bodies() {
  static const std::vector<std::string> bodies = {
      "",
      kGateway,
      std::string(R"({"gateways":[)") + kGateway + "," + kGateway +
          R"(],"limit":2,"next":{"href":"https://wd.test/v1/gateways?start=s2&limit=2"},"total_count":4})",
      std::string(R"({"gateways":[)") + kGateway + R"(],"first":{"href":"https://wd.test/v1/gateways?limit=1"}})",
      kVirtualConnection,
      std::string(R"({"virtual_connections":[)") + kVirtualConnection +
          R"(],"next":{"href":"https://wd.test/v1/x?start=v2"}})",
      R"({"locations":[{"billing_location":"us","display_name":"Dallas 10","location_type":"PoP","market":"Dallas",)"
      R"("market_geography":"N/S America","mzr":true,"name":"dal10","offering_type":"dedicated","vpc_region":"us-south"}]})",
      R"({"speeds":[{"id":"s-1","link_speed":1000},{"id":"s-2","link_speed":2000}]})",
      R"({"cross_connect_routers":[{"router_name":"xcr01.dal03","total_connections":5}]})",
      R"({"errors":[{"code":"not_found","message":"Gateway not found","more_info":"https://x.test/doc",)"
      R"("target":{"name":"id","type":"parameter"}}],"trace":"t-1"})",
      "<html>Bad gateway</html>",
      R"({"gateways":null,"created_at":"yesterday"})",
  };
  return bodies;
}

// Make T and KitT speak the locale, loading each catalogue once per process.
void SpeakLocale(const std::string& locale) {
  static std::string current;
  static std::map<std::string, std::pair<kit::i18n::TranslateFunc, kit::i18n::TranslateFunc>> loaded;
  if (locale == current) return;
  auto it = loaded.find(locale);
  if (it == loaded.end()) {
    kit::Result<kit::i18n::TranslateFunc> t = i18n::initWithLocale(locale);
    if (!t.ok()) Fail("a catalogue of the plug-in does not load");
    it = loaded.emplace(locale, std::make_pair(*t, kit::i18n::Tfunc({locale}))).first;
  }
  kit::i18n::SetT(it->second.first);
  kit::i18n::SetKitT(it->second.second);
  cli::RetranslateCatalogue();
  current = locale;
}

// Downloads are answered with a refusal, so a download never writes a file.
class Service : public FixedTransport {
 public:
  kit::Result<kit::rest::HttpResponse> RoundTrip(const kit::rest::HttpRequest& request,
                                                 const kit::rest::ExchangeOptions& options) override {
    kit::Result<kit::rest::HttpResponse> response = FixedTransport::RoundTrip(request, options);
    const bool download = request.method == "GET" && (request.url.find("/loas") != std::string::npos ||
                                                       request.url.find("/completion_notices") != std::string::npos);
    if (response.ok() && download && response->status < 300) response->status = 404;
    return response;
  }
};

void RunCommandLine(Input& in) {
  const uint8_t switches = in.Byte();
  const int status = kStatuses[in.Byte() % std::size(kStatuses)];
  const size_t body = in.Byte() % (Bodies().size() + 1);

  std::vector<std::string> words{"wd"};
  std::string input;
  while (!in.Empty() && words.size() < 64) {
    const std::string_view word = in.Text();
    if (!word.empty() && word[0] == '\x01') {
      input = std::string(word.substr(1));
      if (!in.Empty()) input += '\n' + std::string(in.Rest());
      break;
    }
    words.emplace_back(word);
  }

  SpeakLocale(kit::i18n::kSupportedLocales[(switches & 0x0f) % std::size(kit::i18n::kSupportedLocales)]);
  const kit::terminal::ScopedColor color((switches & 0x10) != 0);
  std::ostringstream trace;
  const kit::trace::ScopedLogger logger((switches & 0x20) != 0
                                            ? std::shared_ptr<kit::trace::Printer>(kit::trace::NewStdLogger(trace))
                                            : std::make_shared<kit::trace::NullLogger>());

  Service http;
  http.answer.status = status;
  http.answer.body = body < Bodies().size() ? Bodies()[body] : input;
  kit::MapEnvironment env{{{"HOME", ScratchDir()},
                           {"NORVCLOUD_CONFIG_HOME", ScratchDir()},
                           {"NORVCLOUD_WD_API_ENDPOINT", "https://wd.test"}}};
  const kit::FixedClock clock{kit::TimePoint{}, std::chrono::hours(2)};
  std::istringstream stdin_text(input);
  std::ostringstream out;
  std::ostringstream err;
  kit::Streams io{stdin_text, out, err};
  kit::plugin::Deps deps{io, env, clock, http};
  Context context;

  // As the plug-in's command mode runs a command line.
  std::unique_ptr<kit::terminal::UI> ui = kit::terminal::NewUI(io.in, io.out, io.err);
  cli::App app = cli::GetCliApp(context, *ui, io.out, io.err, commands::ResourceActions(deps));
  app.version = cli::kPluginVersion;
  const cli::RunOutcome outcome = app.Run(words);
  if (outcome.error) {
    kit::trace::Logger().Println({kit::i18n::T("Failing with error: "), outcome.error->Text()});
    ui->Say(kit::terminal::FailureColor(kit::i18n::T("FAILED")));
  }
  Check(outcome.status >= 0 && outcome.status <= 3, "an exit status outside 0 to 3");
}

}  // namespace
}  // namespace wd::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kit::i18n::InitKitTranslations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wd::fuzz::Input in(data, size);
  wd::fuzz::RunCommandLine(in);
  return 0;
}
