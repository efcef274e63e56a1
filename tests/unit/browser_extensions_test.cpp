// The browser-extension audit: the risk rules, the name rules, manifests in fixture profiles
// and the riskiest-first order.
#include <gtest/gtest.h>

#include "security/browser_extensions.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

const char* TABS = "Reads your open tabs and their URLs";
const char* ALL_SITES = "Runs on every website you visit";
const char* MALICIOUS = "Matches a known-malicious extension id";

using Texts = std::vector<std::string>;

// Writes <home>/<browser folder>/<id>/<version>/manifest.json.
void manifest(const std::string& home, const char* browser_folder, const std::string& id,
              const std::string& version, const std::string& json) {
  test::write_text(home + "/" + browser_folder + "/" + id + "/" + version + "/manifest.json", json);
}

const char* CHROME = "Library/Application Support/Google/Chrome/Default/Extensions";
const char* BRAVE = "Library/Application Support/BraveSoftware/Brave-Browser/Default/Extensions";
const char* OPERA = "Library/Application Support/com.operasoftware.Opera/Default/Extensions";

}  // namespace

TEST(ExtensionRisk, Rules) {
  struct Case {
    const char* what;
    std::string id;
    Texts perms;
    const char* risk;
    Texts reasons;
    bool flagged;
  };
  const Case cases[] = {
      {"tabs and all urls", "x", {"tabs", "<all_urls>"}, "med", {TABS, ALL_SITES}, false},
      {"debugger then tabs",
       "x",
       {"tabs", "debugger"},
       "high",
       {"Can attach a debugger to web pages", TABS},
       false},
      {"one scheme's every site", "x", {"https://*/*"}, "med", {ALL_SITES}, false},
      {"*://*/*", "x", {"*://*/*"}, "med", {ALL_SITES}, false},
      {"a single site is not every site", "x", {"https://example.com/*"}, "low", {}, false},
      {"named twice gives one reason",
       "x",
       {"cookies", "cookies"},
       "med",
       {"Reads cookies (incl. login sessions)"},
       false},
      {"case matters", "x", {"Tabs", "DEBUGGER"}, "low", {}, false},
      {"nothing asked", "x", {}, "low", {}, false},
      {"high rows in table order",
       "x",
       {"management", "nativeMessaging"},
       "high",
       {"Communicates with native apps on your Mac", "Can control your other extensions"},
       false},
      {"known bad id alone", "kbfnbcaeplbcioakkpcpgfkobkghlhen", {}, "high", {MALICIOUS}, true},
      {"known bad id with medium permissions",
       "lifbcibllhkdhoafpjfnlhfpfgnpldfl",
       {"history", "bookmarks"},
       "high",
       {MALICIOUS, "Reads your browsing history", "Reads your bookmarks"},
       true},
      {"a longer id is not a known one", "kbfnbcaeplbcioakkpcpgfkobkghlhenx", {}, "low", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = rate_extension(c.id, c.perms);
    EXPECT_EQ(r.risk, c.risk);
    EXPECT_EQ(r.reasons, c.reasons);
    EXPECT_EQ(r.flagged, c.flagged);
  }
}

TEST(ExtensionName, PlaceholdersAndEmptyNames) {
  EXPECT_EQ(extension_display_name("__MSG_appName__"), "(localized extension)");
  EXPECT_EQ(extension_display_name(""), "(localized extension)");
  EXPECT_EQ(extension_display_name("__MSG"), "__MSG");
  EXPECT_EQ(extension_display_name("Dark <Reader> \"2\""), "Dark <Reader> \"2\"");
}

TEST(BrowserExtensions, ReadsFixtureProfilesRiskiestFirst) {
  test::FixtureHome home;
  const std::string& h = home.home;
  manifest(h, CHROME, "aaaa", "1.0", R"({"name":"zeta","permissions":["tabs"]})");
  manifest(h, CHROME, "bbbb", "2.0", R"({"name":"Alpha","permissions":["storage"]})");
  manifest(h, CHROME, "cccc", "1.0", R"({"name":"beta","optional_permissions":["tabs"]})");
  manifest(h, BRAVE, "dddd", "1.0",
           R"({"name":"__MSG_n__","permissions":[7,"proxy"],"host_permissions":"<all_urls>"})");
  manifest(h, OPERA, "kbfnbcaeplbcioakkpcpgfkobkghlhen", "3", R"({"permissions":{"tabs":true}})");
  // Broken manifests are passed over; the one that parses is used.
  manifest(h, BRAVE, "eeee", "0.1", "{not json");
  manifest(h, BRAVE, "eeee", "0.2", R"({"name":"Fixed","host_permissions":["*://*/*"]})");
  manifest(h, BRAVE, "ffff", "1", "{broken");
  test::write_text(h + "/" + CHROME + "/not-a-folder", "x");

  auto found = browser_extensions_in(h);
  std::vector<std::string> order;
  for (const auto& f : found) order.push_back(f.browser + "/" + f.name + "/" + f.risk);
  EXPECT_EQ(order, (Texts{"Brave/(localized extension)/high", "Opera/(localized extension)/high",
                          "Brave/Fixed/med", "Google Chrome/beta/med", "Google Chrome/zeta/med",
                          "Google Chrome/Alpha/low"}));

  const auto& brave = found[0];
  EXPECT_EQ(brave.id, "dddd");
  EXPECT_EQ(brave.path, test::sys_path(h + "/" + BRAVE + "/dddd"));
  EXPECT_EQ(brave.reasons, (Texts{"Can change proxy settings / reroute traffic"}))
      << "a non-array key adds nothing";
  EXPECT_FALSE(brave.flagged);
  EXPECT_TRUE(found[1].flagged);
  EXPECT_EQ(found[1].reasons, (Texts{MALICIOUS}));
}

TEST(BrowserExtensions, EmptyWithoutHomeOrFolders) {
  test::FixtureHome home;
  EXPECT_TRUE(browser_extensions().empty());
  home.env.set("USERPROFILE", std::nullopt);
  home.env.set("HOME", std::nullopt);
  EXPECT_TRUE(browser_extensions().empty());
}
