#include "files/library_scans.h"

#include <initializer_list>
#include <string>

#include "files/top_files.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

struct JunkFolder {
  const char* key;
  const char* label;
  const char* folder;  // relative to the home folder
};

constexpr JunkFolder JUNK_FOLDERS[] = {
    {"caches", "Caches de aplicativos", "Library/Caches"},
    {"logs", "Logs", "Library/Logs"},
};

struct BrowserCache {
  const char* key;
  const char* label;
  std::initializer_list<const char*> folders;  // relative to the home folder, in order
};

const BrowserCache BROWSER_CACHES[] = {
    {"safari",
     "Safari",
     {"Library/Caches/com.apple.Safari", "Library/Caches/com.apple.WebKit.WebContent"}},
    {"chrome",
     "Google Chrome",
     {"Library/Caches/Google/Chrome", "Library/Application Support/Google/Chrome/Default/Cache",
      "Library/Application Support/Google/Chrome/Default/Code Cache"}},
    {"firefox", "Firefox", {"Library/Caches/Firefox"}},
    {"edge",
     "Microsoft Edge",
     {"Library/Caches/Microsoft Edge", "Library/Application Support/Microsoft Edge/Default/Cache"}},
    {"brave",
     "Brave",
     {"Library/Caches/BraveSoftware",
      "Library/Application Support/BraveSoftware/Brave-Browser/Default/Cache"}},
};

ScanCategory junk_category(const std::string& home, const JunkFolder& f) {
  ScanCategory cat{f.key, f.label, Bytes{0}, 0, {}};
  std::string folder = join_path(home, f.folder);
  if (!exists_followed(folder)) return cat;
  TopFiles top(SCAN_TOP_FILES);
  walk(folder, [&](const WalkEntry& e) {
    if (scan_cancelled()) return WalkAction::Stop;
    if (e.type == EntryType::Link || e.type == EntryType::Dir) return WalkAction::Continue;
    count_scanned();
    if (!e.has_info) return WalkAction::Continue;
    const Bytes len = e.info.size;
    cat.size += len;
    ++cat.count;
    if (top.admits(len)) top.offer(FileItem{lossy_utf8(e.path), lossy_utf8(e.name), len});
    return WalkAction::Continue;
  });
  cat.files = top.take();
  return cat;
}

}  // namespace

Result<ScanResult> scan_system_junk() {
  auto home = home_dir();
  if (!home) return Error{"Couldn't locate your home folder."};
  ScanResult result;
  result.root = join_path(lossy_utf8(*home), "Library");
  for (const JunkFolder& f : JUNK_FOLDERS) {
    result.categories.push_back(junk_category(*home, f));
    result.total_size += result.categories.back().size;
    result.file_count += result.categories.back().count;
  }
  return result;
}

Result<ScanResult> scan_privacy() {
  auto home = home_dir();
  if (!home) return Error{"Home folder not found."};
  ScanResult result;
  result.root = join_path(lossy_utf8(*home), "Library");
  for (const BrowserCache& b : BROWSER_CACHES) {
    ScanCategory cat{b.key, b.label, Bytes{0}, 0, {}};
    for (const char* rel : b.folders) {
      std::string folder = join_path(*home, rel);
      if (!exists_followed(folder)) continue;
      const Bytes size = dir_size(folder);
      if (size == Bytes{0}) continue;
      cat.files.push_back(FileItem{lossy_utf8(folder), lossy_utf8(file_name(folder)), size});
      cat.size += size;
    }
    if (cat.files.empty()) continue;
    cat.count = cat.files.size();
    result.total_size += cat.size;
    result.file_count += cat.count;
    result.categories.push_back(std::move(cat));
  }
  return result;
}

}  // namespace tolvaris
