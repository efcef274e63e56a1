#include "cleanup/cleanup_scan.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "cleanup/junk_catalogue.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

// Kept items as a tree of path components: one step per component, so each item is checked
// against everything kept so far in time proportional to its own length. Components are taken
// from the path's key, so two spellings of one place (on Windows, "Temp" and "TEMP") meet.
class KeptPaths {
 public:
  // False when the path equals or lies inside a kept path; otherwise keeps it.
  bool keep(std::string_view path) {
    const std::string key = path_key(path);
    Node* n = &root_;
    for (std::string_view part : path_components(key)) {
      if (n->kept) return false;
      auto it = n->children.find(part);
      if (it == n->children.end()) {
        it = n->children.emplace(std::string(part), std::make_unique<Node>()).first;
      }
      n = it->second.get();
    }
    if (n->kept) return false;
    n->kept = true;
    return true;
  }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Node {
    bool kept = false;
    std::unordered_map<std::string, std::unique_ptr<Node>, Hash, std::equal_to<>> children;
  };
  Node root_;
};

}  // namespace

CleanupScan dedupe_categories(std::vector<JunkCategory> categories) {
  KeptPaths kept;
  CleanupScan out;
  for (JunkCategory& c : categories) {
    std::vector<std::string> paths;
    std::vector<Bytes> sizes;
    Bytes total{0};
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
      if (!kept.keep(c.paths[i])) continue;
      Bytes size = i < c.item_sizes.size() ? c.item_sizes[i] : Bytes(0);
      paths.push_back(std::move(c.paths[i]));
      sizes.push_back(size);
      total += size;
    }
    c.paths = std::move(paths);
    c.item_sizes = std::move(sizes);
    c.size = total;
    c.count = c.paths.size();
    if (c.size == Bytes{0}) continue;
    out.total += c.size;
    out.categories.push_back(std::move(c));
  }
  return out;
}

CleanupScan scan_cleanup() { return dedupe_categories(windows_junk_catalogue()); }

}  // namespace tolvaris
