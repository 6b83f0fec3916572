// The plug-in against a service or network that breaks a transfer: a connection reset in the middle
// of a body, a server that accepts and never answers, a body that stalls half-way, a list page of
// 100 MB, a compressed body nobody asked for, endless redirects, and an LOA download that breaks
// half-way. Each run must end by itself with status 1, say what went wrong, leave no file behind
// and keep its memory bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "e2e/fault_e2e.hpp"

namespace wd::testing {
namespace {

namespace fs = std::filesystem;
using fake::FaultServer;
using fake::Framing;
using fake::RawAnswer;
using fake::RawBody;
using fake::RawEnd;

// The gateway whose LOA can be downloaded.
const std::string kLoaCreated = R"({"id":"gw-2","operational_status":"loa_created"})";

// A complete first page of two gateways.
const std::string kPage =
    R"({"gateways":[{"id":"gw-1","name":"branch-one","bgp_asn":64999},{"id":"gw-2","name":"branch-two"}]})";

class FaultsTransferTest : public FaultServerRun {
 protected:
  std::string Transport(const std::string& url, const std::string& what) const {
    return "Get \"" + url + "\": " + what;
  }
};

TEST_F(FaultsTransferTest, ConnectionResetInTheMiddleOfABody) {
  if (PluginUnderWine()) {
    GTEST_SKIP() << "under Wine a connection reset mid-body is at times reported as an early end of the "
                    "stream (Wine's sockets), so the failure text varies; the Linux run is the evidence";
  }
  struct Case {
    const char* name;
    Framing framing;
  };
  for (const Case& c : {Case{"declared length", Framing::kLength}, Case{"chunked", Framing::kChunked}}) {
    SCOPED_TRACE(c.name);
    server_.On("/v1/gateways", JsonRaw(kPage).Framed(c.framing).CutAfter(kPage.size() / 2).Then(RawEnd::kReset));
    const RunResult r = Wd({"gateways"});
    EXPECT_EQ(r, (RunResult{1,
                            ListingGateways() + Failed(Transport(FirstPageURL(server_.BaseURL()),
                                                                 "Recv failure: Connection reset by peer")),
                            kListFailure}));
    EXPECT_TRUE(MemoryBounded(r));
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
  // A lost connection is retried: three requests per run, and the last failure is the one reported.
  EXPECT_EQ(Targets(server_), (std::vector<std::string>(6, "GET /v1/gateways?limit=0&version=2019-12-18")));
}

// With a time limit set, a silent exchange ends when it runs out, whichever part of the answer is
// missing. (Without one, the transport's idle guard ends it after a minute; the transport's own
// tests show that with a short idle period.)
TEST_F(FaultsTransferTest, SilenceEndsWithTheTimeOutSentence) {
  struct Case {
    const char* name;
    RawAnswer answer;
  };
  const Case cases[] = {
      {"accepts and never answers", RawAnswer().Silent().Then(RawEnd::kHold)},
      {"the body stalls half-way", JsonRaw(kPage).CutAfter(kPage.size() / 2).Then(RawEnd::kHold)},
      {"a chunked body stalls half-way",
       JsonRaw(kPage).Framed(Framing::kChunked).CutAfter(kPage.size() / 2).Then(RawEnd::kHold)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.On("/v1/gateways", c.answer);
    const size_t before = server_.Requests().size();
    const RunResult r = Wd({"gateways"}, {{"NORVCLOUD_HTTP_TIMEOUT", "1"}});
    EXPECT_EQ(r, (RunResult{1, ListingGateways() + Failed("Timed out trying to connect to Norv Cloud WD services."),
                            kListFailure}));
    // A time-out is retried; every attempt times out.
    EXPECT_EQ(server_.Requests().size(), before + 3);
    EXPECT_TRUE(MemoryBounded(r));
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
}

// A page far larger than any the service sends is refused once the in-memory limit is passed:
// at once when its length is declared, after reading up to the limit when it is not.
TEST_F(FaultsTransferTest, AHundredMegabytePageIsRefusedWithBoundedMemory) {
  const std::string unit = R"({"id":"gw-1","name":"branch-one","bgp_asn":64999},)";
  const RawBody page = RawBody::Repeated(R"({"gateways":[)", unit, (100u << 20) / unit.size(), R"({"id":"gw-last"}]})");
  ASSERT_GE(page.Size(), 100u << 20);
  for (Framing framing : {Framing::kLength, Framing::kChunked, Framing::kClose}) {
    SCOPED_TRACE(static_cast<int>(framing));
    server_.On("/v1/gateways", RawAnswer().Header("Content-Type", "application/json").Body(page).Framed(framing));
    const RunResult r = Wd({"gateways"});
    EXPECT_EQ(r, (RunResult{1,
                            ListingGateways() +
                                Failed(Transport(FirstPageURL(server_.BaseURL()), "response body larger than 32 MiB")),
                            kListFailure}));
    EXPECT_TRUE(MemoryBounded(r));
    EXPECT_TRUE(Listing(work_.Path()).empty());
  }
}

// The plug-in never asks for compression; a compressed body would be read as garbage (or written
// to disk as the document), so it is refused.
TEST_F(FaultsTransferTest, ACompressedBodyThatWasNotAskedForIsRefused) {
  server_.On("/v1/gateways", RawAnswer()
                                 .Header("Content-Type", "application/json")
                                 .Header("Content-Encoding", "gzip")
                                 .Body(RawBody::Text(fake::GzipStored(kPage))));
  RunResult r = Wd({"gateways"});
  EXPECT_EQ(r, (RunResult{1,
                          ListingGateways() + Failed(Transport(FirstPageURL(server_.BaseURL()),
                                                               "response body encoded as \"gzip\", which was not "
                                                               "asked for")),
                          kListFailure}));
  EXPECT_TRUE(MemoryBounded(r));

  // The same for a document: nothing is written over the earlier one.
  server_.On("/v1/gateways/gw-2", JsonRaw(kLoaCreated));
  server_.On("/v1/gateways/gw-2/loas", RawAnswer()
                                           .Header("Content-Type", "application/pdf")
                                           .Header("Content-Encoding", "gzip")
                                           .Body(RawBody::Text(fake::GzipStored("%PDF-1.4\n%%EOF\n"))));
  ASSERT_TRUE(WriteFile(work_ / "loa_cfa.pdf", "the LOA downloaded last week"));
  r = Wd({"loa", "gw-2"});
  EXPECT_EQ(r, (RunResult{1,
                          "Fetching LOA for GatewayID:gw-2" + std::string(kAs) + "\n" +
                              Failed(Transport(server_.BaseURL() + "/v1/gateways/gw-2/loas?version=2019-12-18",
                                               "response body encoded as \"gzip\", which was not asked for")),
                          ""}));
  EXPECT_TRUE(MemoryBounded(r));
  EXPECT_EQ(ReadFile(work_ / "loa_cfa.pdf"), "the LOA downloaded last week");
  EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});

  // No request asked for compression.
  for (const fake::RecordedRequest& request : server_.Requests()) {
    SCOPED_TRACE(request.path);
    EXPECT_EQ(request.Header("Accept-Encoding"), "");
    EXPECT_EQ(request.Header("TE"), "");
  }
}

// Redirects are not followed, so a service that redirects for ever gets one request and the
// redirect is reported as the answer it is.
TEST_F(FaultsTransferTest, EndlessRedirectsAreNotFollowed) {
  struct Case {
    const char* name;
    int status;
    std::string location;
  };
  const Case cases[] = {
      {"to itself", 302, "/v1/gateways?limit=0&version=2019-12-18"},
      {"to an absolute URL", 301, server_.BaseURL() + "/v1/gateways?limit=0&version=2019-12-18"},
      {"keeping the method", 307, "/v1/gateways?limit=0&version=2019-12-18&again=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.On("/v1/gateways", RawAnswer().Status(c.status).Header("Location", c.location));
    const size_t before = server_.Requests().size();
    const RunResult r = Wd({"gateways"});
    EXPECT_EQ(r, (RunResult{1,
                            ListingGateways() + Failed("Error response from server. Status code: " +
                                                       std::to_string(c.status) + "; description: ."),
                            kListFailure}));
    EXPECT_TRUE(MemoryBounded(r));
    EXPECT_EQ(server_.Requests().size(), before + 1);
  }
}

// An LOA of 100 MB whose transfer breaks after half of it on every attempt: the document streams
// to a temporary file, which is dropped, so no partial file appears, an earlier file stays as it
// was, and memory does not grow with the document.
TEST_F(FaultsTransferTest, BrokenDownloadLeavesNoPartialFileAndKeepsAnEarlierOne) {
  if (PluginUnderWine()) {
    GTEST_SKIP() << "under Wine a connection reset mid-body is at times reported as an early end of the "
                    "stream (Wine's sockets), so the failure text varies; the Linux run is the evidence";
  }
  struct Case {
    const char* name;
    RawEnd end;
    std::map<std::string, std::string> env;
    std::string earlier;  // the content of an earlier loa_cfa.pdf, empty for none
    std::string failure;  // empty for the transport's text of a reset
  };
  const Case cases[] = {
      {"reset, over an earlier file", RawEnd::kReset, {}, "the LOA downloaded last week", ""},
      {"reset, no earlier file", RawEnd::kReset, {}, "", ""},
      {"stall, over an earlier file",
       RawEnd::kHold,
       {{"NORVCLOUD_HTTP_TIMEOUT", "2"}},
       "the LOA downloaded last week",
       "Timed out trying to connect to Norv Cloud WD services."},
  };
  const std::string unit(4096, '\xA7');
  server_.On("/v1/gateways/gw-2", JsonRaw(kLoaCreated));
  const std::string loa_url = server_.BaseURL() + "/v1/gateways/gw-2/loas?version=2019-12-18";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.On("/v1/gateways/gw-2/loas", RawAnswer()
                                             .Header("Content-Type", "application/pdf")
                                             .Body(RawBody::Repeated("%PDF-1.4\n", unit, (100u << 20) / unit.size()))
                                             .CutAfter(50u << 20)
                                             .Then(c.end));
    if (!c.earlier.empty()) {
      ASSERT_TRUE(WriteFile(work_ / "loa_cfa.pdf", c.earlier));
    }
    const size_t before = server_.Requests().size();
    const RunResult r = Wd({"loa", "gw-2", "--file", work_.Path().string()}, c.env);
    // The lookup, then three attempts at the document.
    EXPECT_EQ(server_.Requests().size(), before + 4);
    const std::string failure =
        c.failure.empty() ? Transport(loa_url, "Recv failure: Connection reset by peer") : c.failure;
    EXPECT_EQ(r, (RunResult{1, "Fetching LOA for GatewayID:gw-2" + std::string(kAs) + "\n" + Failed(failure), ""}));
    EXPECT_TRUE(MemoryBounded(r));
    if (c.earlier.empty()) {
      EXPECT_TRUE(Listing(work_.Path()).empty());
    } else {
      EXPECT_EQ(ReadFile(work_ / "loa_cfa.pdf"), c.earlier);
      EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});
      fs::remove(work_ / "loa_cfa.pdf");
    }
  }
}

// The in-memory limit is not the documents' limit: they stream to disk, so an LOA larger than the
// limit arrives whole while the plug-in's memory stays below the document's size.
TEST_F(FaultsTransferTest, ADocumentLargerThanTheInMemoryLimitStreamsToDisk) {
  const std::string unit(4096, '\xA7');
  const RawBody loa = RawBody::Repeated("%PDF-1.4\n", unit, (64u << 20) / unit.size(), "%%EOF\n");
  server_.On("/v1/gateways/gw-2", JsonRaw(kLoaCreated));
  server_.On("/v1/gateways/gw-2/loas",
             RawAnswer().Header("Content-Type", "application/pdf").Body(loa).Framed(Framing::kChunked));
  const RunResult r = Wd({"loa", "gw-2"});
  const std::string target = PluginSystemPath(fs::canonical(work_.Path()).string()) + "/loa_cfa.pdf";
  EXPECT_EQ(r, (RunResult{0,
                          "Fetching LOA for GatewayID:gw-2" + std::string(kAs) +
                              "\nThe LOA has been downloaded at path: " + target + "\n",
                          ""}));
  EXPECT_TRUE(MemoryBounded(r));
  EXPECT_EQ(fs::file_size(work_ / "loa_cfa.pdf"), loa.Size());
  EXPECT_EQ(Listing(work_.Path()), std::vector<std::string>{"loa_cfa.pdf"});
}

}  // namespace
}  // namespace wd::testing
