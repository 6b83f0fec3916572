// Tests of the plug-in's own key-value store.
#include "kit/config/plugin_config.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "kit/base/config_fault.hpp"
#include "kit/i18n/i18n.hpp"
#include "support/file_modes.hpp"
#include "support/temp_dir.hpp"

namespace kit::config {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using wd::testing::Mode;
using wd::testing::PosixFiles;
using wd::testing::ReadFile;
using wd::testing::TempDir;
using wd::testing::WriteFile;

// Values stored in the file for the conversion tables.
const char* const kStoredValues = R"({
  "three": 3, "quarter": 0.25, "huge": 1e21, "negative": -7, "frac": 2.9, "negfrac": -2.9, "toolarge": 1e19,
  "true": true, "false": false, "text": "text", "nul": null, "list": [1], "object": {"a": 1},
  "hex": "0x1F", "HEX": "-0X10", "octal": "012", "badoctal": "08", "decimal": "-42", "plus": "+5",
  "int_overflow": "9223372036854775808", "int_min": "-9223372036854775808",
  "t": "t", "T": "T", "TRUE": "TRUE", "True": "True", "one": "1", "F": "F", "zero": "0", "yes": "yes",
  "float_text": "1.5e3", "neg_inf": "-inf", "Infinity": "Infinity", "nan": "NaN", "float_overflow": "1e400",
  "float_hex": "0x10", "float_blank": "", "signs": "+-1",
  "strings": ["a", 1, null, true, 0.5], "ints": [1, null], "int_texts": ["0x10", 2.5, "-3"], "floats": [1, "2.5"],
  "string_map": {"a": 1, "b": null, "c": "x"}, "nested_map": {"a": [1]}
})";

// Each test gets a fresh fixture and so its own tmp_; the store file sits two directories below
// it, and neither directory exists until a store creates them.
class PluginConfigTest : public ::testing::Test {
 protected:
  std::string FilePath() const { return tmp_.Path("plugins/wd-cli/config.json"); }
  // Every call returns a separate store with its own in-memory copy, so a second Open sees only
  // what an earlier store actually wrote to the file.
  std::unique_ptr<PluginConfig> Open() { return NewPluginConfig(std::make_unique<DiskPersistor>(FilePath())); }

  TempDir tmp_;
};

// Building the store reads and writes nothing; the first Get creates both directories and an empty
// "{}" file, owner-only where POSIX modes apply.
TEST_F(PluginConfigTest, FirstUseCreatesTheDirectoryAndAnEmptyObject) {
  auto store = Open();
  EXPECT_FALSE(fs::exists(tmp_.Path("plugins")));  // nothing happens before the first use
  EXPECT_EQ(store->Get("anything"), std::nullopt);
  EXPECT_EQ(ReadFile(FilePath()), "{}");
  if (PosixFiles()) {
    EXPECT_EQ(Mode(tmp_.Path("plugins")), 0700);
    EXPECT_EQ(Mode(tmp_.Path("plugins/wd-cli")), 0700);
    EXPECT_EQ(Mode(FilePath()), 0600);
  }
}

TEST_F(PluginConfigTest, SetAndEraseRewriteTheFileWithSortedKeys) {
  auto store = Open();
  ASSERT_TRUE(store->Set("b", 1).ok());
  ASSERT_TRUE(store->Set("A", json{{"z", true}, {"a", json::array({1.5, "<&>"})}}).ok());
  ASSERT_TRUE(store->Set("a", nullptr).ok());
  ASSERT_TRUE(store->Set("c", "gone soon").ok());
  ASSERT_TRUE(store->Erase("c").ok());
  ASSERT_TRUE(store->Erase("never there").ok());
  EXPECT_EQ(ReadFile(FilePath()), R"({
  "A": {
    "a": [
      1.5,
      "\u003c\u0026\u003e"
    ],
    "z": true
  },
  "a": null,
  "b": 1
})");
  EXPECT_FALSE(store->Exists("a"));
  EXPECT_FALSE(store->Exists("c"));
  EXPECT_TRUE(store->Exists("b"));
  EXPECT_EQ(store->Get("a"), std::nullopt);
  EXPECT_EQ(store->GetWithDefault("a", "default"), json("default"));
  EXPECT_EQ(store->GetWithDefault("b", "default"), json(1));

  // A second store reads what the first wrote.
  EXPECT_EQ(Open()->Get("A"), std::optional<json>(json{{"a", json::array({1.5, "<&>"})}, {"z", true}}));
}

