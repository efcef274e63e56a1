#include "security/browser_extensions.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "lib/data_dir.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "security/dir_entries.h"

namespace tolvaris {

const std::vector<ExtensionBrowser> EXTENSION_BROWSERS = {
    {"Google Chrome", "Library/Application Support/Google/Chrome/Default/Extensions"},
    {"Brave", "Library/Application Support/BraveSoftware/Brave-Browser/Default/Extensions"},
    {"Microsoft Edge", "Library/Application Support/Microsoft Edge/Default/Extensions"},
    {"Vivaldi", "Library/Application Support/Vivaldi/Default/Extensions"},
    {"Opera", "Library/Application Support/com.operasoftware.Opera/Default/Extensions"},
};

namespace {

struct PermissionRow {
  const char* permission;
  const char* reason;
};

const PermissionRow HIGH_RISK_PERMISSIONS[] = {
    {"nativeMessaging", "Communicates with native apps on your Mac"},
    {"debugger", "Can attach a debugger to web pages"},
    {"proxy", "Can change proxy settings / reroute traffic"},
    {"webRequestBlocking", "Can intercept and modify network requests"},
    {"management", "Can control your other extensions"},
    {"declarativeNetRequestWithHostAccess", "Can rewrite network requests"},
};

const PermissionRow MEDIUM_RISK_PERMISSIONS[] = {
    {"tabs", "Reads your open tabs and their URLs"},
    {"cookies", "Reads cookies (incl. login sessions)"},
    {"history", "Reads your browsing history"},
    {"webRequest", "Observes your network requests"},
    {"downloads", "Manages your downloads"},
    {"clipboardRead", "Reads your clipboard"},
    {"bookmarks", "Reads your bookmarks"},
};

constexpr const char* ALL_SITES_REASON = "Runs on every website you visit";
constexpr const char* MALICIOUS_REASON = "Matches a known-malicious extension id";
constexpr std::string_view KNOWN_MALICIOUS_EXTENSION_IDS[] = {
    "lifbcibllhkdhoafpjfnlhfpfgnpldfl",
    "gighmmpiobklfepjocnamgkkbiglidom",
    "kbfnbcaeplbcioakkpcpgfkobkghlhen",
};

bool has_permission(const std::vector<std::string>& perms, std::string_view p) {
  return std::find(perms.begin(), perms.end(), p) != perms.end();
}

bool is_all_sites(std::string_view p) {
  return p == "<all_urls>" || p == "*://*/*" || p.find("://*/") != std::string_view::npos;
}

int risk_rank(std::string_view risk) {
  if (risk == "high") return 0;
  if (risk == "med") return 1;
  return 2;
}

void append_strings(const nlohmann::json& manifest, const char* key,
                    std::vector<std::string>& out) {
  auto it = manifest.find(key);
  if (it == manifest.end() || !it->is_array()) return;
  for (const auto& e : *it) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
}

// The first version folder whose manifest.json parses as JSON.
std::optional<nlohmann::json> first_manifest(const std::string& id_folder) {
  for (const auto& version : dir_entries(id_folder)) {
    auto text = read_file(join_path(version.path, "manifest.json"));
    if (!text || !is_valid_utf8(*text)) continue;
    auto manifest = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) continue;
    return manifest;
  }
  return std::nullopt;
}

}  // namespace

ExtensionRating rate_extension(std::string_view id, const std::vector<std::string>& permissions) {
  ExtensionRating r;
  bool high = false, medium = false, all_sites = false;
  for (const auto& row : HIGH_RISK_PERMISSIONS) {
    if (has_permission(permissions, row.permission)) {
      r.reasons.emplace_back(row.reason);
      high = true;
    }
  }
  for (const auto& row : MEDIUM_RISK_PERMISSIONS) {
    if (has_permission(permissions, row.permission)) {
      r.reasons.emplace_back(row.reason);
      medium = true;
    }
  }
  if (std::any_of(permissions.begin(), permissions.end(),
                  [](const std::string& p) { return is_all_sites(p); })) {
    r.reasons.emplace_back(ALL_SITES_REASON);
    all_sites = true;
  }
  r.risk = high ? "high" : (all_sites || medium) ? "med" : "low";
  for (std::string_view bad : KNOWN_MALICIOUS_EXTENSION_IDS) {
    if (id == bad) {
      r.risk = "high";
      r.reasons.insert(r.reasons.begin(), MALICIOUS_REASON);
      r.flagged = true;
      break;
    }
  }
  return r;
}

std::string extension_display_name(std::string_view manifest_name) {
  if (manifest_name.empty() || manifest_name.substr(0, 6) == "__MSG_")
    return "(localized extension)";
  return std::string(manifest_name);
}

bool extension_risk_order(const ExtensionFinding& a, const ExtensionFinding& b) {
  int ra = risk_rank(a.risk), rb = risk_rank(b.risk);
  if (ra != rb) return ra < rb;
  if (a.browser != b.browser) return a.browser < b.browser;
  return to_lower_unicode(a.name) < to_lower_unicode(b.name);
}

std::vector<ExtensionFinding> browser_extensions_in(const std::string& home) {
  std::vector<ExtensionFinding> out;
  for (const auto& browser : EXTENSION_BROWSERS) {
    for (const auto& ext : dir_entries(join_path(home, browser.folder))) {
      if (!is_dir_followed(ext.path)) continue;
      auto manifest = first_manifest(ext.path);
      if (!manifest) continue;

      std::string name;
      if (manifest->is_object()) {
        auto it = manifest->find("name");
        if (it != manifest->end() && it->is_string()) name = it->get<std::string>();
      }
      std::vector<std::string> perms;
      if (manifest->is_object()) {
        for (const char* key : {"permissions", "optional_permissions", "host_permissions"}) {
          append_strings(*manifest, key, perms);
        }
      }
      ExtensionRating rating = rate_extension(ext.name, perms);
      out.push_back(ExtensionFinding{browser.label, extension_display_name(name),
                                     lossy_utf8(ext.name), lossy_utf8(ext.path),
                                     std::move(rating.risk), std::move(rating.reasons),
                                     rating.flagged});
    }
  }
  std::stable_sort(out.begin(), out.end(), extension_risk_order);
  return out;
}

std::vector<ExtensionFinding> browser_extensions() {
  auto home = home_dir();
  if (!home) return {};
  return browser_extensions_in(*home);
}

}  // namespace tolvaris
