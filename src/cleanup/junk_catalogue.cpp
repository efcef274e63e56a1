#include "cleanup/junk_catalogue.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include "platform/paths.h"
#include "files/mail_attachments.h"
#include "lib/dir_size.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/processors.h"

namespace tolvaris {

namespace {

struct Child {
  std::string path;
  EntryType type;
  Bytes length;  // the file's length from its own metadata
};

// The readable direct children of a folder (a folder given as a link is entered), in listing
// order; nothing when it cannot be listed.
std::vector<Child> list_children(const std::string& folder) {
  std::vector<Child> out;
  list_folder(folder, [&](const WalkEntry& e) {
    if (e.has_info) {
      out.push_back({std::string(e.path), e.type, e.info.size});
    }
  });
  return out;
}

// The names of the children of `folder` that are or hold one of the `kept` folders (both
// canonical); none when the folder itself is or lies inside one, so no child of it is an item.
std::optional<std::vector<std::string>> kept_out_children(const std::string& folder,
                                                          const std::vector<std::string>& kept) {
  std::vector<std::string> names;
  if (kept.empty()) return names;
  const std::string f = canonical_or_same(folder);
  const std::size_t depth = path_components(f).size();
  for (const std::string& k : kept) {
    if (path_within(f, k)) return std::nullopt;
    if (!path_within(k, f)) continue;
    auto parts = path_components(k);
    if (parts.size() > depth) names.emplace_back(parts[depth]);
  }
  return names;
}

Bytes child_size(const Child& c) { return c.type == EntryType::Dir ? dir_size(c.path) : c.length; }

// One sizing thread: claims children one index at a time until none is left.
void category_size_worker(const std::vector<Child>& children, std::atomic<std::size_t>& next,
                          std::vector<Bytes>& slots) {
  for (;;) {
    std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
    if (i >= children.size()) return;
    slots[i] = child_size(children[i]);
  }
}

std::vector<Bytes> size_children(const std::vector<Child>& children) {
  std::vector<Bytes> slots(children.size(), Bytes{0});
  unsigned workers = sizing_workers(children.size(), available_processors());
  if (workers == 0) {
    for (std::size_t i = 0; i < children.size(); ++i) slots[i] = child_size(children[i]);
    return slots;
  }
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> pool;
    pool.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) {
      pool.emplace_back([&] { category_size_worker(children, next, slots); });
    }
  }  // all joined here, before any slot is read
  return slots;
}

const std::array<const char*, 9> ELECTRON_CACHE_DIRS = {"Cache",
                                                        "Code Cache",
                                                        "GPUCache",
                                                        "DawnCache",
                                                        "DawnWebGPUCache",
                                                        "DawnGraphiteCache",
                                                        "ShaderCache",
                                                        "Service Worker/CacheStorage",
                                                        "Crashpad/completed"};

enum class Base { L, A, U, T };

struct Folder {
  Base base;
  const char* rel;  // nullptr: the base itself
};

struct CategoryDef {
  const char* key;
  const char* label;
  bool safe;
  const char* description;
  std::vector<Folder> folders;
};

struct Bases {
  std::optional<std::string> L, A, U, T;
  const std::optional<std::string>& get(Base b) const {
    switch (b) {
      case Base::L: return L;
      case Base::A: return A;
      case Base::U: return U;
      case Base::T: return T;
    }
    return L;
  }
};

std::vector<std::string> build_folders(const Bases& bases, const std::vector<Folder>& list) {
  std::vector<std::string> out;
  for (const Folder& f : list) {
    const auto& b = bases.get(f.base);
    if (!b) continue;  // never resolve against the working folder
    out.push_back(f.rel ? join_path(*b, f.rel) : *b);
  }
  return out;
}

// Category 5: the Chromium cache folders of every application folder in APPDATA and
// LOCALAPPDATA, and of each of their partitions.
std::vector<std::string> app_cache_folders(const Bases& bases) {
  std::vector<std::string> out;
  auto add_caches = [&](const std::string& dir) {
    for (const char* n : ELECTRON_CACHE_DIRS) {
      std::string p = join_path(dir, n);
      if (is_dir_followed(p)) out.push_back(p);
    }
  };
  for (const auto* base : {&bases.A, &bases.L}) {
    if (!*base) continue;
    for (const Child& x : list_children(**base)) {
      if (!is_dir_followed(x.path)) continue;
      add_caches(x.path);
      for (const Child& p : list_children(join_path(x.path, "Partitions"))) {
        if (is_dir_followed(p.path)) add_caches(p.path);
      }
    }
  }
  return out;
}

