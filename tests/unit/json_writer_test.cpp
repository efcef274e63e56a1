// Exact texts of the JSON writer: the forms the page and the history files rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/json.h"
#include "cleanup/junk_catalogue.h"
#include "files/scan_result.h"
#include "lib/file_item.h"
#include "lib/scan_state.h"
#include "security/adware_audit.h"
#include "system/folder_sizes.h"

using namespace tolvaris;

TEST(JsonWriter, FloatsUseTheShortestFormThatReadsBack) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {100.0f, "100.0"},
      {12.3f, "12.3"},
      {12.5f, "12.5"},
      {0.000001f, "0.000001"},
      {1e13f, "1e+13"},
      {2.5e-7f, "2.5e-7"},
      {-1.5f, "-1.5"},
      {123456789012.0f, "123456790000.0"},
      {0.1f, "0.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_text(c.value), c.text) << c.text;
}

TEST(JsonWriter, IntegersAndPairs) {
  EXPECT_EQ(to_json_text(std::int64_t{-3}), "-3");
  EXPECT_EQ(to_json_text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(to_json_text(std::pair<std::uint64_t, std::uint64_t>{3, 4096}), "[3,4096]");
  EXPECT_EQ(to_json_text(Nothing{}), "null");
  EXPECT_EQ(to_json_text(true), "true");
}

TEST(JsonWriter, TextsEscapeOnlyQuotesBackslashesAndControls) {
  EXPECT_EQ(to_json_text(std::string("a\"b\\c\td\ne\x01")), R"("a\"b\\c\td\ne\u0001")");
  EXPECT_EQ(to_json_text(std::string("\b\f\r\x1f\x7f")), "\"\\b\\f\\r\\u001f\x7f\"");
  EXPECT_EQ(to_json_text(std::string("é—/")), "\"é—/\"");
  // Invalid UTF-8 is replaced, one U+FFFD per bad sequence.
  EXPECT_EQ(to_json_text(std::string("a\xff"
                                     "b\xe2\x82")),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
}

TEST(JsonWriter, RecordsKeepFieldOrderAndEveryKey) {
  EXPECT_EQ(to_json_text(FileItem{"/h/a.txt", "a.txt", Bytes{5}}),
            R"({"path":"/h/a.txt","name":"a.txt","size":5})");
  EXPECT_EQ(to_json_text(ScanProgress{1, 2, Milliseconds{3}}),
            R"({"done":1,"total":2,"elapsed_ms":3})");
  EXPECT_EQ(to_json_text(FolderView{"/", std::nullopt, Bytes{0}, {}}),
            R"({"current":"/","parent":null,"total":0,"entries":[]})");
  ThreatItem t{"x", "l", "p", Bytes{1}, std::nullopt};
  EXPECT_EQ(to_json_text(t), R"({"name":"x","location":"l","path":"p","size":1,"signed":null})");
  t.signed_ = false;
  EXPECT_EQ(to_json_text(t), R"({"name":"x","location":"l","path":"p","size":1,"signed":false})");
}

TEST(JsonWriter, NestedRecordsAreOneCompactText) {
  ScanResult r{"/root",
               Bytes{10},
               1,
               1,
               {{"txt", Bytes{10}, 1}},
               {{"k", "L", Bytes{10}, 1, {{"/root/a", "a", Bytes{10}}}}}};
  EXPECT_EQ(to_json_text(r), R"({"root":"/root","total_size":10,"file_count":1,"dir_count":1,)"
                             R"("by_type":[{"ext":"txt","size":10,"count":1}],)"
                             R"("categories":[{"key":"k","label":"L","size":10,"count":1,)"
                             R"("files":[{"path":"/root/a","name":"a","size":10}]}]})");
}

TEST(JsonWriter, JunkCategoryNeverWritesItemSizes) {
  JunkCategory c{"temp", "Temp", "d", Bytes{3}, 1, true, {"/t/x"}, {Bytes{3}}};
  EXPECT_EQ(
      to_json_text(std::vector<JunkCategory>{c}),
      R"([{"key":"temp","label":"Temp","description":"d","size":3,"count":1,"safe":true,"paths":["/t/x"]}])");
}
