// Shared text helpers: sizes for people, UTF-8 repair and cuts, parsing of program output.
#include <gtest/gtest.h>

#include <cstdio>

#include "lib/display_width.h"
#include "lib/text.h"
#include "support/fixture.h"
#include "support/user_locale.h"

using namespace tolvaris;

TEST(FormatSize, UsesUnitsOf1024WithOneDecimalTiesToEven) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1280, "1.2 KB"},
      {1792, "1.8 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {209715200, "200.0 MB"},
      {1ULL << 50, "1024.0 TB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(format_size(Bytes{bytes}), text) << bytes;
}

TEST(FormatSize, KeepsItsDecimalPointInTheUsersLocale) {
  test::GermanLocale german;
  REQUIRE_GERMAN_LOCALE(german);
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the locale is really in force
  EXPECT_EQ(format_size(Bytes{1610612736}), "1.5 GB");
  EXPECT_EQ(format_size(Bytes{1280}), "1.2 KB");
}

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  EXPECT_TRUE(is_valid_utf8("é—😀"));
  EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
  EXPECT_EQ(lossy_utf8("a\x80z"), "a\xEF\xBF\xBDz");
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98"), "\xEF\xBF\xBD");  // one truncated sequence, one mark
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

TEST(Utf8, CutsByCharactersNeverInsideOne) {
  EXPECT_EQ(cut_chars("héllo", 2), "hé");
  EXPECT_EQ(cut_chars("😀😀😀", 2), "😀😀");
  EXPECT_EQ(cut_chars("ab", 5), "ab");
}

TEST(Utf8, EncodesEachLengthAtItsBoundaries) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')},  {0x7F, "\x7F"},          {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},           {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x1F600, "😀"},          {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [c, bytes] : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    std::string out = "a";
    append_utf8(out, c);
    EXPECT_EQ(out, "a" + bytes);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(RandomHex, GivesFreshLowerCaseHexOfTheAskedLength) {
  const std::string a = random_hex(32), b = random_hex(32);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);  // 128 random bits each
  EXPECT_EQ(random_hex(0), "");
}

TEST(Base64, IsTheStandardAlphabetWithPaddingAndNoLineBreaks) {
  // RFC 4648, section 10.
  const std::pair<std::string_view, std::string_view> cases[] = {{"", ""},
                                                                 {"f", "Zg=="},
                                                                 {"fo", "Zm8="},
                                                                 {"foo", "Zm9v"},
                                                                 {"foob", "Zm9vYg=="},
                                                                 {"fooba", "Zm9vYmE="},
                                                                 {"foobar", "Zm9vYmFy"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << text;
  EXPECT_EQ(base64(std::string_view("\xff\xfe\0", 3)), "//4A");
  // Every byte value once, as the image bytes of a thumbnail arrive.
  std::vector<unsigned char> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i);
  const std::string b = base64(all);
  EXPECT_EQ(b.size(), 344u);
  EXPECT_EQ(b.substr(0, 8), "AAECAwQF");
  EXPECT_EQ(b.substr(b.size() - 8), "/P3+/w==");
  EXPECT_EQ(b.find('\n'), std::string::npos);
}

TEST(ProgramOutput, LinesFieldsAndNumbers) {
  auto lines = split_lines("a\r\nb\n\nc");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "c");
  EXPECT_EQ(trim("\u00a0 x y\t\r\n"), "x y");
  EXPECT_EQ(parse_u64_or0(" 42 "), 42u);
  EXPECT_EQ(parse_u64_or0("4x"), 0u);
  EXPECT_EQ(parse_u64_or0("-1"), 0u);
  EXPECT_EQ(parse_i64_or0("-7"), -7);
  EXPECT_DOUBLE_EQ(parse_f64_or0("12.5"), 12.5);
  EXPECT_DOUBLE_EQ(parse_f64_or0("n/a"), 0.0);
}

TEST(PowerShellQuoting, DoublesEverySingleQuoteCharacter) {
  EXPECT_EQ(ps_quote("it's"), "it''s");
  EXPECT_EQ(ps_quote("a\u2018b\u2019c\u201ad\u201be"),
            "a\u2018\u2018b\u2019\u2019c\u201a\u201ad\u201b\u201be");
  EXPECT_EQ(ps_quote("\u201c\"$x"), "\u201c\"$x");
}

TEST(PlistValue, ReadsTheValueAfterTheKey) {
  test::TempDir dir;
  std::string p = dir / "Info.plist";
  test::write_text(p,
                   "<plist><dict><key>IsEncrypted</key>\n\t\t<true/>"
                   "<key>Name</key><string>Ana &amp; Bo</string>"
                   "<key>Blob</key><data>AAA=</data><key>Later</key><string>x</string>"
                   "<key>When</key><date>2024-01-02T03:04:05Z</date></dict></plist>");
  EXPECT_EQ(plist_value(p, "IsEncrypted"), "true");
  EXPECT_EQ(plist_value(p, "Name"), "Ana &amp; Bo");
  EXPECT_EQ(plist_value(p, "Blob"), "");
  EXPECT_EQ(plist_value(p, "When"), "2024-01-02T03:04:05Z");
  EXPECT_EQ(plist_value(p, "Missing"), "");
  EXPECT_EQ(plist_value(dir.path(), "Name"), "");
  std::string bin = dir / "bin.plist";
  test::write_text(bin, std::string("bplist00\xff\xfe<key>Name</key><string>x</string>", 41));
  EXPECT_EQ(plist_value(bin, "Name"), "");
}

TEST(DisplayWidth, WideFullwidthCombiningAndTheRest) {
  const std::pair<char32_t, unsigned> cases[] = {
      {U'a', 1},      {U'\u00E9', 1},     {U'\u2026', 1},  // é, the ellipsis (ambiguous: narrow)
      {U'\u5FAE', 2}, {U'\uAC00', 2},     {U'\uFF21', 2},  // 微, 가, fullwidth A
      {U'\u30FC', 2}, {U'\U0001F600', 2},                  // ー, 😀
      {U'\u0301', 0}, {U'\u200D', 0},     {U'\uFE0F', 0},  // combining acute, ZWJ, VS16
      {U'\u3099', 0},                                      // combining kana voiced mark
      {U'\u4DB6', 2}, {U'\U0002A6E0', 2},                  // CJK code points, assigned or not
  };
  for (auto [c, width] : cases)
    EXPECT_EQ(char_width(c), width) << std::hex << static_cast<unsigned>(c);
}
