// Seeded random worlds for the removal commands: trees of files, folders and links (inside the
// home and out to a sentinel tree beside it), names that are not UTF-8 (beside real names spelt
// like their lossy form), bind mounts of folders and files, protected and excluded folders,
// environments whose roots may resolve to "/" or hold the home, broken exclusion lists, and
// path lists with "..", trailing separators and relative forms, sent as the page sends them
// (names not UTF-8 shown lossily). After each call nothing may have changed but what the rules
// permit, and the counts must equal what really went.
//
// Everything lives in the fixture: links point only into it, every path handed over is checked
// to resolve inside it first, and a root that resolves to "/" is only ever a variable's value.
// The test runs in a private mount namespace of its own; where the machine cannot make one it
// runs without mounts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

#include "cleanup/junk_catalogue.h"
#include "cleanup/path_parts.h"
#include "cleanup/removal.h"
#include "cleanup/smart_care.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "support/fixture.h"
#include "support/mount_ns.h"
#include "support/trash_fixture.h"

using namespace tolvaris;
namespace fs = std::filesystem;

namespace {

using Rng = std::mt19937_64;

// ---- small helpers, written apart from the code under test ----

bool inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

std::optional<fs::path> real(const fs::path& p) {
  std::error_code ec;
  auto r = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return r;
}

fs::path real_or_same(const std::string& p) { return real(p).value_or(fs::path(p)); }

std::string strip_entry(std::string p) {
  for (;;) {
    if (p.size() > 1 && p.back() == '/') {
      p.pop_back();
    } else if (p.size() > 2 && p.ends_with("/.")) {
      p.resize(p.size() - 2);
    } else {
      return p;
    }
  }
}

struct Entry {
  fs::file_type type;
  std::uint64_t size;
  ino_t ino;
  bool operator==(const Entry&) const = default;
};
using World = std::map<std::string, Entry>;

// Every entry below the given folders, links not followed, our data folder left out; the
// mount points are listed but not entered (what they show is listed where it really lies).
World snapshot(const std::vector<std::string>& tops, const std::set<std::string>& mounts) {
  World w;
  for (const auto& top : tops) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->path().filename() == ".tolvaris") {
        it.disable_recursion_pending();
        continue;
      }
      if (mounts.count(it->path().string())) it.disable_recursion_pending();
      struct stat st;
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      auto type = it->symlink_status().type();
      w[it->path().string()] = {type,
                                type == fs::file_type::regular ? std::uint64_t(st.st_size) : 0,
                                st.st_ino};
    }
  }
  return w;
}

// Where the entry a path names really is (its last component not followed), and every entry
// its resolution passes through; none when it does not resolve.
struct Resolution {
  fs::path at;
  std::vector<fs::path> through;
};
std::optional<Resolution> resolve(const std::string& text) {
  std::string e = strip_entry(text);
  if (e.empty() || e[0] != '/') return std::nullopt;
  Resolution r;
  fs::path cur = "/";
  std::vector<std::string> parts;
  for (auto& c : fs::path(e).relative_path()) {
    if (!c.empty() && c != ".") parts.push_back(c.string());
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      cur = cur.parent_path();
      if (i + 1 == parts.size()) r.at = cur;
      continue;
    }
    fs::path next = cur / parts[i];
    std::error_code ec;
    auto st = fs::symlink_status(next, ec);
    if (ec || st.type() == fs::file_type::not_found) return std::nullopt;
    r.through.push_back(next);
    if (i + 1 == parts.size()) {
      r.at = next;
    } else if (st.type() == fs::file_type::symlink) {
      auto target = real(next);
      if (!target || !fs::is_directory(*target)) return std::nullopt;
      r.through.push_back(*target);
      cur = *target;
    } else if (st.type() == fs::file_type::directory) {
      cur = next;
    } else {
      return std::nullopt;  // "file/.." names nothing
    }
  }
  if (r.at.empty()) r.at = cur;
  return r;
}

