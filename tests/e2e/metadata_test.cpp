// The metadata answer and the choice between the two start modes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "e2e/e2e_env.hpp"
#include "support/host_config.hpp"
#include "support/process_runner.hpp"
#include "support/temp_dir.hpp"

namespace wd::testing {
namespace {

// Reads a source-tree file as raw bytes, relative to WD_SOURCE_DIR or to the current directory
// when that variable is unset, so expected texts come from the same fixtures and catalogues the
// build uses.
std::string SourceFile(const std::string& relative) {
  const char* root = std::getenv("WD_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(root ? root : ".") / relative, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// With no standard input and the single argument SendMetadata, the plug-in must exit with 0, print
// the fixture byte for byte and write nothing on standard error.
TEST(MetadataTest, SendMetadataPrintsTheDocumentExactly) {
  TempDir dir;
  RunResult r = RunWithoutStdin({"SendMetadata"}, HostEnv(dir.Path()));
  EXPECT_EQ(r, (RunResult{0, SourceFile("tests/fixtures/metadata_en_US.json"), ""}));
  // The locale is read from the host configuration, which the first read creates.
  EXPECT_TRUE(std::filesystem::exists(dir / "config.json"));
}

// Only the exact single word selects metadata mode. An extra argument, a lowercase spelling or a
// trailing blank each go to the command line, which ends with status 3 and names args[0] as an
// unknown help topic.
TEST(MetadataTest, AnyOtherArgumentListIsACommandLine) {
  TempDir dir;
  for (const auto& args : {std::vector<std::string>{"SendMetadata", "x"}, std::vector<std::string>{"sendmetadata"},
                           std::vector<std::string>{"SendMetadata "}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = RunWithoutStdin(args, HostEnv(dir.Path()));
    EXPECT_EQ(r, (RunResult{3, "", "No help topic for '" + args[0] + "'\n"}));
  }
}

TEST(MetadataTest, ConfiguredLocaleTranslatesDescriptionsOnly) {
  TempDir dir;
  HostLogin login;
  login.locale = "fr_FR";
  WriteHostConfig(dir.Path(), login);
  RunResult r = RunWithoutStdin({"SendMetadata"}, HostEnv(dir.Path()));
  ASSERT_EQ(r.exit_status, 0);
  nlohmann::json french = nlohmann::json::parse(r.out);
  nlohmann::json english = nlohmann::json::parse(SourceFile("tests/fixtures/metadata_en_US.json"));
  // Maps each catalogue id, which is the English text, to its French translation. at() below
  // throws for a description without an entry, and that fails the test.
  std::map<std::string, std::string> to_french;
  for (const auto& entry : nlohmann::json::parse(SourceFile("src/i18n/resources/fr_FR.all.json"))) {
    to_french[entry["id"]] = entry["translation"];
  }
  // Replace every English description by its French catalogue entry: the rest must be unchanged.
  english["Namespaces"][0]["Description"] = to_french.at(english["Namespaces"][0]["Description"]);
  for (auto& command : english["Commands"]) {
    command["Description"] = to_french.at(command["Description"]);
    for (auto& flag : command["Flags"]) flag["Description"] = to_french.at(flag["Description"]);
  }
  // Comparing parsed documents ignores key order and whitespace, so only the values must agree.
  EXPECT_EQ(french, english);
  // Guards against a catalogue whose translations equal the English texts, which would let the
  // comparison above pass without any translation.
  EXPECT_NE(french["Commands"][0]["Description"], "Download Completion Notice for a specified gateway");
}

}  // namespace
}  // namespace wd::testing
