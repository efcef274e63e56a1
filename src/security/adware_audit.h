// Known adware by name among application bundles, startup agents and support folders, and the
// privacy-sensitive resources application bundles declare. Both look in a macOS layout and
// only read.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/quantity.h"

namespace tolvaris {

struct ThreatItem {
  std::string name;
  std::string location;
  std::string path;
  Bytes size{};
  std::optional<bool> signed_;  // "signed" in JSON; none when not determined
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("location", r.location);
    f("path", r.path);
    f("size", r.size);
    f("signed", r.signed_);
  }
};

struct AppPermissionEntry {
  std::string name;
  std::string path;
  std::vector<std::string> perms;
  static constexpr void fields(auto& r, auto&& f) {
    f("name", r.name);
    f("path", r.path);
    f("perms", r.perms);
  }
};

struct AdwareRow {
  const char* name;  // shown to the user
  const char* key;   // lower case, matched as a substring
};
extern const std::vector<AdwareRow> KNOWN_ADWARE;

// Where the audits look: `system_root` + "/Applications" and + "/Library/..." (the empty text
// for the real root), and the home's own folders (left out when `home` is empty).
struct MacLayout {
  std::string system_root;
  std::string home;
};

// The display name of the first row whose key the lower-cased text contains.
std::optional<std::string> known_adware_name(std::string_view text);

// Appends one item unless the path was already reported in this scan; sizes it when added.
void add_threat_once(std::vector<ThreatItem>& list, std::set<std::string>& reported,
                     const std::string& name, const std::string& path, const char* location);

std::vector<ThreatItem> scan_threats_in(const MacLayout& layout);
// Under "/" and the user's home (the empty text without one); largest first.
std::vector<ThreatItem> scan_threats();

// The labels of the usage-description keys an Info.plist text holds, each label once, in
// table order.
std::vector<std::string> usage_labels(std::string_view info_plist);

std::vector<AppPermissionEntry> app_permissions_in(const MacLayout& layout);
// Most labels first, then by name.
std::vector<AppPermissionEntry> app_permissions();

}  // namespace tolvaris