// True when a path's text may stand for another entry: a name holding U+FFFD in a folder that
// holds another entry whose lossy name reads the same, or a folder that cannot be listed.
bool ambiguous(const std::string& text) {
  const std::string fffd = "\xEF\xBF\xBD";
  std::size_t start = 0;
  while (text.find(fffd) != std::string::npos && start < text.size()) {
    std::size_t end = std::min(text.find('/', start), text.size());
    std::string name = text.substr(start, end - start);
    if (name.find(fffd) != std::string::npos) {
      std::error_code ec;
      fs::directory_iterator it(text.substr(0, start), ec);
      if (ec) return true;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return true;
        std::string n = it->path().filename().string();
        if (n != name && lossy_utf8(n) == name) return true;
      }
    }
    start = end + 1;
  }
  return false;
}

// ---- the rules, as the user is promised them ----

struct Rules {
  std::optional<fs::path> home, temp, catalogue_temp, local, roaming;
  std::string home_text;
  bool broken_list = false;
  std::vector<std::string> excluded;
  std::set<std::string> mounts;  // the mount points made this round

  static std::optional<fs::path> root(const char* var) {
    const char* v = std::getenv(var);
    if (v == nullptr || v[0] != '/') return std::nullopt;
    std::error_code ec;
    fs::path r = fs::weakly_canonical(v, ec);
    if (ec || r == "/" || r.relative_path().empty()) return std::nullopt;
    return r;
  }
  std::optional<fs::path> temp_root(const char* var) const {
    std::optional<fs::path> t;
    if (var != nullptr) {
      t = root(var);
    } else if (home) {
      std::error_code ec;
      t = fs::weakly_canonical(home_text + "/AppData/Local/Temp", ec);
    }
    if (t && home && inside(*home, *t)) return std::nullopt;
    return t;
  }
  void read_env() {
    home = root("USERPROFILE");
    const char* var = home ? "USERPROFILE" : "HOME";
    if (!home) home = root("HOME");
    if (home) home_text = std::getenv(var);
    temp = temp_root("TMP");
    if (!temp) temp = temp_root("TEMP");
    if (!temp) temp = temp_root(nullptr);
    catalogue_temp = temp_root("TEMP");
    local = root("LOCALAPPDATA");
    roaming = root("APPDATA");
  }
  bool is_excluded(const fs::path& at) const {
    return std::any_of(excluded.begin(), excluded.end(),
                       [&](const std::string& x) { return inside(at, real_or_same(x)); });
  }
  // A mount point, anything reached through one from the home, or a folder holding one:
  // removal leaves a mounted tree alone (every mount here lies in the home).
  bool mounted(const fs::path& at) const {
    return std::any_of(mounts.begin(), mounts.end(),
                       [&](const std::string& m) { return inside(at, m) || inside(m, at); });
  }
  // The home folder, its protected folders and the excluded ones, or anything holding one.
  bool holds_kept(const fs::path& at) const {
    if (home && inside(*home, at)) return true;
    if (home) {
      for (const char* name : PROTECTED_DIRS) {
        if (inside(real_or_same(home_text + "/" + name), at)) return true;
      }
    }
    return std::any_of(excluded.begin(), excluded.end(),
                       [&](const std::string& x) { return inside(real_or_same(x), at); });
  }
  bool may_remove(const std::string& p) const {
    if (broken_list || ambiguous(p)) return false;
    auto r = resolve(p);
    return r && fs::symlink_status(r->at).type() != fs::file_type::symlink && !is_excluded(r->at) &&
           !mounted(r->at);
  }
  bool may_trash(const std::string& p) const {
    return may_remove(p) && !holds_kept(resolve(p)->at);
  }
  bool may_delete(const std::string& p) const {
    if (!may_remove(p) || !home) return false;
    fs::path at = resolve(p)->at;
    if (!inside(at, *home) && !(temp && inside(at, *temp))) return false;
    if (inside(*home, at) || (temp && inside(*temp, at))) return false;
    for (const char* name : PROTECTED_DIRS) {
      fs::path kept = real_or_same(home_text + "/" + name);
      if (inside(at, kept) || inside(kept, at)) return false;
    }
    return std::none_of(excluded.begin(), excluded.end(),
                        [&](const std::string& x) { return inside(real_or_same(x), at); });
  }
  bool personal(const std::string& p) const {
    auto r = resolve(p);
    if (!r || !home) return false;
    return std::any_of(std::begin(PERSONAL_DIRS), std::end(PERSONAL_DIRS), [&](const char* d) {
      return inside(real_or_same(r->at.string()), real_or_same(home_text + "/" + d));
    });
  }
};

