// Saving the page's security report: its place, its name and its bytes.
#include <gtest/gtest.h>

#include <chrono>

#include "security/security_report.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// The seconds in "<folder>/Tolvaris-Security-Report-<seconds>.html", or none.
std::optional<std::uint64_t> seconds_in(const std::string& path, const std::string& folder) {
  const std::string prefix = test::sys_path(folder + "/Tolvaris-Security-Report-");
  if (path.rfind(prefix, 0) != 0 || path.size() < prefix.size() + 6) return std::nullopt;
  std::string digits = path.substr(prefix.size(), path.size() - prefix.size() - 5);
  if (path.substr(path.size() - 5) != ".html" || digits.empty() || digits[0] == '0')
    return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoull(digits);
}

}  // namespace

TEST(SecurityReport, LandsOnTheDesktopWithTheSecondsInItsName) {
  test::FixtureHome home;
  test::fs::create_directories(home.home + "/Desktop");
  const std::string html = "<!doctype html><p>caf\xC3\xA9 \xE2\x80\x94 ok</p>\r\n";
  std::uint64_t before = now_seconds();
  auto r = save_security_report(html);
  std::uint64_t after = now_seconds();
  ASSERT_TRUE(r.ok()) << r.error();
  auto secs = seconds_in(r.value(), home.home + "/Desktop");
  ASSERT_TRUE(secs.has_value()) << r.value();
  EXPECT_GE(*secs, before);
  EXPECT_LE(*secs, after);
  EXPECT_EQ(test::read_text(r.value()), html);
}

TEST(SecurityReport, WithoutADesktopFolderLandsInTheHome) {
  test::FixtureHome home;
  test::write_text(home.home + "/Desktop", "a file, not a folder");
  auto r = save_security_report("");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(seconds_in(r.value(), home.home).has_value()) << r.value();
  EXPECT_TRUE(test::fs::exists(r.value()));
  EXPECT_EQ(test::fs::file_size(r.value()), 0u);
  EXPECT_EQ(security_report_path(test::sys_path("/h"), UnixSeconds{1700000000}),
            test::sys_path("/h/Tolvaris-Security-Report-1700000000.html"));
}

TEST(SecurityReport, Failures) {
  test::FixtureHome home;
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  auto none = save_security_report("x");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "environment variable not found");

#ifdef _WIN32
  test::set_env_units("HOME", u"/home/caf\xD800");  // a Windows value that is not text
#else
  home.env.set("HOME", "/home/caf\xE9");
#endif
  auto undecodable = save_security_report("x");
  ASSERT_FALSE(undecodable.ok());
  EXPECT_EQ(undecodable.error(),
            "environment variable was not valid unicode: \"/home/caf\xEF\xBF\xBD\"");

  home.env.set("HOME", home.dir / "ro/home");
  test::write_text(home.dir / "ro/home", "a file where the home should be");
  auto blocked = save_security_report("x");
  EXPECT_FALSE(blocked.ok());
}

TEST(SecurityReport, OnlyASavedReportMayBeOpened) {
  test::FixtureHome home;
  test::fs::create_directories(home.home + "/Desktop");
  auto saved = save_security_report("<p>report</p>");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_TRUE(is_saved_security_report(saved.value()));

  const std::string desk = test::sys_path(home.home + "/Desktop/");
  test::write_text(desk + "Tolvaris-Security-Report-12.htm", "x");
  test::write_text(desk + "notes.html", "x");
  // Not where saves go.
  test::write_text(test::sys_path(home.home + "/Tolvaris-Security-Report-12.html"), "x");
  if (test::may_make_links()) {
    test::fs::create_symlink(saved.value(), desk + "Tolvaris-Security-Report-13.html");
  }
  test::fs::create_directories(desk + "Tolvaris-Security-Report-14.html");
  for (const std::string& path : {
           desk + "Tolvaris-Security-Report-12.htm",
           desk + "notes.html",
           test::sys_path(home.home + "/Tolvaris-Security-Report-12.html"),
           desk + "Tolvaris-Security-Report-13.html",  // a link (missing where none is made)
           desk + "Tolvaris-Security-Report-14.html",  // a folder
           desk + "Tolvaris-Security-Report-99.html",  // missing
           desk + "Tolvaris-Security-Report-.html",
           desk + "Tolvaris-Security-Report-1a.html",
           desk + test::sys_path("../Desktop/Tolvaris-Security-Report-12.html"),
           std::string("Tolvaris-Security-Report-12.html"),
       }) {
    EXPECT_FALSE(is_saved_security_report(path)) << path;
  }
}
