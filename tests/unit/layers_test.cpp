// The source folders form floors; an include may only point to the same floor or below.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// Lowest first: the platform seams, the ground floor, the features, the tray model and the
// application handle, the command layer, the desktop shell, the start-up wiring.
const std::map<std::string, int> FLOORS = {
    {"platform", 0}, {"lib", 1},  {"cleanup", 2},  {"files", 2}, {"system", 2},
    {"security", 2}, {"tray", 3}, {"commands", 4}, {"shell", 5}, {"app", 6},
};

// The upward includes we keep, each for its reason.
const std::set<std::string> KEPT_UPWARD = {
    // The trash answers in the type every work answers in: a header of types only, which
    // includes nothing of ours.
    "platform/trash.h -> lib/result.h",
};

std::string floor_name(const std::string& path) { return path.substr(0, path.find('/')); }

TEST(Layers, IncludesPointDownOnly) {
  const fs::path src = TOLVARIS_SOURCE_DIR;
  std::set<std::string> upward;
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::string from = fs::relative(entry.path(), src).generic_string();
    auto from_floor = FLOORS.find(floor_name(from));
    ASSERT_NE(from_floor, FLOORS.end()) << "folder without a floor: " << from;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      const std::string directive = "#include \"";
      if (!line.starts_with(directive)) continue;
      std::string to =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      auto to_floor = FLOORS.find(floor_name(to));
      if (to_floor == FLOORS.end()) continue;  // a header beside it, found by its own folder
      if (to_floor->second > from_floor->second) upward.insert(from + " -> " + to);
    }
  }
  EXPECT_GT(files, 0u);
  for (const auto& arrow : upward)
    EXPECT_TRUE(KEPT_UPWARD.contains(arrow)) << "include points up a floor: " << arrow;
  for (const auto& arrow : KEPT_UPWARD)
    EXPECT_TRUE(upward.contains(arrow)) << "kept upward include is gone, drop it here: " << arrow;
}

}  // namespace
