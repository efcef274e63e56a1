// The page's script modules as the tests read them: every .js file under ui/, by its path there,
// and the modules each one imports.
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

// The module paths that `text` imports or re-exports from, as written.
inline std::vector<std::string> import_specifiers(const std::string& text) {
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

}  // namespace tolvaris::test
