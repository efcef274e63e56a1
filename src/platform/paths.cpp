#include "platform/paths.h"

#include <algorithm>

#include "platform/folder.h"
#include "platform/path_rules.h"
#include "platform/utf8.h"

namespace tolvaris {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// True when `folder` holds an entry other than `name` whose lossy form is `name`, or when it
// cannot be listed to the end.
bool has_lossy_twin(const std::string& folder, std::string_view name) {
  Folder dir = Folder::open(folder);
  if (!dir) return true;
  FolderListing listing(dir, false);
  ListedEntry e;
  while (listing.next(e)) {
    const bool lossy = e.shown_lossily || !is_valid_utf8(e.name);
    if (lossy && lossy_utf8(e.name) == name) return true;
  }
  return static_cast<bool>(listing.error());
}

bool same_name(std::string_view a, std::string_view b) {
  return path_rules::compare_names(a, b) == 0;
}

}  // namespace

bool may_name_another_entry(const std::string& path) {
  if (path.find(REPLACEMENT) == std::string::npos) return false;
  const std::size_t root = path_rules::root_of(path).length;
  std::size_t start = root;
  while (start < path.size()) {
    const std::size_t end = path_rules::next_separator(path, start);
    std::string_view name(path.data() + start, end - start);
    if (name.find(REPLACEMENT) != std::string_view::npos) {
      std::string folder = start == 0 ? std::string(".") : path.substr(0, start);
      if (has_lossy_twin(folder, name)) return true;
    }
    start = end + 1;
  }
  return false;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  const auto root = path_rules::root_of(path);
  if (!root.name.empty()) out.push_back(root.name);
  size_t i = root.length;
  while (i < path.size()) {
    const size_t j = path_rules::next_separator(path, i);
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

bool path_within(std::string_view inner, std::string_view outer) {
  auto in = path_components(inner);
  auto out = path_components(outer);
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin(), same_name);
}

bool path_less(std::string_view a, std::string_view b) {
  auto ca = path_components(a);
  auto cb = path_components(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end(),
                                      [](std::string_view x, std::string_view y) {
                                        return path_rules::compare_names(x, y) < 0;
                                      });
}

std::string path_key(std::string_view path) {
  const auto root = path_rules::root_of(path);
  std::string key = root.name.empty() ? std::string() : path_rules::root_key(root.name);
  auto parts = path_components(path);
  for (std::size_t i = root.name.empty() ? 0 : 1; i < parts.size(); ++i) {
    if (!key.empty() && !path_rules::is_separator(key.back()))
      key.push_back(path_rules::separator());
    key += path_rules::name_key(parts[i]);
  }
  return key;
}

std::string named_entry(std::string_view path) {
  // Never into the root: "/" and "C:\" stay as they are.
  const std::size_t keep = std::max<std::size_t>(path_rules::root_of(path).length, 1);
  for (;;) {
    if (path.size() > keep && path_rules::is_separator(path.back())) {
      path.remove_suffix(1);
    } else if (path.size() > keep + 1 && path.back() == '.' &&
               path_rules::is_separator(path[path.size() - 2])) {
      path.remove_suffix(2);
    } else if (path == ".") {
      path = {};
    } else {
      break;
    }
  }
  return std::string(path);
}

bool is_absolute_path(std::string_view path) { return path_rules::root_of(path).absolute; }

std::optional<std::string> parent_path(std::string_view path) {
  const std::size_t root = path_rules::root_of(path).length;
  while (path.size() > std::max<std::size_t>(root, 1) && path_rules::is_separator(path.back())) {
    path.remove_suffix(1);
  }
  if (path.size() <= root) return std::nullopt;
  std::size_t start = path.size();
  while (start > root && !path_rules::is_separator(path[start - 1])) --start;
  if (start == 0) return std::string();
  std::string_view parent = path.substr(0, start);
  while (parent.size() > std::max<std::size_t>(root, 1) &&
         path_rules::is_separator(parent.back())) {
    parent.remove_suffix(1);
  }
  return std::string(parent);
}

std::string_view file_name(std::string_view path) {
  const std::size_t root = path_rules::root_of(path).length;
  while (path.size() > std::max<std::size_t>(root, 1) && path_rules::is_separator(path.back())) {
    path.remove_suffix(1);
  }
  std::size_t start = path.size();
  while (start > root && !path_rules::is_separator(path[start - 1])) --start;
  return path.substr(std::max(start, std::min(root, path.size())));
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  end_with_separator(out);
  for (const char c : name)
    out.push_back(path_rules::is_separator(c) ? path_rules::separator() : c);
  return out;
}

void end_with_separator(std::string& path) {
  if (path.empty() || !path_rules::is_separator(path.back()))
    path.push_back(path_rules::separator());
}

std::string canonical_or_same(const std::string& path) {
  auto c = canonical_path(path);
  return c ? *c : path;
}

}  // namespace tolvaris
