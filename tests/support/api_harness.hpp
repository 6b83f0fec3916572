// Everything an API client needs in a test: a fake context, a fake transport, an empty environment
// and a fixed clock, plus the headers every service request carries.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/client_core.hpp"
#include "kit/base/clock.hpp"
#include "kit/base/environment.hpp"
#include "kit/platform/process.hpp"
#include "kit/rest/transport.hpp"
#include "support/fake_context.hpp"
#include "support/fake_transport.hpp"

namespace wd::testing {

// The User-Agent every request carries: the system word is "windows" on Windows, "linux" here.
inline std::string ExpectedUserAgent() {
  return std::string("wd-cli 0.1.3 / ") + (kit::platform::OperatingSystemName() == "windows" ? "windows" : "linux") +
         " ";
}

struct Harness {
  ~Harness() { EXPECT_EQ(context.unexpected_refreshes, 0) << "token refreshes with no answer queued"; }

  FakePluginContext context;
  FakeTransport http;
  kit::MapEnvironment env;
  kit::FixedClock clock{kit::TimePoint{}};

  api::HTTPDeps deps() { return {http, env, clock}; }
};

// Return the header lines of a service request without a content type of its own, sent with this
// Authorization value from a context whose locale is en_US, in the order they are sent.
inline kit::rest::Headers ServiceHeaders(const std::string& authorization) {
  return {{"Authorization", authorization},
          {"Accept", "application/json"},
          {"User-Agent", ExpectedUserAgent()},
          {"Content-Type", "application/json"},
          {"Accept-Language", "en-US"},
          {"Accept-Language", "en"}};
}

}  // namespace wd::testing
