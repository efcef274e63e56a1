// What the desktop program carries of the page, read from its own embedded tables as the shell
// reads them: the modules that main.js loads, each able to load what it imports, and nothing of
// the tests (their hook into the page comes from the test bridge alone).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "shell/embedded.h"
#include "support/page_scripts.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> embedded_names() {
  std::vector<std::string> out;
  for (const shell::EmbeddedFile* f = shell::embedded_assets(); f->name != nullptr; ++f)
    out.push_back(f->name);
  return out;
}

// A test's file by its name, as the test folders name theirs.
bool named_as_a_test(const std::string& name) {
  const std::string file = fs::path(name).filename().string();
  return file.starts_with("test_") || file.find("_test.") != std::string::npos ||
         file.find(".test.") != std::string::npos;
}

TEST(EmbeddedPage, CarriesNoFileOfTheTests) {
  const auto names = embedded_names();
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    EXPECT_FALSE(named_as_a_test(name)) << name;
    const auto text = shell::page_file(name);
    ASSERT_TRUE(text.has_value()) << "unreadable: " << name;
    // the global that the tests' hook sets on the page
    EXPECT_EQ(text->find("tolvarisTest"), std::string::npos) << name;
  }
}

TEST(EmbeddedPage, CarriesTheModulesThatMainLoadsAndOnlyThose) {
  std::set<std::string> scripts;
  for (const auto& name : embedded_names())
    if (name.ends_with(".js")) scripts.insert(name);
  const auto index = shell::page_file("/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->find("src=\"/main.js\""), std::string::npos);

  std::set<std::string> reached;
  std::vector<std::string> pending = {"/main.js"};
  while (!pending.empty()) {
    const std::string module = pending.back();
    pending.pop_back();
    if (!reached.insert(module).second) continue;
    const auto text = shell::page_file(module);
    ASSERT_TRUE(text.has_value()) << "not carried: " << module;
    for (const auto& spec : test::import_specifiers(*text)) {
      const std::string to =
          (fs::path(module).parent_path() / spec).lexically_normal().generic_string();
      EXPECT_TRUE(scripts.contains(to)) << module << " imports " << spec << ", not carried";
      pending.push_back(to);
    }
  }
  for (const auto& script : scripts)
    EXPECT_TRUE(reached.contains(script)) << "carried, but nothing loads it: " << script;
}

}  // namespace
}  // namespace tolvaris