// Walks a path list in order as the command should: what is taken, given what went before.
struct Expected {
  std::vector<fs::path> gone;  // the roots of what went
  std::uint64_t taken = 0, passed = 0;
};
void expect_in_order(const std::vector<std::string>& paths,
                     const std::function<bool(const std::string&)>& may, Expected& out) {
  std::vector<std::pair<std::optional<Resolution>, bool>> judged;
  for (const auto& p : paths) judged.emplace_back(resolve(p), may(p));  // on the world before
  for (const auto& [r, ok] : judged) {
    bool still =
        r && std::none_of(out.gone.begin(), out.gone.end(), [&](const fs::path& g) {
          return inside(r->at, g) || std::any_of(r->through.begin(), r->through.end(),
                                                 [&](const fs::path& t) { return inside(t, g); });
        });
    if (still && ok) {
      out.gone.push_back(r->at);
      ++out.taken;
    } else {
      ++out.passed;
    }
  }
}

// ---- the random world ----

struct Fixture {
  std::string base, home, sentinel, temp, local, roaming, to_root, home_link, dotdots;
  std::vector<std::string> folders, entries;
  std::vector<std::string> mounts;   // made this round, in order
  std::vector<std::string> mounted;  // the mount points and entries reached through them

  explicit Fixture(const std::string& home_dir) : home(home_dir) {
    base = fs::path(home).parent_path().string();
    sentinel = base + "/sentinel";
    local = home + "/AppData/Local";
    roaming = home + "/AppData/Roaming";
    temp = local + "/Temp";
    to_root = base + "/to-root";
    home_link = base + "/home-link";
    dotdots = base;
    for (char c : base) {
      if (c == '/') dotdots += "/..";
    }
  }

  void wipe(const std::string& trash_files) {
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
    mounts.clear();
    mounted.clear();
    std::error_code ec;
    for (auto& e : fs::directory_iterator(home, ec)) fs::remove_all(e.path(), ec);
    fs::remove_all(sentinel, ec);
    fs::remove_all(fs::path(trash_files).parent_path(), ec);
    fs::remove(to_root, ec);
    fs::remove(home_link, ec);
  }

