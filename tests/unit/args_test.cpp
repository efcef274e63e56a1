// Argument reading: the exact texts the page is rejected with.
#include <gtest/gtest.h>

#include <string>

#include "commands/args.h"

namespace tolvaris {
namespace {

using nlohmann::json;

template <class T>
std::string failure(const json& body, const char* key = "k") {
  auto r = read_arg<T>("cmd", key, ArgBody{body});
  EXPECT_FALSE(r.ok());
  return r.ok() ? std::string("(no failure)") : r.error();
}

std::string wrap(const std::string& reason, const char* key = "k") {
  return std::string("invalid args `") + key + "` for command `cmd`: " + reason;
}

TEST(ReadArg, MissingKeyBytesPayloadAndNonObjectBody) {
  EXPECT_EQ(failure<std::string>(json::object()), wrap("command cmd missing required key k"));
  EXPECT_EQ(failure<std::string>(json::array()), wrap("command cmd missing required key k"));
  // Keys are matched exactly, case included.
  EXPECT_EQ(failure<std::vector<std::string>>(json{{"duplicate_paths", json::array()}},
                                              "duplicatePaths"),
            wrap("command cmd missing required key duplicatePaths", "duplicatePaths"));

  auto bytes = read_arg<bool>("cmd", "k", ArgBody{});
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error(),
            wrap("command cmd expected a value for key k but the IPC call used a bytes payload"));
  auto opt_bytes = read_arg<std::optional<std::uint32_t>>("cmd", "k", ArgBody{});
  ASSERT_FALSE(opt_bytes.ok());
  EXPECT_EQ(opt_bytes.error(), bytes.error());

  EXPECT_EQ(failure<std::string>(json::object(), ""),
            wrap("command cmd has an argument with no name with a non-optional value", ""));
}

TEST(ReadArg, WrongTypesNameWhatWasGivenAndWanted) {
  struct Case {
    json value;
    std::string reason;
  };
  const Case text_cases[] = {
      {nullptr, "invalid type: null, expected a string"},
      {true, "invalid type: boolean `true`, expected a string"},
      {5, "invalid type: integer `5`, expected a string"},
      {-3, "invalid type: integer `-3`, expected a string"},
      {2.5, "invalid type: floating point `2.5`, expected a string"},
      {json::array(), "invalid type: sequence, expected a string"},
      {json::object(), "invalid type: map, expected a string"},
  };
  for (const auto& c : text_cases) {
    EXPECT_EQ(failure<std::string>(json{{"k", c.value}}), wrap(c.reason)) << c.value.dump();
  }
  EXPECT_EQ(failure<bool>(json{{"k", "true"}}),
            wrap("invalid type: string \"true\", expected a boolean"));
  EXPECT_EQ(failure<bool>(json{{"k", 1}}), wrap("invalid type: integer `1`, expected a boolean"));
  EXPECT_EQ(failure<std::vector<std::string>>(json{{"k", "/a"}}),
            wrap("invalid type: string \"/a\", expected a sequence"));
  EXPECT_EQ(failure<std::vector<std::string>>(json{{"k", json::array({"a", 1})}}),
            wrap("invalid type: integer `1`, expected a string"));
  EXPECT_EQ(failure<std::vector<std::uint32_t>>(json{{"k", json::array({1, "2"})}}),
            wrap("invalid type: string \"2\", expected u32"));
}

TEST(ReadArg, StringsInMessagesAreQuotedAndEscaped) {
  EXPECT_EQ(failure<bool>(json{{"k", "say \"hi\"\\ \t\n\x01 é"}}),
            wrap("invalid type: string \"say \\\"hi\\\"\\\\ \\t\\n\\u{1} é\", expected a boolean"));
}

TEST(ReadArg, NumbersOutOfRangeAreInvalidValuesAndFractionsInvalidTypes) {
  struct Case {
    const char* json_text;
    std::string reason;
  };
  const Case u64_cases[] = {
      {"-1", "invalid value: integer `-1`, expected u64"},
      {"2.5", "invalid type: floating point `2.5`, expected u64"},
      {"1e3", "invalid type: floating point `1000.0`, expected u64"},
      {"18446744073709551616",
       "invalid type: floating point `18446744073709551616.0`, expected u64"},
      {"\"7\"", "invalid type: string \"7\", expected u64"},
  };
  for (const auto& c : u64_cases) {
    json body = json::parse(std::string("{\"k\":") + c.json_text + "}");
    EXPECT_EQ(failure<std::uint64_t>(body), wrap(c.reason)) << c.json_text;
  }
  const Case u32_cases[] = {
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"0.5", "invalid type: floating point `0.5`, expected u32"},
      {"\"200\"", "invalid type: string \"200\", expected u32"},
      {"false", "invalid type: boolean `false`, expected u32"},
  };
  for (const auto& c : u32_cases) {
    json body = json::parse(std::string("{\"k\":") + c.json_text + "}");
    EXPECT_EQ(failure<std::optional<std::uint32_t>>(body), wrap(c.reason)) << c.json_text;
  }
}

TEST(ReadArg, AcceptedValues) {
  json body = json::parse(R"({"t":"","f":false,"big":18446744073709551615,"u32":4294967295,
      "zero":0,"texts":[],"ids":[1,4294967295],"null":null})");
  auto get = [&](auto tag, const char* key) {
    auto r = read_arg<decltype(tag)>("cmd", key, ArgBody{body});
    EXPECT_TRUE(r.ok()) << key << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : decltype(tag){};
  };
  EXPECT_EQ(get(std::string{}, "t"), "");
  EXPECT_EQ(get(bool{true}, "f"), false);
  EXPECT_EQ(get(std::uint64_t{}, "big"), 18446744073709551615ull);
  EXPECT_EQ(get(std::optional<std::uint32_t>{}, "u32"), 4294967295u);
  EXPECT_EQ(get(std::optional<std::uint32_t>{}, "zero"), 0u);
  EXPECT_EQ(get(std::optional<std::uint32_t>{7}, "null"), std::nullopt);
  EXPECT_EQ(get(std::optional<std::uint32_t>{7}, "absent"), std::nullopt);
  EXPECT_TRUE(get(std::vector<std::string>{"x"}, "texts").empty());
  EXPECT_EQ(get(std::vector<std::uint32_t>{}, "ids"), (std::vector<std::uint32_t>{1, 4294967295u}));
  // Values built in code (signed non-negative integers) read like parsed ones.
  auto r = read_arg<std::uint64_t>("cmd", "k", ArgBody{json{{"k", 5}}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), 5u);
}

}  // namespace
}  // namespace tolvaris
