// Entry of the wd-cli plug-in executable: builds the real streams, environment, clock and transport.
#include <string>
#include <vector>

#include "app/plugin.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/platform/process.hpp"
#include "kit/rest/curl_transport.hpp"
#include "kit/terminal/std_streams.hpp"

int main(int argc, char** argv) {
  kit::RealEnvironment env;
  kit::RealClock clock;
  // libcurl is loaded by the transport on the first exchange, not here.
  kit::rest::CurlTransport http;
  kit::plugin::Deps deps{kit::terminal::StdStreams(), env, clock, http};
  std::vector<std::string> args = kit::platform::Arguments(argc, argv);
  int status = wd::app::Run(args, deps);
  deps.io.out.flush();
  deps.io.err.flush();
  return status;
}
