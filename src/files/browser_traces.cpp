#include "files/browser_traces.h"

#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

struct ChromiumBrowser {
  const char* key;
  const char* label;
  const char* root;  // relative to the home folder
};

constexpr ChromiumBrowser CHROMIUM_BROWSERS[] = {
    {"chrome", "Chrome", "AppData/Local/Google/Chrome/User Data"},
    {"edge", "Edge", "AppData/Local/Microsoft/Edge/User Data"},
    {"brave", "Brave", "AppData/Local/BraveSoftware/Brave-Browser/User Data"},
};
constexpr const char* FIREFOX_PROFILES = "AppData/Roaming/Mozilla/Firefox/Profiles";
constexpr const char* COMPANION_SUFFIXES[] = {"", "-wal", "-shm", "-journal"};

bool is_regular_file(const std::string& path, std::uint64_t* size = nullptr) {
  auto st = file_info(path, true);
  if (!st || st->type != EntryType::File) return false;
  if (size) *size = st->size.count();
  return true;
}

// The direct children of `root`, in listing order, that are folders (links followed) holding
// an item named `marker`.
std::vector<std::string> profiles_in(const std::string& root, const char* marker) {
  std::vector<std::string> out;
  list_folder(root, [&](const WalkEntry& e) {
    std::string child(e.path);
    if (is_dir_followed(child) && exists_followed(join_path(child, marker))) {
      out.push_back(std::move(child));
    }
  });
  return out;
}

}  // namespace

void collect_db_files(std::vector<ScanCategory>& categories, std::string_view key,
                      std::string_view label, const std::vector<std::string>& candidates) {
  ScanCategory cat{std::string(key), std::string(label), Bytes{0}, 0, {}};
  for (const std::string& c : candidates) {
    if (!is_regular_file(c)) continue;  // its companions are not looked at either
    for (const char* suffix : COMPANION_SUFFIXES) {
      std::string file = c + suffix;
      std::uint64_t size = 0;
      if (!is_regular_file(file, &size)) continue;
      cat.files.push_back(FileItem{lossy_utf8(file), lossy_utf8(file_name(file)), Bytes{size}});
      cat.size += Bytes{size};
    }
  }
  if (cat.files.empty()) return;
  cat.count = cat.files.size();
  categories.push_back(std::move(cat));
}

Result<ScanResult> privacy_traces() {
  auto home = home_dir();
  if (!home) return Error{"Home folder not found."};

  ScanResult result;
  result.root = lossy_utf8(*home);
  for (const ChromiumBrowser& b : CHROMIUM_BROWSERS) {
    std::vector<std::string> history, cookies, formdata;
    for (const std::string& p : profiles_in(join_path(*home, b.root), "Preferences")) {
      history.push_back(join_path(p, "History"));
      cookies.push_back(join_path(p, "Cookies"));
      cookies.push_back(join_path(p, "Network/Cookies"));
      formdata.push_back(join_path(p, "Web Data"));
    }
    if (history.empty()) continue;
    std::string key(b.key), label(b.label);
    collect_db_files(result.categories, key + "-history", label + " — History & downloads",
                     history);
    collect_db_files(result.categories, key + "-cookies", label + " — Cookies & sign-ins", cookies);
    collect_db_files(result.categories, key + "-formdata", label + " — Autofill & form data",
                     formdata);
  }

  std::vector<std::string> cookies, formdata;
  for (const std::string& p : profiles_in(join_path(*home, FIREFOX_PROFILES), "places.sqlite")) {
    cookies.push_back(join_path(p, "cookies.sqlite"));
    formdata.push_back(join_path(p, "formhistory.sqlite"));
  }
  if (!cookies.empty()) {
    collect_db_files(result.categories, "firefox-cookies", "Firefox — Cookies & sign-ins", cookies);
    collect_db_files(result.categories, "firefox-formdata", "Firefox — Autofill & form data",
                     formdata);
  }

  for (const ScanCategory& c : result.categories) {
    result.total_size += c.size;
    result.file_count += c.count;
  }
  return result;
}

}  // namespace tolvaris
