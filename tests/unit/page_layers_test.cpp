// The page's modules form floors, as the back end's folders do: services at the bottom, the views
// on them, the shell (which knows every view) above, and the entry module on top. An import may
// point to its own floor or below; a view imports no other view, and no module reaches itself
// through its imports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/page_scripts.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, int> FLOORS = {
    {"services", 0},
    {"views", 1},
    {"shell", 2},
    {"main.js", 3},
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
    // A finished scan's dock button starts the Smart Care run; what the run reads of the scan
    // (its results, the dock, the cards) is in services, so the run never imports the scan.
    "views/smart_scan.js -> views/smart_care.js",
    // The run refreshes the dashboard after.
    "views/smart_care.js -> views/dashboard.js",
};

std::string floor_name(const std::string& path) { return path.substr(0, path.find('/')); }

// The module that `spec`, imported by the module at `from`, names: a path under ui/.
std::string resolved(const std::string& from, const std::string& spec) {
  return (fs::path(from).parent_path() / spec).lexically_normal().generic_string();
}

using ImportGraph = std::map<std::string, std::vector<std::string>>;

// One chain of imports that leads back to where it began ("a -> b -> a"), or "" when none does.
std::string first_cycle(const ImportGraph& graph) {
  enum class Mark { open, done };
  std::map<std::string, Mark> marks;
  std::vector<std::string> chain;
  std::string found;
  auto visit = [&](auto& self, const std::string& module) -> void {
    marks[module] = Mark::open;
    chain.push_back(module);
    auto edges = graph.find(module);
    for (const auto& to : edges == graph.end() ? std::vector<std::string>{} : edges->second) {
      if (!found.empty()) break;
      auto mark = marks.find(to);
      if (mark == marks.end()) {
        self(self, to);
      } else if (mark->second == Mark::open) {
        auto at = std::find(chain.begin(), chain.end(), to);
        for (auto it = at; it != chain.end(); ++it) found += *it + " -> ";
        found += to;
      }
    }
    chain.pop_back();
    marks[module] = Mark::done;
  };
  for (const auto& [module, _] : graph)
    if (found.empty() && !marks.contains(module)) visit(visit, module);
  return found;
}

TEST(PageLayers, TheImportReaderFindsEveryForm) {
  const auto found = test::import_specifiers(R"js(// import './in_a_comment.js';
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
    for (const auto& spec : test::import_specifiers(script.text)) {
      ++imports;
      std::string arrow = script.path + " -> " + spec;
      ASSERT_TRUE(spec.starts_with("./") || spec.starts_with("../"))
          << "not a page module: " << arrow;
      std::string to = resolved(script.path, spec);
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

TEST(PageLayers, TheCycleFinderNamesTheChainAndPassesATree) {
  EXPECT_EQ(first_cycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}), "b -> c -> b");
  EXPECT_EQ(first_cycle({{"a", {"a"}}}), "a -> a");
  EXPECT_EQ(first_cycle({{"a", {"b", "c"}}, {"b", {"c"}}, {"c", {}}}), "");
}

// A circle of imports makes a module run against another's names before they are set, and
// ties the two together: what both need belongs in a service below them.
TEST(PageLayers, NoModuleReachesItselfThroughItsImports) {
  ImportGraph graph;
  for (const auto& script : test::page_scripts(TOLVARIS_UI_DIR)) {
    auto& edges = graph[script.path];
    for (const auto& spec : test::import_specifiers(script.text))
      edges.push_back(resolved(script.path, spec));
  }
  ASSERT_TRUE(graph.contains("main.js"));
  EXPECT_EQ(first_cycle(graph), "");
}

}  // namespace
}  // namespace tolvaris
