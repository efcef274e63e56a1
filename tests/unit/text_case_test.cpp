// Unicode lower-casing and white-space splitting of the text helpers.
#include <gtest/gtest.h>

#include "lib/text.h"

using namespace tolvaris;

TEST(ToLowerUnicode, LowersEveryScriptAndKeepsBadBytes) {
  EXPECT_EQ(to_lower_unicode("Alpha2 BETA"), "alpha2 beta");
  EXPECT_EQ(to_lower_unicode("\xC3\x89LAN \xC3\x84rger"),
            "\xC3\xA9lan \xC3\xA4rger");  // Élan Ärger
  EXPECT_EQ(to_lower_unicode("\xD0\x9C\xD0\x98\xD0\xA0"), "\xD0\xBC\xD0\xB8\xD1\x80");  // МИР
  EXPECT_EQ(to_lower_unicode("\xC4\xB0"), "i\xCC\x87");                                 // İ
  EXPECT_EQ(to_lower_unicode("A\xFF"
                             "B"),
            "a\xFF"
            "b");
  EXPECT_EQ(to_lower_unicode(""), "");
}

TEST(SplitWhitespace, RunsOfUnicodeSpaceSeparateWords) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_whitespace("  12 \t 34\r\n"), (V{"12", "34"}));
  EXPECT_EQ(split_whitespace("a\xC2\xA0"
                             "b"),
            (V{"a", "b"}));  // no-break space
  EXPECT_EQ(split_whitespace("one"), (V{"one"}));
  EXPECT_TRUE(split_whitespace(" \n ").empty());
  EXPECT_TRUE(split_whitespace("").empty());
}
