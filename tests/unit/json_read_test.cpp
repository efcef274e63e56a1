// The one-pass JSON reader gives the answers nlohmann's callback parse gave the page's messages
// and the histories: the same values, the same nesting verdict, the same repeated-field refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/json_read.h"

using namespace tolvaris;
using nlohmann::json;

namespace {

constexpr int LIMIT = 64;
const JsonReadRules MESSAGE_RULES{.max_depth = LIMIT, .once_depth = 0, .once_keys = {}};
JsonReadRules history_rules(std::span<const std::string_view> fields) {
  return {.max_depth = 0, .once_depth = 1, .once_keys = fields};
}

// The page's reading as it was: a callback parse that drops every container 64 levels down.
struct CallbackRead {
  json value;
  bool too_deep = false;
};
CallbackRead callback_message(const std::string& text) {
  CallbackRead out;
  auto keep = [&out](int depth, json::parse_event_t event, json&) {
    bool starts =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    if (starts && depth >= LIMIT) {
      out.too_deep = true;
      return false;
    }
    return true;
  };
  out.value = json::parse(text.begin(), text.end(), keep, /*allow_exceptions=*/false);
  return out;
}

// The histories' reading as it was: a callback that refuses a field given twice in an object
// one level down.
std::optional<json> callback_history(const std::string& text,
                                     const std::vector<std::string_view>& fields) {
  struct Frame {
    bool object;
    std::set<std::string> keys;
  };
  std::vector<Frame> stack;
  bool repeated = false;
  json::parser_callback_t cb = [&](int, json::parse_event_t ev, json& parsed) {
    switch (ev) {
      case json::parse_event_t::object_start: stack.push_back({true, {}}); break;
      case json::parse_event_t::array_start: stack.push_back({false, {}}); break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case json::parse_event_t::key:
        if (stack.size() == 2 && stack.back().object) {
          auto key = parsed.get<std::string>();
          bool field = std::find(fields.begin(), fields.end(), key) != fields.end();
          if (field && !stack.back().keys.insert(key).second) repeated = true;
        }
        break;
      case json::parse_event_t::value: break;
    }
    return true;
  };
  try {
    json j = json::parse(text, cb);
    if (repeated) return std::nullopt;
    return j;
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

std::string nested(int levels, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

// Texts of both kinds, read both ways.
std::vector<std::string> samples() {
  return {
      // messages as the page interface writes them
      R"({"token":"t","kind":"invoke","command":"scan_cleanup","raw":false,"args":{}})",
      R"({"token":"t","kind":"invoke","command":"delete_paths","raw":false,"args":{"paths":["C:\\a","\u00e9\ud83d\ude00"]}})",
      R"({"token":"t","kind":"window","op":"minimize"})",
      R"({"token":"t","kind":"invoke","command":"x","args":{"n":-5,"u":18446744073709551615,"f":1.5e300,"b":true,"z":null}})",
      // nesting at, just over and far over the limit, in arrays, objects and both
      R"({"token":"t","args":)" + nested(LIMIT - 1, "[", "1", "]") + "}",
      R"({"token":"t","args":)" + nested(LIMIT, "[", "1", "]") + "}",
      R"({"token":"t","command":"c","args":)" + nested(LIMIT - 1, R"({"a":)", "1", "}") + "}",
      R"({"token":"t","command":"c","args":)" + nested(LIMIT, R"({"a":)", "1", "}") + "}",
      R"({"token":"t","command":"c","args":)" + nested(100'000, R"({"a":[)", "1", "]}") +
          R"(,"kind":"invoke"})",
      R"({"token":"t","args":[)" + nested(LIMIT, "[", "", "]") + R"(,{"a":1},)" +
          nested(LIMIT, R"({"b":)", "2", "}") + R"(],"command":"c"})",
      nested(100'000, "[", "", "]"),
      // repeated keys: the later value holds
      R"({"token":"a","token":"b","args":{"x":1,"x":{"y":2}}})",
      // not JSON
      nested(100'000, "[", "", "") + "}",
      R"({"token":"t"} x)",
      R"({"token":"t",})",
      "{\"token\":\"\xFF\"}",
      "{\"token\":\"t\"} // note",
      "\xEF\xBB\xBF{\"token\":\"t\"}",
      "",
      "   ",
      "[1e999]",
      // histories
      R"([{"ts":900,"bytes":512},{"bytes":1,"ts":2,"note":{"x":[1,{"ts":2,"ts":3}]}}])",
      R"([[900,100],{"ts":1,"bytes":2,"note":1,"note":[2]}])",
      R"([{"ts":1,"bytes":2,"ts":3}])",
      R"([{"ts":1,"bytes":2},{"ts":1,"bytes":2,"bytes":2}])",
      R"([[{"ts":1,"ts":2}]])",
      R"({"ts":1,"ts":2})",
      R"({"a":{"ts":1,"ts":2}})",
      R"([{"ts":1,"bytes":2,"ts":3}] x)",
      R"( [ {"original":"C:\\a","trashed":"t","name":"a","size":1,"ts":2} ] )",
  };
}

TEST(JsonRead, MessagesReadAsTheCallbackParseReadThem) {
  for (const std::string& text : samples()) {
    SCOPED_TRACE(text.substr(0, 120));
    CallbackRead was = callback_message(text);
    JsonRead now = read_json(text, MESSAGE_RULES);
    EXPECT_EQ(now.too_deep, was.too_deep);
    ASSERT_EQ(now.value.is_discarded(), was.value.is_discarded());
    if (!now.too_deep) {
      EXPECT_EQ(now.value.dump(), was.value.dump());
      EXPECT_EQ(now.value.dump(), json::parse(text, nullptr, false).dump());
    } else if (now.value.is_object()) {
      // What a refusal reads: the message's own plain members.
      for (const auto& [key, v] : was.value.items()) {
        if (!v.is_structured()) {
          EXPECT_EQ(now.value.at(key), v) << key;
        }
      }
      EXPECT_EQ(now.value.size(), was.value.size());
    }
  }
}

TEST(JsonRead, HistoriesReadAsTheCallbackParseReadThem) {
  const std::vector<std::string_view> fields = {"ts", "bytes"};
  for (const std::string& text : samples()) {
    SCOPED_TRACE(text.substr(0, 120));
    std::optional<json> was = callback_history(text, fields);
    JsonRead now = read_json(text, history_rules(fields));
    ASSERT_EQ(!now.value.is_discarded(), was.has_value());
    // Writing a value out recurses once per level: the deep ones are compared by verdict only.
    if (was && text.size() < 10'000) {
      EXPECT_EQ(now.value.dump(), was->dump());
    }
  }
}

TEST(JsonRead, ARepeatedFieldEndsTheReadingWhereItStands) {
  const std::vector<std::string_view> fields = {"ts", "bytes"};
  // Stopped at the repeat: what follows is never read, not even checked.
  JsonRead r = read_json(R"([{"ts":1,"ts":2}, this is not JSON)", history_rules(fields));
  EXPECT_TRUE(r.repeated);
  EXPECT_TRUE(r.value.is_discarded());
  // Each element object has its own fields; a key that is no field may repeat.
  r = read_json(R"([{"ts":1,"x":1,"x":2},{"ts":2}])", history_rules(fields));
  EXPECT_FALSE(r.repeated);
  EXPECT_EQ(r.value.dump(), R"([{"ts":1,"x":2},{"ts":2}])");
}

}  // namespace
