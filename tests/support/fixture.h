// Test fixtures: private temporary folders under the build tree, a Windows-like fixture home
// with the environment pointed at it, and fake outside programs first on PATH.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/system.h"
#ifdef _WIN32
#include "support/win32_fakes.h"
#endif

namespace tolvaris::test {

namespace fs = std::filesystem;

// A path of the tests' UTF-8 text for the standard library, which reads a plain string in the
// ANSI code page on Windows, and back.
inline fs::path native_path(const std::string& utf8) {
#ifdef _WIN32
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return fs::path(utf8);
#endif
}
inline std::string utf8_path(const fs::path& p) {
#ifdef _WIN32
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
#else
  return p.string();
#endif
}

// The system's spelling of a path a test writes with "/": on Windows each "/" becomes "\", as
// the back end joins names there, so an expected path reads the same on both systems.
inline std::string sys_path(std::string p) {
#ifdef _WIN32
  std::replace(p.begin(), p.end(), '/', '\\');
#endif
  return p;
}

// Whether a test may make symbolic links, and why not (support/system.h decides: not under
// wine, whose link creation is a stub that reports success).
inline bool may_make_links() { return !no_symlinks(); }
inline std::string no_links_here() { return no_symlinks().value_or(""); }

// A fresh folder, removed at the end of the test: "t-" and six random letters, for this user
// only, under the working folder.
class TempDir {
 public:
  TempDir() {
    fs::path base = fs::current_path() / "test-tmp";
    fs::create_directories(base);
    static constexpr char LETTERS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 pick{std::random_device{}()};
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      std::string name = "t-";
      for (int i = 0; i < 6; ++i) name.push_back(LETTERS[pick() % (sizeof LETTERS - 1)]);
      const fs::path made = base / name;
      if (!fs::create_directory(made)) continue;
      fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace);
      path_ = utf8_path(fs::canonical(made));
    }
    if (path_.empty()) throw std::runtime_error("no fresh test folder could be made");
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(native_path(path_), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(native_path(path_), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return sys_path(path_ + "/" + rel); }

 private:
  std::string path_;
};

// A fixture's link, where the system lets a test make one (may_make_links); whether it was made.
inline bool make_link(const std::string& target, const std::string& link) {
  if (!may_make_links()) return false;
  make_symlink(target, link);
  return true;
}

// Sets environment variables for the test's life and puts the old values back. The values go
// where the floor reads them (support/system.h).
class EnvGuard {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) saved_[name] = get_env(name);
    set_env(name, value);
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved_) set_env(k, v);
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(native_path(path).parent_path());
  std::ofstream(native_path(path), std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(native_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether an entry of any type (a dangling link included) stands at `path`.
inline bool present(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(native_path(path), ec).type() != fs::file_type::not_found;
}

// A file of `size` bytes (sparse beyond the first byte, so large sizes cost no disk).
inline void write_sized(const std::string& path, std::uintmax_t size) {
  fs::create_directories(native_path(path).parent_path());
  { std::ofstream(native_path(path), std::ios::binary) << (size ? "x" : ""); }
  fs::resize_file(native_path(path), size);
}

// Writes `text` over the file's bytes from `offset` on, or adds it at the end (`offset` none).
inline void write_at(const std::string& path, std::optional<std::uint64_t> offset,
                     const std::string& text) {
  std::fstream f(native_path(path), std::ios::in | std::ios::out | std::ios::binary |
                                        (offset ? std::ios::openmode{} : std::ios::app));
  if (offset) f.seekp(static_cast<std::streamoff>(*offset));
  if (!f.write(text.data(), static_cast<std::streamsize>(text.size())).flush()) {
    throw std::runtime_error("could not write to " + path);
  }
}

// Whether two names differing only in case are two entries: not on Windows' file systems, so
// a fixture's twin by case lies elsewhere there.
#ifdef _WIN32
inline constexpr bool CASE_TWINS = false;
#else
inline constexpr bool CASE_TWINS = true;
#endif

// A Windows-like profile: home with AppData/Local, AppData/Roaming and AppData/Local/Temp, and
// USERPROFILE, HOME, LOCALAPPDATA, APPDATA, TMP and TEMP pointed at it.
class FixtureHome {
 public:
  // The profile's folders are spelt as the system spells them (Windows hands its temporary
  // folder back with backslashes).
#ifdef _WIN32
  static constexpr const char* SEP = "\\";
#else
  static constexpr const char* SEP = "/";
#endif
  FixtureHome() {
    home = dir.path() + SEP + "home";
    local = home + SEP + "AppData" + SEP + "Local";
    roaming = home + SEP + "AppData" + SEP + "Roaming";
    temp = local + SEP + "Temp";
    for (const auto& p : {local, roaming, temp}) fs::create_directories(native_path(p));
    env.set("USERPROFILE", home);
    env.set("HOME", home);
    env.set("LOCALAPPDATA", local);
    env.set("APPDATA", roaming);
    env.set("TMP", temp);
    env.set("TEMP", temp);
  }
  TempDir dir;
  EnvGuard env;
  std::string home, local, roaming, temp;
};

// Fake outside programs: each named program prints what the scenario says and logs its call.
class FakePrograms {
 public:
  explicit FakePrograms(const std::vector<std::string>& programs) {
    bin_ = dir_.path() + "/bin";
    scenario_ = dir_.path() + "/scenario";
    fs::create_directories(bin_);
    fs::create_directories(scenario_);
#ifdef _WIN32
    // Copies of our fake program, where the floor takes programs from: on Windows programs are
    // never looked for on PATH, so the PATH below does not change which one runs.
    win32_.emplace(bin_, programs);
#else
    for (const auto& p : programs) {
      fs::create_symlink(std::string(TOLVARIS_FAKES_DIR) + "/fake-program", bin_ + "/" + p);
    }
#endif
    const auto old = get_env("PATH");
    env_.set("PATH", bin_ + ":" + (old ? *old : "/usr/bin:/bin"));
    env_.set("TOLVARIS_FAKE_DIR", scenario_);
  }
  // What `program` prints (and its exit code) when no match rule applies.
  void prints(const std::string& program, const std::string& out, int exit_code = 0,
              const std::string& err = "") {
    write_text(scenario_ + "/" + program + ".out", out);
    write_text(scenario_ + "/" + program + ".exit", std::to_string(exit_code));
    if (!err.empty()) write_text(scenario_ + "/" + program + ".err", err);
  }
  // When `needle` appears in the joined arguments, print `out` instead.
  void prints_when(const std::string& program, const std::string& needle, const std::string& out,
                   int exit_code = 0) {
    std::string file = program + ".m" + std::to_string(rules_++);
    write_text(scenario_ + "/" + file, out);
    std::ofstream(scenario_ + "/" + program + ".match", std::ios::app)
        << needle << '\t' << file << '\t' << exit_code << '\n';
  }
  // A call of `program` whose joined arguments hold `needle` changes what the rule numbered
  // `rule` (prints_when's, from 0) prints from then on to `out`: the state that call changed (a
  // folder it emptied) as later calls read it.
  void changes_rule(const std::string& program, const std::string& needle, int rule,
                    const std::string& out) {
    const std::string file = program + ".m" + std::to_string(rule);
    const std::string from = file + ".c" + std::to_string(changes_++);
    write_text(scenario_ + "/" + from, out);
    std::ofstream(scenario_ + "/" + program + ".changes", std::ios::app)
        << needle << '\t' << file << '\t' << from << '\n';
  }
  // What an accepted elevated run of the stand-in PowerShell writes where its script writes its
  // result ([IO.File]::WriteAllText('<file>', ...)), standing in for the work the script does.
  void elevated_run_writes(const std::string& result) {
    write_text(scenario_ + "/powershell.elevated-result", result);
  }
  // Another program of the user writes `bytes` to `path` while `program` runs (before it
  // answers), replacing what was there.
  void writes_while_running(const std::string& program, const std::string& path,
                            const std::string& bytes) {
    write_text(scenario_ + "/" + program + ".plant", path + "\n" + bytes);
  }
  // The stand-in PowerShell writes in this OEM code page (437 unless set) when the script does
  // not ask for UTF-8 output.
  void code_page(int cp) { write_text(scenario_ + "/powershell.codepage", std::to_string(cp)); }
  // The user declines the administrator prompt; `error` is what Start-Process prints then
  // (English when empty).
  void declines_prompt(const std::string& error = "") {
    write_text(scenario_ + "/powershell.declined", error);
  }
  // Every call so far, in order: the program name followed by its arguments. A PowerShell
  // script shows as its caller wrote it, without the UTF-8 output line that the runner puts in
  // front of every one (raw_calls() keeps it).
  std::vector<std::vector<std::string>> calls() const {
    auto out = raw_calls();
    const std::string utf8 = "[Console]::OutputEncoding = [Text.UTF8Encoding]::new($false); ";
    for (auto& argv : out) {
      if (argv.size() == 4 && argv[0] == "powershell" && argv[2] == "-Command" &&
          argv[3].starts_with(utf8)) {
        argv[3].erase(0, utf8.size());
      }
    }
    return out;
  }
  // Every call as it was made.
  std::vector<std::vector<std::string>> raw_calls() const {
    std::vector<std::vector<std::string>> out;
    std::vector<fs::path> files;
    if (fs::exists(scenario_ + "/calls")) {
      for (auto& e : fs::directory_iterator(scenario_ + "/calls")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
      std::string body = read_text(f.string());
      std::vector<std::string> argv;
      size_t start = 0;
      for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\0') {
          argv.push_back(body.substr(start, i - start));
          start = i + 1;
        }
      }
      out.push_back(argv);
    }
    return out;
  }
  // What each accepted elevated run of the stand-in PowerShell ran, in order: the decoded
  // script, or the script file it loaded.
  std::vector<std::string> elevated_scripts() const {
    std::vector<std::string> out;
    const std::string folder = scenario_ + "/elevated";
    for (int i = 0;; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%06d", i);
      const std::string base = folder + "/" + name;
      if (!fs::exists(base + ".ps1")) break;
      out.push_back(read_text(fs::exists(base + ".file.ps1") ? base + ".file.ps1" : base + ".ps1"));
    }
    return out;
  }
  const std::string& scenario() const { return scenario_; }

 private:
  TempDir dir_;
  EnvGuard env_;
  std::string bin_, scenario_;
  int rules_ = 0;
  int changes_ = 0;
#ifdef _WIN32
 public:
  // The program is no longer there, as on a machine that lacks it.
  void uninstall(const std::string& program) { win32_->uninstall(program); }

 private:
  std::optional<Win32FakeFolder> win32_;  // last, so its folder is let go first
#endif
};

// No outside program is found while it lives, as on a machine that has none of them: PATH names
// an empty folder; on Windows, where programs are never looked for on PATH, the floor takes every
// program from that folder instead. Inside a FakePrograms, its folder is back afterwards.
class NoPrograms {
 public:
  NoPrograms() {
    env_.set("PATH", dir_.path());
#ifdef _WIN32
    win32_.emplace(dir_.path(), std::vector<std::string>{});
#endif
  }

 private:
  TempDir dir_;
  EnvGuard env_;
#ifdef _WIN32
  std::optional<Win32FakeFolder> win32_;  // last, so its folder is let go first
#endif
};

// The call the fake cmd logs when the back end runs cmd with `args` (the first "/c" or starting
// with it): the program and those arguments. On Windows cmd reads its own command line, which the
// back end writes as `/d /s /c "<text>"`, the arguments after /c joined by blanks (an empty one
// as ""), so the fake logs those three switches and the text cmd runs.
inline std::vector<std::string> cmd_call(const std::vector<std::string>& args) {
#ifdef _WIN32
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i].empty() ? std::string("\"\"") : args[i];
  }
  const std::size_t from = text.find_first_not_of(' ', 2);
  return {"cmd", "/d", "/s", "/c", from == std::string::npos ? "" : text.substr(from)};
#else
  std::vector<std::string> call{"cmd"};
  call.insert(call.end(), args.begin(), args.end());
  return call;
#endif
}

}  // namespace tolvaris::test