bool installer_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (!is_valid_utf8(ext)) return false;
  std::string lower = to_lower_ascii(ext);
  return lower == "exe" || lower == "msi" || lower == "iso";
}

JunkCategory installers(const Bases& bases) {
  JunkCategory c;
  c.key = "installers";
  c.label = "Old installers (Downloads & Desktop)";
  c.description =
      "Setup files (.exe, .msi, .iso) you've already run — the apps are installed, so these just "
      "take up space. Reversible via the Recycle Bin.";
  c.safe = false;
  for (const auto& folder : build_folders(bases, {{Base::U, "Downloads"}, {Base::U, "Desktop"}})) {
    for (const Child& ch : list_children(folder)) {
      auto st = file_info(ch.path, true);
      if (!st || st->type != EntryType::File) continue;
      if (!installer_name(file_name(ch.path))) continue;
      const Bytes size = st->size;
      c.paths.push_back(lossy_utf8(ch.path));
      c.item_sizes.push_back(size);
      c.size += size;
    }
  }
  c.count = c.paths.size();
  return c;
}

const std::vector<CategoryDef>& category_defs() {
  using B = Base;
  static const std::vector<CategoryDef> defs = {
      {"temp",
       "Temporary files",
       true,
       "Windows and app temp files. The system recreates whatever it needs.",
       {{B::T, nullptr}, {B::L, "Temp"}}},
      {"browser-caches",
       "Browser caches",
       true,
       "Cached web data for Chrome, Edge, Brave, Vivaldi and Opera. Doesn't touch history or "
       "logins.",
       {{B::L, "Google/Chrome/User Data/Default/Cache"},
        {B::L, "Google/Chrome/User Data/Default/Code Cache"},
        {B::L, "Microsoft/Edge/User Data/Default/Cache"},
        {B::L, "BraveSoftware/Brave-Browser/User Data/Default/Cache"},
        {B::L, "Vivaldi/User Data/Default/Cache"},
        {B::A, "Opera Software/Opera Stable/Cache"}}},
      {"windows-caches",
       "Windows caches",
       true,
       "Internet cache, thumbnail cache and update-delivery cache. Windows rebuilds them "
       "automatically.",
       {{B::L, "Microsoft/Windows/INetCache"},
        {B::L, "Microsoft/Windows/Explorer"},
        {B::L, "Microsoft/Windows/DeliveryOptimization/Cache"}}},
      {"dev-caches",
       "Developer caches",
       true,
       "Package-manager & tool caches: npm, Yarn, pip, Gradle, NuGet, Cargo, Go.",
       {{B::A, "npm-cache"},
        {B::L, "npm-cache"},
        {B::L, "Yarn/Cache"},
        {B::L, "pip/Cache"},
        {B::U, ".gradle/caches"},
        {B::L, "NuGet/Cache"},
        {B::U, ".cargo/registry/cache"},
        {B::U, ".cargo/registry/src"},
        {B::L, "go-build"}}},
      {"app-caches",
       "App caches (Slack, Notion, VS Code…)",
       true,
       "Render, GPU and web caches that Electron/Chromium apps keep in AppData — Slack, Discord, "
       "Notion, VS Code, Spotify and more. Your accounts, messages and settings aren't touched.",
       {}},
      {"creative",
       "Creative app caches",
       true,
       "Media/preview caches from Adobe (Photoshop, Premiere, After Effects). Your projects and "
       "exports aren't touched.",
       {{B::A, "Adobe/Common/Media Cache Files"},
        {B::A, "Adobe/Common/Media Cache"},
        {B::L, "Adobe/Common/Media Cache Files"},
        {B::L, "Adobe/Common/Media Cache"},
        {B::L, "Adobe/CameraRaw/Cache"}}},
      {"gaming",
       "Game & GPU shader caches",
       true,
       "DirectX/NVIDIA shader caches and Epic launcher cache. Games and saves aren't touched — "
       "shaders recompile while loading.",
       {{B::L, "D3DSCache"},
        {B::L, "NVIDIA/DXCache"},
        {B::L, "NVIDIA/GLCache"},
        {B::L, "EpicGamesLauncher/Saved/webcache"}}},
      {"communication",
       "Chat & media caches",
       true,
       "Caches from Slack, Discord, Microsoft Teams and Spotify. Your messages, files and "
       "playlists live in your account.",
       {{B::L, "Spotify/Storage"}, {B::A, "Spotify/Data"}}},
      {"office",
       "Office & cloud caches",
       true,
       "Caches from Microsoft Office and OneDrive. Your documents and synced files stay put.",
       {{B::L, "Microsoft/Office/16.0/OfficeFileCache"},
        {B::L, "Microsoft/Windows/INetCache/Office"}}},
      {"productivity",
       "Notes & productivity caches",
       true,
       "Caches from Notion, Obsidian and Evernote. Your notes and vaults aren't touched.",
       {{B::A, "Notion/Partitions/main/Cache"},
        {B::A, "obsidian/Cache"},
        {B::A, "Evernote/Evernote/Cache"}}},
      {"gamedev-3d",
       "Game-dev & 3D caches",
       true,
       "Global asset/shader caches from Unity and Unreal Engine. Projects rebuild them on next "
       "open.",
       {{B::L, "Unity/cache"}, {B::L, "UnrealEngine/Common/DerivedDataCache"}}},
      {"data-ai",
       "Data science & AI caches",
       false,
       "Conda/pip package caches. Off by default because re-downloading large ML packages can be "
       "slow.",
       {{B::U, "miniconda3/pkgs"}, {B::U, "anaconda3/pkgs"}, {B::U, ".conda/pkgs"}}},
      {"dev-ide",
       "IDE caches",
       true,
       "Cache and index data from JetBrains IDEs, VS Code, Cursor and Android Studio. Your "
       "projects and settings aren't touched.",
       {{B::L, "JetBrains"},
        {B::A, "Code/Cache"},
        {B::A, "Code/CachedData"},
        {B::A, "Cursor/Cache"},
        {B::A, "Cursor/CachedData"},
        {B::L, "Google/AndroidStudio"}}},
      {"dev-heavy",
       "Heavy dev & AI artifacts",
       false,
       "Big re-downloadable items: Ollama models, Android emulators (AVDs) and SDK system images, "
       "WSL/Docker data, and Go modules. Off by default — removing them frees a lot but they "
       "re-download or rebuild on demand.",
       {{B::U, ".ollama/models"},
        {B::U, ".android/avd"},
        {B::L, "Android/Sdk/system-images"},
        {B::U, "go/pkg/mod"}}},
  };
  return defs;
}

}  // namespace

