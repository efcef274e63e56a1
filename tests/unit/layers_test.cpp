// The source folders form floors; an include may only point to the same floor or below, and
// only the platform floor (and the desktop side: the shell and the start-up) sees the system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Lowest first: the types every floor answers in, the platform seams, the ground floor, the
// features, the tray model and the application handle, the command layer, the desktop shell,
// the start-up wiring.
const std::map<std::string, int> FLOORS = {
    {"base", 0},     {"platform", 1}, {"lib", 2},      {"cleanup", 3}, {"files", 3}, {"system", 3},
    {"security", 3}, {"tray", 4},     {"commands", 5}, {"shell", 6},   {"app", 7},
};
const int PLATFORM_FLOOR = 1;

// The upward includes we keep, each for its reason (none today).
const std::set<std::string> KEPT_UPWARD = {};

// Includes from above the floor of one system's implementation (platform/posix/,
// platform/win32/), each for its reason (none today); the neutral headers are the floor's face.
const std::set<std::string> KEPT_SYSTEM_SIDE = {};

std::string floor_name(const std::string& path) { return path.substr(0, path.find('/')); }

// Above the floor a file sees the C++ standard library and the header-only JSON reader, nothing
// else: the C headers' `.h` forms are left out since the system declares its additions there
// (`newlocale` in <locale.h>, `kill` in <signal.h>), and every other header belongs to a system
// or a system's library (<unistd.h>, <sys/...>, <windows.h>, <glib.h>, <vips/...>). Nor are
// <filesystem> and <fstream>: Windows' library reads their narrow paths in the ANSI code page, so
// files go through the floor. The C++ standard library's headers, each between spaces:
constexpr std::string_view PORTABLE_HEADERS =
    " "
    "algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat "
    "charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts "
    "condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib "
    "cstring ctime cuchar cwchar cwctype deque exception execution format "
    "forward_list functional future initializer_list iomanip ios iosfwd iostream "
    "istream iterator latch limits list locale map memory memory_resource mutex new numbers "
    "numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set "
    "shared_mutex source_location span sstream stack stdexcept stop_token streambuf string "
    "string_view syncstream system_error thread tuple type_traits typeindex typeinfo "
    "unordered_map unordered_set utility valarray variant vector version ";
bool portable_header(const std::string& header) {
  return PORTABLE_HEADERS.find(" " + header + " ") != std::string_view::npos ||
         header.starts_with("nlohmann/");
}

// The desktop side: the window, the web view and the tray are the system's own toolkit, and the
// start-up sets the process up for it.
bool desktop_side(const std::string& path) {
  return path.starts_with("shell/") || path.starts_with("app/");
}

// The system headers still included above the floor, each file with where its calls go. This list
// only shrinks: a call moved down takes its header off here.
const std::map<std::string, std::set<std::string>> KEPT_SYSTEM_HEADERS = {};

TEST(Layers, IncludesPointDownOnly) {
  const fs::path src = TOLVARIS_SOURCE_DIR;
  std::set<std::string> upward, system_side;
  std::map<std::string, std::set<std::string>> system_headers;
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
      const std::string system = "#include <";
      if (line.starts_with(system)) {
        std::string header =
            line.substr(system.size(), line.find('>', system.size()) - system.size());
        if (from_floor->second != PLATFORM_FLOOR && !desktop_side(from) && !portable_header(header))
          system_headers[from].insert(header);
        continue;
      }
      const std::string directive = "#include \"";
      if (!line.starts_with(directive)) continue;
      std::string to =
          line.substr(directive.size(), line.find('"', directive.size()) - directive.size());
      auto to_floor = FLOORS.find(floor_name(to));
      if (to_floor == FLOORS.end()) continue;  // a header beside it, found by its own folder
      if (to_floor->second > from_floor->second) upward.insert(from + " -> " + to);
      bool system_impl = to.starts_with("platform/posix/") || to.starts_with("platform/win32/");
      if (from_floor->second != PLATFORM_FLOOR && system_impl)
        system_side.insert(from + " -> " + to);
    }
  }
  EXPECT_GT(files, 0u);
  for (const auto& arrow : upward)
    EXPECT_TRUE(KEPT_UPWARD.contains(arrow)) << "include points up a floor: " << arrow;
  for (const auto& arrow : KEPT_UPWARD)
    EXPECT_TRUE(upward.contains(arrow)) << "kept upward include is gone, drop it here: " << arrow;
  for (const auto& arrow : system_side)
    EXPECT_TRUE(KEPT_SYSTEM_SIDE.contains(arrow))
        << "one system's implementation included above the floor: " << arrow;
  for (const auto& arrow : KEPT_SYSTEM_SIDE)
    EXPECT_TRUE(system_side.contains(arrow))
        << "kept include of a system's implementation is gone, drop it here: " << arrow;

  for (const auto& [file, headers] : system_headers) {
    auto kept = KEPT_SYSTEM_HEADERS.find(file);
    for (const auto& header : headers)
      EXPECT_TRUE(kept != KEPT_SYSTEM_HEADERS.end() && kept->second.contains(header))
          << "a system header above the floor (call it through src/platform/): " << file << " <"
          << header << ">";
  }
  for (const auto& [file, headers] : KEPT_SYSTEM_HEADERS) {
    auto found = system_headers.find(file);
    for (const auto& header : headers)
      EXPECT_TRUE(found != system_headers.end() && found->second.contains(header))
          << "kept system header is gone, drop it here: " << file << " <" << header << ">";
  }
}

}  // namespace
