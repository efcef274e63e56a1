// The page's modules form floors, as the back end's folders do: services at the bottom, the views
// on them, the shell (which knows every view) above, and the entry module and the test hook on
// top. An import may point to its own floor or below; a view imports no other view.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/page_scripts.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> FLOORS = {
    {"services", 0}, {"views", 1}, {"shell", 2}, {"main.js", 3}, {"test_hook.js", 3},
};

// The imports between views we keep, each for its reason: the Smart Scan and Smart Care are the
// two views that orchestrate others.
const std::set<std::string> KEPT_BETWEEN_VIEWS = {
    // The Smart Scan's review opens a check's answer in the view that deals with it.
    "views/smart_scan.js -> views/apps.js",
    "views/smart_scan.js -> views/cleanup.js",
    "views/smart_scan.js -> views/duplicates.js",
    "views/smart_scan.js -> views/performance.js",
    "views/smart_scan.js -> views/protection.js",
    // A finished scan is kept in the history, and its dock button starts the Smart Care run.
    "views/smart_scan.js -> views/smart_care.js",
    // The run acts on the Smart Scan's answers and cards, and refreshes the dashboard after.
    "views/smart_care.js -> views/smart_scan.js",
    "views/smart_care.js -> views/dashboard.js",
};

std::string floor_name(const std::string& path) { return path.substr(0, path.find('/')); }

// The module paths that `text` imports or re-exports from, as written.
std::vector<std::string> import_specifiers(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    bool import = line.starts_with("import ") || line.starts_with("import{");
    bool reexport = line.starts_with("export {") || line.starts_with("export *");
    if (!import && !reexport) continue;
    std::string statement = line;
    while (statement.find(';') == std::string::npos && std::getline(in, line))
      statement += "\n" + line;
    if (reexport && statement.find(" from ") == std::string::npos) continue;
    std::size_t end = statement.find_last_of("'\"");
    std::size_t begin = end == std::string::npos ? end : statement.find_last_of("'\"", end - 1);
    if (begin == std::string::npos) continue;
    out.push_back(statement.substr(begin + 1, end - begin - 1));
  }
  return out;
}

TEST(PageLayers, TheImportReaderFindsEveryForm) {
  const auto found = import_specifiers(R"js(// import './in_a_comment.js';
import './side_effect.js';
import { a, b } from '../services/dom.js';
import {
  c,
  d,
} from "./multi_line.js";
export { e } from './reexport.js';
export function f() { return "import { g } from './in_a_string.js';"; }
  import { indented } from './not_at_the_top.js';
)js");
  const std::vector<std::string> want = {"./side_effect.js", "../services/dom.js",
                                         "./multi_line.js", "./reexport.js"};
  EXPECT_EQ(found, want);
}

TEST(PageLayers, ImportsPointDownOnly) {
  const auto scripts = test::page_scripts(TOLVARIS_UI_DIR);
  std::set<std::string> modules;
  for (const auto& s : scripts) modules.insert(s.path);
  std::set<std::string> between_views;
  std::size_t imports = 0;
  for (const auto& script : scripts) {
    auto from_floor = FLOORS.find(floor_name(script.path));
    ASSERT_NE(from_floor, FLOORS.end()) << "module without a floor: " << script.path;
    for (const auto& spec : import_specifiers(script.text)) {
      ++imports;
      std::string arrow = script.path + " -> " + spec;
      ASSERT_TRUE(spec.starts_with("./") || spec.starts_with("../"))
          << "not a page module: " << arrow;
      std::string to =
          (fs::path(script.path).parent_path() / spec).lexically_normal().generic_string();
      ASSERT_TRUE(modules.contains(to)) << "no such module: " << arrow;
      arrow = script.path + " -> " + to;
      int to_floor = FLOORS.at(floor_name(to));
      EXPECT_LE(to_floor, from_floor->second) << "import points up a floor: " << arrow;
      if (floor_name(script.path) == "views" && floor_name(to) == "views")
        between_views.insert(arrow);
    }
  }
  EXPECT_GT(imports, 0u) << "no imports found: the reader no longer reads the page";
  for (const auto& arrow : between_views)
    EXPECT_TRUE(KEPT_BETWEEN_VIEWS.contains(arrow)) << "a view imports another view: " << arrow;
  for (const auto& arrow : KEPT_BETWEEN_VIEWS)
    EXPECT_TRUE(between_views.contains(arrow))
        << "kept import between views is gone, drop it here: " << arrow;
}

}  // namespace
}  // namespace tolvaris
