// Messages from the page: the nesting limit, and a message far too deep answered with its text
// through the dispatcher instead of exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "commands/page_message.h"
#include "support/call.h"

using namespace tolvaris;
using nlohmann::json;

namespace {

// {"token":"t","command":"delete_paths","args":{"paths":[[...]]}} with `levels` levels in all.
std::string message_of_depth(int levels) {
  int arrays = levels - 2;  // the message and its args object
  return R"({"token":"t","command":"delete_paths","args":{"paths":)" + std::string(arrays, '[') +
         std::string(arrays, ']') + "}}";
}

TEST(PageMessage, NestingUpToTheLimitIsKeptWhole) {
  for (int levels : {1, 3, 4, MAX_MESSAGE_DEPTH}) {
    SCOPED_TRACE(levels);
    std::string text = levels == 1 ? std::string(R"({"token":"t"})") : message_of_depth(levels);
    PageMessage m = parse_page_message(text);
    EXPECT_FALSE(m.too_deep);
    ASSERT_TRUE(m.value.is_object());
    EXPECT_EQ(m.value.dump(), json::parse(text).dump());
  }
  EXPECT_FALSE(parse_page_message(R"(["a",{"b":[1,2,{"c":null}]}])").too_deep);
}

TEST(PageMessage, DeeperMessagesKeepTheirShallowMembersOnly) {
  for (int levels : {MAX_MESSAGE_DEPTH + 1, 100'000}) {
    SCOPED_TRACE(levels);
    PageMessage m = parse_page_message(message_of_depth(levels));
    EXPECT_TRUE(m.too_deep);
    ASSERT_TRUE(m.value.is_object());
    EXPECT_EQ(m.value["token"], "t");
    EXPECT_EQ(m.value["command"], "delete_paths");
  }
  // Deep inside an object member as well as inside an array.
  std::string deep_object;
  for (int i = 0; i < 100'000; ++i) deep_object += R"({"a":)";
  deep_object += "1" + std::string(100'000, '}');
  EXPECT_TRUE(parse_page_message(R"({"token":"t","args":)" + deep_object + "}").too_deep);
  // Text that is not JSON stays what it was: discarded, not too deep.
  PageMessage broken = parse_page_message(std::string(100'000, '[') + "}");
  EXPECT_FALSE(broken.value.is_object());
}

TEST(PageMessage, TheShellLooksForTheTokenFirst) {
  const std::string token = "0123abcd";
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  struct Case {
    std::string text;
    bool read;
  } cases[] = {
      {R"({"token":"0123abcd","kind":"invoke","command":"app_info","raw":false,"args":{}})", true},
      {R"({"token":"0123abcd"})", true},
      // The token, anywhere but first, is not looked for: the page interface writes it first.
      {R"({"kind":"invoke","command":"app_info","token":"0123abcd"})", false},
      {R"( {"token":"0123abcd"})", false},
      {R"({"token":"0123abc","kind":"invoke"})", false},
      {R"({"token":"0123abcde","kind":"invoke"})", false},
      {R"({"token":"","kind":"invoke"})", false},
      {R"({"kind":"invoke"})", false},
      // A later "token" member is the one the message's reader would see.
      {R"({"token":"0123abcd","token":"other"})", false},
      {R"({"token":"other","token":"0123abcd"})", false},
      // After the right token the rest must still be JSON.
      {R"({"token":"0123abcd",)", false},
      {R"({"token":"0123abcd"}{})", false},
      // Refused unread, whatever follows a wrong token.
      {R"({"token":"other","args":)" + deep + "}", false},
      {R"({"token":"other","args":)" + std::string(100'000, '{'), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    auto m = read_message_with_token(c.text, token);
    ASSERT_EQ(m.has_value(), c.read);
    if (m) {
      EXPECT_FALSE(m->too_deep);
    }
  }
  // A message too deep but with the right token is read, to be answered with its refusal.
  auto m =
      read_message_with_token(R"({"token":"0123abcd","kind":"invoke","args":)" + deep + "}", token);
  ASSERT_TRUE(m.has_value());
  EXPECT_TRUE(m->too_deep);
  EXPECT_EQ(m->value["kind"], "invoke");
}

// What the shell and the test bridge do with a message: refuse a too-deep one with its text,
// else hand the arguments, moved, to the dispatcher.
test::CallResult deliver(Dispatcher& dispatcher, const std::string& text) {
  PageMessage m = parse_page_message(text);
  if (m.too_deep) return {true, false, MESSAGE_TOO_DEEP};
  return test::call(dispatcher, m.value["command"].get<std::string>(), std::move(m.value["args"]));
}

TEST(PageMessage, AHundredThousandLevelArgumentIsAnsweredWithTheRefusal) {
  test::FakeApp app;
  Dispatcher dispatcher{app};
  auto deep = deliver(dispatcher, message_of_depth(100'000));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.payload, "Message refused: nested more than 64 levels deep.");
  // At the limit the command gets its arguments and answers for itself.
  auto at_limit = deliver(dispatcher, message_of_depth(MAX_MESSAGE_DEPTH));
  EXPECT_FALSE(at_limit.ok);
  EXPECT_EQ(at_limit.payload,
            "invalid args `paths` for command `delete_paths`: invalid type: sequence, expected a "
            "string");
}

}  // namespace
