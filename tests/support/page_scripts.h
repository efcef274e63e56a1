// The page's script modules as the tests read them: every .js file under ui/, by its path there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvaris::test {

struct PageScript {
  std::string path;  // under ui/, with "/" between folders: "views/cleanup.js"
  std::string text;
};

// In path order, so a failure names the same module every run.
inline std::vector<PageScript> page_scripts(const std::filesystem::path& ui_dir) {
  std::vector<PageScript> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(ui_dir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".js") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.push_back({std::filesystem::relative(entry.path(), ui_dir).generic_string(), text.str()});
  }
  std::sort(out.begin(), out.end(),
            [](const PageScript& a, const PageScript& b) { return a.path < b.path; });
  return out;
}

}  // namespace tolvaris::test
