#include "platform/paths.h"

#include <algorithm>

#include "platform/folder.h"
#include "platform/utf8.h"

namespace tolvaris {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// True when `folder` holds an entry other than `name` whose lossy form is `name`, or when it
// cannot be listed to the end.
bool has_lossy_twin(const std::string& folder, std::string_view name) {
  Folder dir = Folder::open(folder);
  if (!dir) return true;
  FolderListing listing(dir, false);
  ListedEntry e;
  while (listing.next(e)) {
    if (e.name != name && !is_valid_utf8(e.name) && lossy_utf8(e.name) == name) return true;
  }
  return static_cast<bool>(listing.error());
}

}  // namespace

bool may_name_another_entry(const std::string& path) {
  if (path.find(kReplacement) == std::string::npos) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view name(path.data() + start, end - start);
    if (name.find(kReplacement) != std::string_view::npos) {
      std::string folder = start == 0 ? std::string(".") : path.substr(0, start);
      if (has_lossy_twin(folder, name)) return true;
    }
    start = end + 1;
  }
  return false;
}

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path[0] == '/') out.push_back("/");
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

bool path_within(std::string_view inner, std::string_view outer) {
  auto in = path_components(inner);
  auto out = path_components(outer);
  return out.size() <= in.size() && std::equal(out.begin(), out.end(), in.begin());
}

bool path_less(std::string_view a, std::string_view b) {
  auto ca = path_components(a);
  auto cb = path_components(b);
  // string_view compares by unsigned bytes, which for UTF-8 is code point order.
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

std::string path_key(std::string_view path) {
  std::string key;
  for (auto c : path_components(path)) {
    if (!key.empty() && key != "/") key.push_back('/');
    key.append(c);
  }
  return key;
}

std::string named_entry(std::string_view path) {
  for (;;) {
    if (path.size() > 1 && path.back() == '/') {
      path.remove_suffix(1);
    } else if (path.size() > 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
    } else if (path == ".") {
      path = {};
    } else {
      break;
    }
  }
  return std::string(path);
}

std::string_view file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto p = path.rfind('/');
  if (p == std::string_view::npos) return path;
  return path.substr(p + 1);
}

std::string join_path(std::string_view base, std::string_view name) {
  std::string out(base);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out += name;
  return out;
}

std::string canonical_or_same(const std::string& path) {
  auto c = canonical_path(path);
  return c ? *c : path;
}

}  // namespace tolvaris