// An expected conversion result: the value, plus the type name the error should carry.
template <typename T>
struct Want {
  T value;
  std::string error;  // the expected type named by the error, or empty for no error
};

// The value is compared even on the error path, because a failed conversion still returns the
// default. On error the detail must be a PluginConfigInvalidTypeError carrying the key asked for
// and the expected type.
template <typename T>
void ExpectConverted(const Converted<T>& got, const Want<T>& want, std::string_view key) {
  EXPECT_EQ(got.value, want.value);
  if (want.error.empty()) {
    // The text after << is built only when the check fails, that is when an error is present, so
    // the dereference always has a value.
    EXPECT_FALSE(got.error.has_value()) << got.error->Text();
    return;
  }
  ASSERT_TRUE(got.error.has_value());
  const auto* detail = got.error->template As<PluginConfigInvalidTypeError>();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(detail->Key, key);
  EXPECT_EQ(detail->ExpectedType, want.error);
}

// Numbers become text without an exponent, so 1e21 gives twenty-two digits. Booleans become "true"
// or "false", and null or a missing key gives "" with no error. Only arrays and objects fail, and
// the WithDefault form then returns its default together with the error.
TEST_F(PluginConfigTest, GetStringConverts) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  const std::pair<const char*, Want<std::string>> cases[] = {
      {"three", {"3", ""}},        {"quarter", {"0.25", ""}},
      {"huge", {"1000000000000000000000", ""}},
      {"negative", {"-7", ""}},    {"true", {"true", ""}},
      {"false", {"false", ""}},    {"text", {"text", ""}},
      {"nul", {"", ""}},           {"missing", {"", ""}},
      {"list", {"", "string"}},    {"object", {"", "string"}},
  };
  for (const auto& [key, want] : cases) {
    SCOPED_TRACE(key);
    ExpectConverted(store->GetString(key), want, key);
  }
  ExpectConverted(store->GetStringWithDefault("missing", "d"), Want<std::string>{"d", ""}, "missing");
  ExpectConverted(store->GetStringWithDefault("list", "d"), Want<std::string>{"d", "string"}, "list");
}

// Only the texts t, T, TRUE, True, 1, F and 0 are accepted here; "yes" and the number 3 fail with
// "bool". A stored null falls back to the default without an error.
TEST_F(PluginConfigTest, GetBoolConverts) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  const std::pair<const char*, Want<bool>> cases[] = {
      {"true", {true, ""}},  {"false", {false, ""}}, {"t", {true, ""}},     {"T", {true, ""}},
      {"TRUE", {true, ""}},  {"True", {true, ""}},   {"one", {true, ""}},   {"F", {false, ""}},
      {"zero", {false, ""}}, {"missing", {false, ""}}, {"nul", {false, ""}}, {"yes", {false, "bool"}},
      {"three", {false, "bool"}}, {"list", {false, "bool"}},
  };
  for (const auto& [key, want] : cases) {
    SCOPED_TRACE(key);
    ExpectConverted(store->GetBool(key), want, key);
  }
  ExpectConverted(store->GetBoolWithDefault("yes", true), Want<bool>{true, "bool"}, "yes");
  ExpectConverted(store->GetBoolWithDefault("nul", true), Want<bool>{true, ""}, "nul");
}

// Floats truncate toward zero, so 2.9 gives 2 and -2.9 gives -2. Text takes a sign and a 0x/0X
// prefix for hex ("0x1F" gives 31) or a leading 0 for octal ("012" gives 10), so "08" fails.
// "-9223372036854775808" fits but one above the maximum does not, and the number 1e19 is out of
// range too. A boolean fails.
TEST_F(PluginConfigTest, GetIntConverts) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  const std::pair<const char*, Want<std::int64_t>> cases[] = {
      {"three", {3, ""}},
      {"frac", {2, ""}},
      {"negfrac", {-2, ""}},
      {"hex", {31, ""}},
      {"HEX", {-16, ""}},
      {"octal", {10, ""}},
      {"decimal", {-42, ""}},
      {"plus", {5, ""}},
      {"zero", {0, ""}},
      {"int_min", {std::numeric_limits<std::int64_t>::min(), ""}},
      {"missing", {0, ""}},
      {"true", {0, "int"}},
      {"badoctal", {0, "int"}},
      {"int_overflow", {0, "int"}},
      {"toolarge", {0, "int"}},
      {"text", {0, "int"}},
      {"float_blank", {0, "int"}},
      {"signs", {0, "int"}},
      {"object", {0, "int"}},
  };
  for (const auto& [key, want] : cases) {
    SCOPED_TRACE(key);
    ExpectConverted(store->GetInt(key), want, key);
  }
  ExpectConverted(store->GetIntWithDefault("true", 9), Want<std::int64_t>{9, "int"}, "true");
}

