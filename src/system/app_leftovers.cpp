#include "system/app_leftovers.h"

#include <algorithm>
#include <unordered_set>

#include "lib/data_dir.h"
#include "lib/dir_size.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"

namespace tolvaris {

const std::vector<std::string> ORPHAN_DIRS = {
    "Library/Application Support",     "Library/Caches",       "Library/Preferences",
    "Library/Saved Application State", "Library/HTTPStorages",
};
const std::vector<std::string> LEFTOVER_DIRS = {
    "Library/Application Support", "Library/Caches",
    "Library/Preferences",         "Library/Logs",
    "Library/Containers",          "Library/Saved Application State",
    "Library/HTTPStorages",        "Library/WebKit",
};

namespace {

Bytes own_length(const WalkEntry& e) { return e.has_info ? e.info.size : Bytes{0}; }

// Bytes of a candidate folder over at most ORPHAN_WALK_LIMIT walk entries (the folder itself
// the first), so one huge support folder cannot stall the search; no progress, no cancel.
// A mounted tree inside is not part of it.
Bytes capped_size(const std::string& folder) {
  Bytes sum{0};
  std::size_t seen = 0;
  walk(
      folder,
      [&](const WalkEntry& e) {
        if (++seen > ORPHAN_WALK_LIMIT) return WalkAction::Stop;
        if (e.type == EntryType::Link || skip_cloud_dir(e)) return WalkAction::Skip;
        if (e.type != EntryType::Dir) sum += own_length(e);
        return WalkAction::Continue;
      },
      WalkOptions{.follow_root_link = false, .same_mount = true});
  return sum;
}

// Everything after the last "." of a name, when there is one.
bool has_app_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && name.substr(dot + 1) == "app";
}

void strip_suffixes(std::string& s, std::string_view suffix) {
  while (s.size() >= suffix.size() &&
         std::string_view(s).substr(s.size() - suffix.size()) == suffix) {
    s.resize(s.size() - suffix.size());
  }
}

std::vector<std::string> installed_names(const std::string& home) {
  std::vector<std::string> names;
  for (const std::string& folder :
       {std::string("/Applications"), join_path(home, "Applications")}) {
    list_folder(folder, [&](const WalkEntry& e) {
      if (!has_app_extension(e.name)) return;
      std::string id = read_bundle_id(std::string(e.path));
      if (!id.empty()) names.push_back(to_lower_unicode(id));
      // A bundle named ".app" has no name: "" would prefix, and so claim, every candidate.
      std::string_view stem = e.name.substr(0, e.name.rfind('.'));
      if (!stem.empty()) names.push_back(to_lower_unicode(lossy_utf8(stem)));
    });
  }
  return names;
}

bool claimed(const std::string& stem, const std::vector<std::string>& installed) {
  return std::any_of(installed.begin(), installed.end(), [&](const std::string& n) {
    return stem.starts_with(n) || n.starts_with(stem);
  });
}

}  // namespace

std::string read_bundle_id(const std::string& bundle) {
  auto text = read_file(join_path(bundle, "Contents/Info.plist"));
  if (!text || !is_valid_utf8(*text)) return "";
  std::string_view t = *text;
  size_t key = t.find("CFBundleIdentifier");
  if (key == std::string_view::npos) return "";
  size_t open = t.find("<string>", key);
  if (open == std::string_view::npos) return "";
  open += 8;
  size_t close = t.find("</string>", open);
  if (close == std::string_view::npos) return "";
  return std::string(trim(t.substr(open, close - open)));
}

std::vector<FileItem> find_orphans() {
  auto home = home_dir();
  if (!home) return {};
  const auto installed = installed_names(*home);
  std::vector<FileItem> out;
  std::unordered_set<std::string> added;
  for (const auto& rel : ORPHAN_DIRS) {
    list_folder(join_path(*home, rel), [&](const WalkEntry& e) {
      count_scanned();
      std::string name = lossy_utf8(e.name);
      std::string lname = to_lower_unicode(name);
      if (std::count(lname.begin(), lname.end(), '.') < 2 || lname.starts_with("com.apple")) return;
      std::string stem = lname;
      strip_suffixes(stem, ".plist");
      strip_suffixes(stem, ".savedstate");
      if (claimed(stem, installed)) return;
      std::string path = lossy_utf8(e.path);
      const Bytes size =
          is_dir_followed(std::string(e.path)) ? capped_size(std::string(e.path)) : own_length(e);
      if (size == Bytes{0}) return;
      if (!added.insert(path).second) return;
      out.push_back(FileItem{std::move(path), std::move(name), size});
    });
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FileItem& a, const FileItem& b) { return a.size > b.size; });
  if (out.size() > ORPHAN_LIMIT) out.resize(ORPHAN_LIMIT);
  return out;
}

std::vector<FileItem> app_leftovers(const std::string& app_path, const std::string& bundle_id,
                                    const std::string& name) {
  std::vector<FileItem> out;
  if (!app_path.empty() && exists_followed(app_path)) {
    out.push_back(FileItem{app_path, name + " (aplicativo)", dir_size(app_path)});
  }
  auto home = home_dir();
  if (!home) return out;
  const std::string bid = to_lower_unicode(bundle_id);
  const std::string nm = to_lower_unicode(name);
  for (const auto& rel : LEFTOVER_DIRS) {
    list_folder(join_path(*home, rel), [&](const WalkEntry& e) {
      std::string lname = to_lower_unicode(lossy_utf8(e.name));
      bool mine = (!bid.empty() && lname.find(bid) != std::string::npos) ||
                  (nm.size() > 2 && lname.find(nm) != std::string::npos);
      if (!mine) return;
      std::string path(e.path);
      const Bytes size = is_dir_followed(path) ? dir_size(path) : own_length(e);
      out.push_back(FileItem{lossy_utf8(path), lossy_utf8(e.name), size});
    });
  }
  return out;
}

}  // namespace tolvaris