  void build(Rng& rng, bool with_mounts) {
    folders = {temp,
               local,
               roaming,
               local + "/Google/Chrome/User Data/Default/Cache",
               roaming + "/Code/Cache",
               home + "/Documents",
               home + "/Desktop",
               home + "/Music",
               home + "/Videos",
               home + "/Projects",
               home + "/Library/CloudStorage",
               sentinel,
               sentinel + "/deep"};
    for (const auto& f : folders) fs::create_directories(f);
    fs::create_directory_symlink("/", to_root);
    fs::create_directory_symlink(home, home_link);
    entries = folders;
    std::uniform_int_distribution<int> kind(0, 9);
    int n = std::uniform_int_distribution<int>(8, 30)(rng);
    for (int i = 0; i < n; ++i) {
      const std::string parent = folders[rng() % folders.size()];
      std::string path = parent + "/n" + std::to_string(i);
      int k = kind(rng);
      if (k < 8 && rng() % 4 == 0) {
        // A name that is not UTF-8, sometimes beside a real file spelt like its lossy form or
        // another odd name that reads the same.
        const std::string plain = path;
        path += "\xFF";
        if (rng() % 2) {
          test::write_sized(plain + "\uFFFD", rng() % 5000);
          entries.push_back(plain + "\uFFFD");
        }
        if (rng() % 3 == 0) {
          test::write_sized(plain + "\xFE", rng() % 5000);
          entries.push_back(plain + "\xFE");
        }
      }
      if (k < 5) {
        test::write_sized(path, rng() % 5000);
      } else if (k < 8) {
        fs::create_directory(path);
        folders.push_back(path);
      } else {
        // A link into the home or out to the sentinel, to a file or a folder, never past them.
        const std::string& target = entries[rng() % entries.size()];
        if (fs::is_directory(target)) {
          fs::create_directory_symlink(target, path);
        } else {
          fs::create_symlink(target, path);
        }
      }
      entries.push_back(path);
    }
    if (!with_mounts) return;
    // Bind mounts of folders and files (a protected folder, the sentinel, any other) on new
    // entries of the home, and a path through each.
    int m = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < m; ++i) {
      const std::string& from = entries[rng() % entries.size()];
      std::error_code ec;
      auto type = fs::symlink_status(from, ec).type();
      if (type != fs::file_type::directory && type != fs::file_type::regular) continue;
      std::string at;
      do {
        at = folders[rng() % folders.size()];
      } while (!inside(at, home));
      at += "/m" + std::to_string(i);
      if (type == fs::file_type::directory) {
        fs::create_directory(at);
      } else {
        test::write_sized(at, 1);
      }
      if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        ADD_FAILURE() << "bind mount of " << from << " at " << at << " failed";
        continue;
      }
      mounts.push_back(at);
      mounted.push_back(at);
      if (type == fs::file_type::directory) {
        // Written through the mount, so really in the folder it shows.
        test::write_sized(at + "/via" + std::to_string(i), rng() % 5000);
        for (auto& e : fs::directory_iterator(at, ec)) mounted.push_back(e.path().string());
      }
    }
  }

  // A path as the page sends it back: names that are not UTF-8 shown lossily.
  std::string path_for(Rng& rng) const { return lossy_utf8(raw_path_for(rng)); }
  std::string raw_path_for(Rng& rng) const {
    std::string p;
    switch (rng() % 12) {
      case 0: p = home; break;
      case 1: p = temp; break;
      case 2: p = home + "/missing"; break;
      case 3:
        if (!mounted.empty()) {
          p = mounted[rng() % mounted.size()];
          break;
        }
        [[fallthrough]];
      default: p = entries[rng() % entries.size()];
    }
    switch (rng() % 9) {
      case 0: return p + "/";
      case 1: return p + "//";
      case 2: return p + "/.";
      case 3: return p + "/./";
      case 4: return fs::relative(p, fs::current_path()).string();
      case 5: {
        // Down into a sibling (or a link beside it) and back up: ".." climbs from where the
        // link leads, so this may name a quite different entry.
        fs::path parent = fs::path(p).parent_path();
        const std::string& via = entries[rng() % entries.size()];
        if (fs::path(via).parent_path() != parent) return p;
        return via + "/../" + fs::path(p).filename().string();
      }
      default: return p;
    }
  }
};

void set_env(test::EnvGuard& env, const Fixture& f, Rng& rng) {
  auto pick = [&](std::initializer_list<std::optional<std::string>> options) {
    std::vector<std::optional<std::string>> v(options);
    return v[rng() % v.size()];
  };
  std::optional<std::string> home = pick(
      {f.home, f.home, f.home, f.home, f.home_link, f.to_root, f.dotdots, f.home + "/../home"});
  env.set("USERPROFILE", home);
  env.set("HOME", rng() % 4 == 0 ? std::optional<std::string>(f.home) : home);
  env.set("TMP", pick({f.temp, f.temp, std::nullopt, f.home, f.home + "/", f.base, f.to_root,
                       f.home_link + "/AppData/Local/Temp", f.temp + "/../../.."}));
  env.set("TEMP",
          pick({f.temp, f.temp, f.home, f.base, f.to_root, f.to_root + "/tmp/..", std::nullopt}));
  env.set("LOCALAPPDATA", pick({f.local, f.local, f.local, f.to_root}));
  env.set("APPDATA", pick({f.roaming, f.roaming, f.roaming, f.to_root}));
}