// Text with an exponent converts ("1.5e3" gives 1500), and "-inf" and "Infinity" give infinities.
// "1e400" overflows, and hex text, empty text and "+-1" all fail with "float".
TEST_F(PluginConfigTest, GetFloatConverts) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<const char*, Want<double>> cases[] = {
      {"three", {3, ""}},          {"quarter", {0.25, ""}},       {"float_text", {1500, ""}},
      {"decimal", {-42, ""}},      {"plus", {5, ""}},             {"neg_inf", {-inf, ""}},
      {"Infinity", {inf, ""}},     {"missing", {0, ""}},          {"true", {0, "float"}},
      {"float_overflow", {0, "float"}}, {"float_hex", {0, "float"}}, {"float_blank", {0, "float"}},
      {"signs", {0, "float"}},     {"list", {0, "float"}},
  };
  for (const auto& [key, want] : cases) {
    SCOPED_TRACE(key);
    ExpectConverted(store->GetFloat(key), want, key);
  }
  // NaN is checked apart from the table because it never compares equal, even to itself.
  Converted<double> nan = store->GetFloat("nan");
  EXPECT_TRUE(std::isnan(nan.value));
  EXPECT_TRUE(nan.ok());
  ExpectConverted(store->GetFloatWithDefault("text", 0.5), Want<double>{0.5, "float"}, "text");
}

// Each element goes through the scalar rule, and one failing element fails the whole call with an
// empty result. A string list turns null into "", but [1, null] fails as "[]int". In int_texts,
// "0x10" gives 16 and 2.5 gives 2. A value that is not an array fails with the list's own type
// name.
TEST_F(PluginConfigTest, ListsAndMapsConvertEveryElement) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  using Strings = std::vector<std::string>;
  using Ints = std::vector<std::int64_t>;
  using Floats = std::vector<double>;
  ExpectConverted(store->GetStringSlice("strings"), Want<Strings>{{"a", "1", "", "true", "0.5"}, ""}, "strings");
  ExpectConverted(store->GetStringSlice("missing"), Want<Strings>{{}, ""}, "missing");
  ExpectConverted(store->GetStringSlice("text"), Want<Strings>{{}, "[]string"}, "text");
  ExpectConverted(store->GetStringSlice("nested_map"), Want<Strings>{{}, "[]string"}, "nested_map");
  ExpectConverted(store->GetIntSlice("int_texts"), Want<Ints>{{16, 2, -3}, ""}, "int_texts");
  ExpectConverted(store->GetIntSlice("ints"), Want<Ints>{{}, "[]int"}, "ints");
  ExpectConverted(store->GetFloatSlice("floats"), Want<Floats>{{1, 2.5}, ""}, "floats");
  ExpectConverted(store->GetFloatSlice("strings"), Want<Floats>{{}, "[]float"}, "strings");

  using Map = std::map<std::string, json>;
  using TextMap = std::map<std::string, std::string>;
  // GetStringMap keeps member values as stored JSON, null included. GetStringMapString converts
  // each one, so 1 gives "1" and null gives "", while the array in nested_map fails as
  // "map[string]string".
  ExpectConverted(store->GetStringMap("string_map"), Want<Map>{{{"a", 1}, {"b", nullptr}, {"c", "x"}}, ""},
                  "string_map");
  ExpectConverted(store->GetStringMap("missing"), Want<Map>{{}, ""}, "missing");
  ExpectConverted(store->GetStringMap("list"), Want<Map>{{}, "map[string]any"}, "list");
  ExpectConverted(store->GetStringMapString("string_map"), Want<TextMap>{{{"a", "1"}, {"b", ""}, {"c", "x"}}, ""},
                  "string_map");
  ExpectConverted(store->GetStringMapString("nested_map"), Want<TextMap>{{}, "map[string]string"}, "nested_map");
}

