// Tests of the field-table codec with a small dialect: what the generic part decides (which member
// names which field, what is left out, what null does to optionals and lists), apart from any
// format's texts.
#include "kit/base/field_codec.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kit::codec_test {
namespace {

// One dialect in two flavours: Emptying (kNullEmpties true) lets null clear an optional or a list,
// and Leaving keeps them. Only text and 64-bit integers are scalars here, so Item and Record are
// coded as records through their FieldsOf tables.
template <bool kEmpties>
struct Dialect {
  using Json = nlohmann::ordered_json;
  static constexpr bool kNullEmpties = kEmpties;
  static constexpr std::string_view kListType = "list";
  static std::string_view RecordType(std::string_view name) { return name; }
  // Builds "<record>.<key>: want <type>, got <JSON type name>"; for the top-level record `where`
  // is empty, which gives ".: want Record, got array".
  static Error Mismatch(const Json& value, const codec::Where& where, std::string_view type) {
    return Errorf(std::string(where.record) + "." + std::string(where.key) + ": want " + std::string(type) +
                  ", got " + value.type_name());
  }
  // Null leaves the text as it was in both dialects, since kNullEmpties applies only to optionals
  // and lists; this is why "name": null keeps "kept".
  static Status DecodeScalar(const Json& value, std::string& out, const codec::Where& where) {
    if (value.is_null()) return {};
    if (!value.is_string()) return Mismatch(value, where, "text");
    out = value.get<std::string>();
    return {};
  }
  static Status DecodeScalar(const Json& value, std::int64_t& out, const codec::Where& where) {
    if (value.is_null()) return {};
    if (!value.is_number_integer()) return Mismatch(value, where, "integer");
    out = value.get<std::int64_t>();
    return {};
  }
};
using Emptying = Dialect<true>;
using Leaving = Dialect<false>;

struct Item {
  std::string Name;
  bool operator==(const Item&) const = default;
};

// A list that remembers whether the document had it.
class PresenceList : public std::vector<Item> {
 public:
  // True after SetPresent(true) or whenever the list has items, so a list filled in code counts as
  // present without SetPresent.
  bool Present() const { return present_ || !empty(); }
  void SetPresent(bool present) { present_ = present; }

 private:
  bool present_ = false;
};

struct Record {
  std::string Name;
  std::int64_t Count = 0;
  std::optional<Item> Inner;
  std::optional<std::vector<Item>> Items;
  PresenceList Listed;
};

// Found by argument-dependent lookup from codec::TableOf; the static table is built on the first
// call and returned by reference.
const auto& FieldsOf(const Item*) {
  static const auto table = codec::MakeTable("Item", std::make_tuple(codec::Field("name", &Item::Name)));
  return table;
}

const auto& FieldsOf(const Record*) {
  using codec::Emit;
  using codec::Field;
  // Name and Inner are left out when empty; Items and Listed are always written, as null when
  // absent or not present.
  static const auto table = codec::MakeTable("Record", std::make_tuple(
      Field("name", &Record::Name, Emit::kOmitEmpty),
      Field("count", &Record::Count),
      Field("inner", &Record::Inner, Emit::kOmitEmpty),
      Field("items", &Record::Items),
      Field("listed", &Record::Listed)));
  return table;
}

using Json = nlohmann::ordered_json;

// Decodes over a copy of record, so a test can start from filled members and see only what the
// document changes; on failure the check reports it and the partly decoded record is still
// returned.
template <typename D>
Record Decoded(const char* text, Record record = {}) {
  Status status = codec::DecodeRecord<D>(Json::parse(text), record);
  EXPECT_TRUE(status.ok()) << text << ": " << status.error().Text();
  return record;
}

// Members are decoded in document order. "NAME" matches only by folding, so the exact "name" after
// it overwrites it, and a later folded member overwrites an exact one. "unknown" names no field
// and is skipped.
TEST(FieldCodecTest, AMemberNamesTheExactFieldFirstAndLaterMembersWin) {
  EXPECT_EQ(Decoded<Emptying>(R"({"NAME": "folded", "name": "exact"})").Name, "exact");
  EXPECT_EQ(Decoded<Emptying>(R"({"name": "exact", "NAME": "folded"})").Name, "folded");
  EXPECT_EQ(Decoded<Emptying>(R"({"Count": 3, "unknown": true})").Count, 3);
}

TEST(FieldCodecTest, NullEmptiesOptionalsAndListsOnlyInADialectThatSaysSo) {
  Record full;
  full.Name = "kept";
  full.Inner = Item{"a"};
  full.Items = std::vector<Item>{{"b"}};
  full.Listed.push_back({"c"});
  const char* nulls = R"({"name": null, "inner": null, "items": null, "listed": null})";

  // With Emptying, null resets Inner and Items and clears Listed with SetPresent(false), so
  // Present() is false.
  const Record emptied = Decoded<Emptying>(nulls, full);
  EXPECT_EQ(emptied.Name, "kept");
  EXPECT_FALSE(emptied.Inner.has_value());
  EXPECT_FALSE(emptied.Items.has_value());
  EXPECT_FALSE(emptied.Listed.Present());

  // With Leaving, each null returns before touching the member, so all three stay equal to full's.
  const Record left = Decoded<Leaving>(nulls, full);
  EXPECT_EQ(left.Inner, full.Inner);
  EXPECT_EQ(left.Items, full.Items);
  EXPECT_EQ(static_cast<const std::vector<Item>&>(left.Listed), static_cast<const std::vector<Item>&>(full.Listed));
}

TEST(FieldCodecTest, EncodesInTableOrderLeavingOutEmptyMembersMarkedSo) {
  Record record;
  // Count is written as 0 because it has no kOmitEmpty; Items is null as an absent optional and
  // Listed is null because Present() is false.
  EXPECT_EQ(codec::EncodeRecord<Emptying>(record).dump(), R"({"count":0,"items":null,"listed":null})");
  record.Name = "n";
  record.Inner = Item{};
  record.Items = std::vector<Item>{};
  // The empty Item in inner is still written: kOmitEmpty skips only an absent optional, and the
  // nested name field has no kOmitEmpty.
  record.Listed.SetPresent(true);
  EXPECT_EQ(codec::EncodeRecord<Emptying>(record).dump(),
            R"({"name":"n","count":0,"inner":{"name":""},"items":[],"listed":[]})");
  // Decoding an empty array calls SetPresent(true), so the list is present with no items.
  EXPECT_TRUE(Decoded<Emptying>(R"({"listed": []})").Listed.Present());
}

TEST(FieldCodecTest, AValueOfTheWrongTypeIsAnErrorNamingItsMember) {
  struct Case {
    const char* json;
    std::string error;
  };
  const Case cases[] = {
      {R"({"count": "3"})", "Record.count: want integer, got string"},
      {R"({"inner": {"name": 5}})", "Item.name: want text, got number"},
      {R"({"inner": []})", "Record.inner: want Item, got array"},
      {R"({"items": {}})", "Record.items: want list, got object"},
      {R"([1])", ".: want Record, got array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Record record;
    Status status = codec::DecodeRecord<Emptying>(Json::parse(c.json), record);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().Text(), c.error);
    EXPECT_FALSE(record.Inner.has_value());  // an optional whose value fails to decode stays absent
  }
}

}  // namespace
}  // namespace kit::codec_test