void set_exclusions(const Fixture& f, Rules& rules, Rng& rng) {
  const std::string file = f.home + "/.tolvaris/exclusions.txt";
  fs::create_directories(f.home + "/.tolvaris");
  switch (rng() % 6) {
    case 0:
      test::write_text(file, "/x\n\xFF\xFE");
      rules.broken_list = true;
      break;
    case 1:
      ::mkfifo(file.c_str(), 0644);
      rules.broken_list = true;
      break;
    case 2:
      fs::create_directory(file);
      rules.broken_list = true;
      break;
    case 3:
    case 4: {
      std::string text;
      for (int i = 0; i < 2; ++i) {
        const std::string& d = f.folders[rng() % f.folders.size()];
        if (fs::is_symlink(d) || !inside(d, f.home)) continue;
        // As the folder picker's answer reaches the page and comes back.
        rules.excluded.push_back(lossy_utf8(d));
        text += lossy_utf8(d) + (rng() % 2 ? "/" : "") + "\n";
      }
      test::write_text(file, text);
      break;
    }
    default: break;
  }
}

}  // namespace

TEST(RemovalProperty, NothingGoesButWhatTheRulesPermitAndTheCountsTellIt) {
  if (!test::in_private_mounts()) {
    switch (test::rerun_in_private_mounts()) {
      case test::Rerun::Passed: return;
      case test::Rerun::Failed: FAIL() << "failed in its private mount namespace (see above)";
      case test::Rerun::Skipped: GTEST_SKIP() << "skipped in its private mount namespace";
      case test::Rerun::Unavailable:
        std::cout << "[ NOTICE   ] no private mount namespace here: drawing no bind mounts\n";
    }
  }
  const bool with_mounts = test::in_private_mounts();
  test::TrashHome t;
  REQUIRE_FIXTURE_TRASH(t);
  std::uint64_t seed = 20261216;
  if (const char* s = std::getenv("TOLVARIS_PROPERTY_SEED")) seed = std::strtoull(s, nullptr, 10);
  const int rounds = 120;
  Fixture f(t.home);

  for (int round = 0; round < rounds; ++round) {
    const std::uint64_t s = seed + static_cast<std::uint64_t>(round);
    SCOPED_TRACE("seed " + std::to_string(s) +
                 " (rerun with TOLVARIS_PROPERTY_SEED=" + std::to_string(s) + ")");
    Rng rng(s);
    f.wipe(t.trash_files);
    f.build(rng, with_mounts);
    test::EnvGuard env;
    set_env(env, f, rng);
    Rules rules;
    rules.read_env();
    set_exclusions(f, rules, rng);
    rules.mounts.insert(f.mounts.begin(), f.mounts.end());
    if (!rules.home) {  // without a home there is no data folder, so no list to read
      rules.broken_list = false;
      rules.excluded.clear();
    }

    const int command = static_cast<int>(rng() % 5);
    std::vector<std::string> paths;
    int n = std::uniform_int_distribution<int>(1, 8)(rng);
    for (int i = 0; i < n; ++i) {
      std::string p = f.path_for(rng);
      std::error_code ec;
      fs::path where = fs::weakly_canonical(p, ec);
      // Guard: a path that could reach outside the fixture is never handed over.
      if (ec || !inside(where, f.base) || where == fs::path(f.base)) continue;
      // The trash facility finds its folder through the home, so the home itself never goes
      // to the trash here, even when no usable home variable keeps it.
      if (command == 3 && inside(f.home, where)) continue;
      paths.push_back(p);
    }

    const World before = snapshot({f.home, f.sentinel}, rules.mounts);
    Expected want;
    std::uint64_t counted_bytes = 0;
    std::string what;
    std::vector<fs::path> deleted_roots;
    if (command < 3) {
      what = "delete_paths";
      expect_in_order(
          paths, [&](const std::string& p) { return rules.may_delete(p); }, want);
      auto [removed, freed] = delete_paths(paths);
      EXPECT_EQ(removed, want.taken) << what;
      counted_bytes = freed;
      deleted_roots = want.gone;
    } else if (command == 3) {
      what = "move_to_trash";
      expect_in_order(
          paths, [&](const std::string& p) { return rules.may_trash(p); }, want);
      EXPECT_EQ(move_to_trash(paths), want.taken) << what;
    } else {
      what = "run_smart_care";
      begin_scan();
      std::vector<std::string> deletes, moves;
      std::set<std::string> seen_d, seen_m;
      if (rules.home && !rules.broken_list) {
        for (const auto& c : windows_junk_catalogue()) {
          if (!c.safe) continue;
          for (const auto& p : c.paths) {
            // The catalogue offers only what lies in the usable temporary and cache roots (a
            // name shown lossily may name nothing).
            fs::path at = real_or_same(fs::path(p).parent_path().string()) / fs::path(p).filename();
            bool in_roots = (rules.catalogue_temp && inside(at, *rules.catalogue_temp)) ||
                            (rules.local && inside(at, *rules.local)) ||
                            (rules.roaming && inside(at, *rules.roaming));
            EXPECT_TRUE(in_roots) << p;
            if (fs::exists(p) && seen_d.insert(path_key(p)).second) deletes.push_back(p);
          }
        }
        for (const auto& p : paths) {
          if (fs::exists(p) && rules.personal(p) && seen_m.insert(path_key(p)).second)
            moves.push_back(p);
        }
      }
      std::stable_sort(deletes.begin(), deletes.end(),
                       [](auto& a, auto& b) { return path_less(a, b); });
      std::stable_sort(moves.begin(), moves.end(),
                       [](auto& a, auto& b) { return path_less(a, b); });
      Expected d, m;
      expect_in_order(
          deletes, [&](const std::string& p) { return rules.may_delete(p); }, d);
      m.gone = d.gone;
      expect_in_order(
          moves, [&](const std::string& p) { return rules.may_trash(p); }, m);
      auto r = run_smart_care(paths);
      if (!rules.home) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "Couldn't locate your home folder.");
      } else {
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.value().deleted, d.taken);
        EXPECT_EQ(r.value().moved, m.taken);
        EXPECT_EQ(r.value().failed, rules.broken_list ? 0 : d.passed + m.passed);
        counted_bytes = r.value().freed;
      }
      deleted_roots = d.gone;
      want.gone = m.gone;
    }

    // Nothing changed but the trees of what the rules let go, and all of those went.
    const World after = snapshot({f.home, f.sentinel}, rules.mounts);
    std::uint64_t freed_bytes = 0;
    for (const auto& [path, entry] : before) {
      auto it = after.find(path);
      bool went = it == after.end() || !(it->second == entry);
      bool may_go = std::any_of(want.gone.begin(), want.gone.end(),
                                [&](const fs::path& g) { return inside(path, g); });
      EXPECT_EQ(went, may_go) << what << ": " << path;
      if (went && std::any_of(deleted_roots.begin(), deleted_roots.end(),
                              [&](const fs::path& g) { return inside(path, g); })) {
        freed_bytes += entry.size;
      }
    }
    if (what != "move_to_trash") {
      EXPECT_EQ(counted_bytes, freed_bytes) << what;
    }
    if (::testing::Test::HasFailure()) {
      std::string told;
      for (const char* v : {"USERPROFILE", "HOME", "TMP", "TEMP", "LOCALAPPDATA", "APPDATA"}) {
        const char* x = std::getenv(v);
        told += std::string("\n  ") + v + "=" + (x ? x : "(unset)");
      }
      told += std::string("\n  exclusions: ") +
              (rules.broken_list ? "broken" : std::to_string(rules.excluded.size()));
      for (const auto& x : rules.excluded) told += "\n    " + x;
      for (const auto& p : paths) told += "\n  path " + p;
      for (const auto& m : rules.mounts) told += "\n  mount at " + m;
      ADD_FAILURE() << what << "; stopping at the first failing seed" << told;
      break;
    }
  }
  f.wipe(t.trash_files);
}
