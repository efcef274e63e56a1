#include "security/adware_audit.h"

#include <algorithm>

#include "lib/data_dir.h"
#include "lib/dir_size.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "security/dir_entries.h"
#include "system/app_leftovers.h"

namespace tolvaris {

const std::vector<AdwareRow> KNOWN_ADWARE = {
    {"Genieo", "genieo"},
    {"MacKeeper", "mackeeper"},
    {"Advanced Mac Cleaner", "advancedmaccleaner"},
    {"Mac Auto Fixer", "macautofixer"},
    {"Mac Cleanup Pro", "maccleanuppro"},
    {"Mac Tonic", "mactonic"},
    {"Spigot", "spigot"},
    {"VSearch", "vsearch"},
    {"Pirrit", "pirrit"},
    {"MyCouponize", "mycouponize"},
    {"MyShopcoupon", "myshopcoupon"},
    {"Search Marquis", "searchmarquis"},
    {"Adware Doctor", "adwaredoctor"},
    {"InstallMac", "installmac"},
    {"Bundlore", "bundlore"},
    {"Crossrider", "crossrider"},
    {"Geonei", "geonei"},
    {"ChumSearch", "chumsearch"},
    {"IronCore", "ironcore"},
    {"TabFi / Tapufind", "tapufind"},
    {"MacPerformance", "macperformance"},
    {"WeKnow / WeDownload", "weknow"},
    {"Shlayer", "shlayer"},
    {"Adload", "adload"},
    {"Bnodlero", "bnodlero"},
    {"Cimpli", "cimpli"},
    {"MaxOfferDeal", "maxofferdeal"},
    {"SearchMine", "searchmine"},
    {"TroviSearch", "trovi"},
    {"Conduit", "conduit"},
    {"MacDownloader", "macdownloader"},
    {"OperatorMac", "operatormac"},
    {"MyMacUpdater", "mymacupdater"},
    {"MacEntizer", "macentizer"},
    {"CleanupMyMac (impostor)", "cleanupmymac"},
    {"PowerControl", "powercontrol"},
    {"MicroMummy", "micromummy"},
    {"CrescentCore", "crescentcore"},
    {"LoudMiner", "loudminer"},
    {"OSX/Dok", "/dok"},
};

namespace {

struct UsageKey {
  const char* key;
  const char* label;
};

const UsageKey USAGE_DESCRIPTION_KEYS[] = {
    {"NSCameraUsageDescription", "Camera"},
    {"NSMicrophoneUsageDescription", "Microphone"},
    {"NSLocationUsageDescription", "Location"},
    {"NSLocationWhenInUseUsageDescription", "Location"},
    {"NSContactsUsageDescription", "Contacts"},
    {"NSCalendarsUsageDescription", "Calendar"},
    {"NSRemindersUsageDescription", "Reminders"},
    {"NSPhotoLibraryUsageDescription", "Photos"},
    {"NSAppleEventsUsageDescription", "Automation"},
    {"NSDesktopFolderUsageDescription", "Desktop"},
    {"NSDocumentsFolderUsageDescription", "Documents"},
    {"NSDownloadsFolderUsageDescription", "Downloads"},
};

// Where a name's extension starts: at its last ".", unless that dot begins the name. Plain text,
// not std::filesystem, which on Windows reads a narrow name in the ANSI code page.
std::size_t extension_at(std::string_view name) {
  if (name == "." || name == "..") return name.size();
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

bool has_extension(std::string_view name, std::string_view ext) {
  const std::string_view tail = name.substr(extension_at(name));
  return tail.size() == ext.size() + 1 && tail.substr(1) == ext;
}

std::string stem_of(std::string_view name) {
  return std::string(name.substr(0, extension_at(name)));
}

// The CFBundleIdentifier of a bundle's Info.plist, "" when it cannot be read.
std::vector<std::string> app_folders(const MacLayout& layout) {
  std::vector<std::string> out{join_path(layout.system_root, "Applications")};
  if (!layout.home.empty()) out.push_back(join_path(layout.home, "Applications"));
  return out;
}

}  // namespace

std::optional<std::string> known_adware_name(std::string_view text) {
  const std::string lower = to_lower_unicode(text);
  for (const auto& row : KNOWN_ADWARE) {
    if (lower.find(row.key) != std::string::npos) return std::string(row.name);
  }
  return std::nullopt;
}

void add_threat_once(std::vector<ThreatItem>& list, std::set<std::string>& reported,
                     const std::string& name, const std::string& path, const char* location) {
  // One place spelt two ways (on Windows in another case or with "/") is reported once.
  std::string shown = lossy_utf8(path);
  if (!reported.insert(path_key(shown)).second) return;
  Bytes size{0};
  if (auto st = file_info(path, true)) size = item_size(path, *st);
  list.push_back(ThreatItem{name, location, std::move(shown), size, std::nullopt});
}

std::vector<ThreatItem> scan_threats_in(const MacLayout& layout) {
  std::vector<ThreatItem> list;
  std::set<std::string> reported;
  auto match = [&](const DirEntry& e, const std::string& candidate, const char* location) {
    if (auto name = known_adware_name(candidate))
      add_threat_once(list, reported, *name, e.path, location);
  };

  for (const auto& folder : app_folders(layout)) {
    for (const auto& e : dir_entries(folder)) {
      if (has_extension(e.name, "app"))
        match(e, lossy_utf8(e.name) + " " + read_bundle_id(std::string(e.path)), "Application");
    }
  }

  std::vector<std::string> agents;
  if (!layout.home.empty()) agents.push_back(join_path(layout.home, "Library/LaunchAgents"));
  agents.push_back(join_path(layout.system_root, "Library/LaunchAgents"));
  agents.push_back(join_path(layout.system_root, "Library/LaunchDaemons"));
  for (const auto& folder : agents) {
    for (const auto& e : dir_entries(folder)) {
      if (has_extension(e.name, "plist")) match(e, lossy_utf8(e.name), "Startup agent");
    }
  }

  if (!layout.home.empty()) {
    for (const auto& e : dir_entries(join_path(layout.home, "Library/Application Support"))) {
      match(e, lossy_utf8(e.name), "Support files");
    }
  }

  std::stable_sort(list.begin(), list.end(),
                   [](const ThreatItem& a, const ThreatItem& b) { return a.size > b.size; });
  return list;
}

std::vector<ThreatItem> scan_threats() {
  return scan_threats_in(MacLayout{"", home_dir().value_or("")});
}

std::vector<std::string> usage_labels(std::string_view info_plist) {
  std::vector<std::string> labels;
  for (const auto& row : USAGE_DESCRIPTION_KEYS) {
    if (info_plist.find(row.key) == std::string_view::npos) continue;
    if (std::find(labels.begin(), labels.end(), row.label) == labels.end())
      labels.emplace_back(row.label);
  }
  return labels;
}

std::vector<AppPermissionEntry> app_permissions_in(const MacLayout& layout) {
  std::vector<AppPermissionEntry> out;
  for (const auto& folder : app_folders(layout)) {
    for (const auto& e : dir_entries(folder)) {
      if (!has_extension(e.name, "app")) continue;
      auto plist = read_file(join_path(e.path, "Contents/Info.plist"));
      if (!plist) continue;
      auto labels = usage_labels(lossy_utf8(*plist));
      if (labels.empty()) continue;
      out.push_back(
          AppPermissionEntry{lossy_utf8(stem_of(e.name)), lossy_utf8(e.path), std::move(labels)});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const AppPermissionEntry& a, const AppPermissionEntry& b) {
                     if (a.perms.size() != b.perms.size()) return a.perms.size() > b.perms.size();
                     return a.name < b.name;
                   });
  return out;
}

std::vector<AppPermissionEntry> app_permissions() {
  return app_permissions_in(MacLayout{"", home_dir().value_or("")});
}

}  // namespace tolvaris