// The text names the expected type and the stored value's JSON type in the store's own terms
// ("bool", "number"), never the value. The value itself is kept in the detail, as the last check
// shows.
TEST_F(PluginConfigTest, InvalidTypeErrorText) {
  WriteFile(FilePath(), kStoredValues);
  auto store = Open();
  struct Case {
    std::optional<Error> error;
    std::string want;
  };
  const Case cases[] = {
      {store->GetInt("true").error, "plugin config: invalid type of value for key 'true', expected type int, but got bool"},
      {store->GetBool("three").error, "plugin config: invalid type of value for key 'three', expected type bool, but got number"},
      {store->GetString("list").error, "plugin config: invalid type of value for key 'list', expected type string, but got array"},
      {store->GetFloat("object").error, "plugin config: invalid type of value for key 'object', expected type float, but got object"},
      {store->GetIntSlice("ints").error, "plugin config: invalid type of value for key 'ints', expected type []int, but got array"},
      {store->GetStringMap("text").error, "plugin config: invalid type of value for key 'text', expected type map[string]any, but got string"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.error.has_value());
    EXPECT_EQ(c.error->Text(), c.want);
  }
  EXPECT_EQ(*store->GetInt("true").error->As<PluginConfigInvalidTypeError>()->Value, json(true));
}

// The installed translator prefixes each message id with "[kit] ", which shows that the
// save-failure prefix passes through translation. The persistor's write step always fails, so Set
// reports "write PATH: disk full". The new value stays readable in memory while the file keeps its
// old bytes.
TEST_F(PluginConfigTest, FailedSaveKeepsTheValueAndSaysSoTranslated) {
  i18n::ScopedTranslations restore;
  i18n::SetKitT([](std::string_view id, const i18n::TemplateData&) { return "[kit] " + std::string(id); });
  WriteFile(FilePath(), R"({"kept": 1})");
  auto store = NewPluginConfig(std::make_unique<DiskPersistor>(
      FilePath(), [](int, std::string_view) -> Status { return Errorf("disk full"); }));
  Status status = store->Set("k", "v");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().Text(), "[kit] Unable to save plugin config: write " + FilePath() + ": disk full");
  EXPECT_EQ(store->GetString("k").value, "v");
  EXPECT_EQ(ReadFile(FilePath()), R"({"kept": 1})");
}

// Three ways the first load fails: a directory where the file should be, JSON cut off inside a
// string, and a top-level array. Each raises ConfigFault instead of returning a status.
TEST_F(PluginConfigTest, FailedFirstLoadRaisesTheFaultAndNeverOverwrites) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: a directory stands where the file should be
    std::string want;
  };
  // The truncated text is 13 characters long, so end of input falls at column 14. The message
  // names that position and the kind of fault but none of the string's content.
  const Case cases[] = {
      {"unreadable", std::nullopt, "read " + FilePath() + ": is a directory"},
      {"malformed", "{\"a\": \"s3cr3t",
       "cannot load " + FilePath() +
           ": invalid JSON: parse error at line 1, column 14: syntax error while parsing value - invalid string: "
           "missing closing quote"},
      {"not an object", "[1]", "cannot load " + FilePath() + ": cannot decode as object: got array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the tree first lets each case start without the previous case's file or directory.
    fs::remove_all(tmp_.Path("plugins"));
    if (c.content) {
      WriteFile(FilePath(), *c.content);
    } else {
      // A directory at the file's own path makes the read itself fail.
      fs::create_directories(FilePath());
    }
    auto store = Open();
    try {
      store->Get("a");
      ADD_FAILURE() << "no fault raised";
    } catch (const ConfigFault& fault) {
      EXPECT_EQ(std::string(fault.what()), c.want);
    }
    // A later Set raises again rather than working on an empty store, which is why the file can
    // then be compared with its original bytes.
    EXPECT_THROW((void)store->Set("a", 1), ConfigFault);
    if (c.content) {
      EXPECT_EQ(ReadFile(FilePath()), *c.content);
    }
  }
}

}  // namespace
}  // namespace kit::config