unsigned sizing_workers(std::size_t children, unsigned processors) {
  if (children < 2) return 0;
  unsigned w = processors == 0 ? 4 : std::clamp(processors, 2u, 8u);
  return static_cast<unsigned>(std::min<std::size_t>(children, w));
}

JunkCategory measure_junk_category(const std::string& key, const std::string& label,
                                   const std::string& description, bool safe,
                                   const std::vector<std::string>& folders,
                                   const std::vector<std::string>& kept_out) {
  JunkCategory c;
  c.key = key;
  c.label = label;
  c.description = description;
  c.safe = safe;
  std::vector<std::string> kept;
  for (const auto& k : kept_out) kept.push_back(canonical_or_same(k));
  for (const auto& folder : folders) {
    auto kept_names = kept_out_children(folder, kept);
    if (!kept_names) continue;
    std::vector<Child> children = list_children(folder);
    std::erase_if(children, [&](const Child& ch) {
      return ch.type == EntryType::Link || std::find(kept_names->begin(), kept_names->end(),
                                                     file_name(ch.path)) != kept_names->end();
    });
    std::vector<Bytes> sizes = size_children(children);
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (sizes[i] == Bytes{0}) continue;
      c.paths.push_back(lossy_utf8(children[i].path));
      c.item_sizes.push_back(sizes[i]);
      c.size += sizes[i];
    }
  }
  c.count = c.paths.size();
  return c;
}

std::vector<JunkCategory> windows_junk_catalogue() {
  Bases bases{env_dir("LOCALAPPDATA"), env_dir("APPDATA"), env_dir("USERPROFILE"),
              temp_env_dir("TEMP")};
  // They may hold the only copy of an attachment: never deleted for good from here.
  const std::vector<std::string> kept_out =
      bases.L ? mail_cache_folders(*bases.L) : std::vector<std::string>{};
  std::vector<JunkCategory> out;
  out.reserve(15);
  for (const CategoryDef& d : category_defs()) {
    std::vector<std::string> folders = std::string_view(d.key) == "app-caches"
                                           ? app_cache_folders(bases)
                                           : build_folders(bases, d.folders);
    out.push_back(measure_junk_category(d.key, d.label, d.description, d.safe, folders, kept_out));
  }
  out.push_back(installers(bases));
  return out;
}

}  // namespace tolvaris
