// Test fixtures: private temporary folders under the build tree, a Windows-like fixture home
// with the environment pointed at it, and fake outside programs first on PATH.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include "support/win32_fakes.h"
#endif

namespace tolvaris::test {

namespace fs = std::filesystem;

// A fresh folder, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    fs::path base = fs::current_path() / "test-tmp";
    fs::create_directories(base);
    std::string tmpl = (base / "t-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(made).string();
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Sets environment variables for the test's life and puts the old values back.
class EnvGuard {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved_) {
      if (v) {
        ::setenv(k.c_str(), v->c_str(), 1);
      } else {
        ::unsetenv(k.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_text(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether an entry of any type (a dangling link included) stands at `path`.
inline bool present(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// A file of `size` bytes (sparse beyond the first byte, so large sizes cost no disk).
inline void write_sized(const std::string& path, std::uintmax_t size) {
  fs::create_directories(fs::path(path).parent_path());
  { std::ofstream(path, std::ios::binary) << (size ? "x" : ""); }
  fs::resize_file(path, size);
}

// A Windows-like profile: home with AppData/Local, AppData/Roaming and AppData/Local/Temp, and
// USERPROFILE, HOME, LOCALAPPDATA, APPDATA, TMP and TEMP pointed at it.
class FixtureHome {
 public:
  FixtureHome() {
    home = dir.path() + "/home";
    local = home + "/AppData/Local";
    roaming = home + "/AppData/Roaming";
    temp = local + "/Temp";
    for (const auto& p : {local, roaming, temp}) fs::create_directories(p);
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
    const char* old = std::getenv("PATH");
    env_.set("PATH", bin_ + ":" + (old ? old : "/usr/bin:/bin"));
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
#ifdef _WIN32
 public:
  // The program is no longer there, as on a machine that lacks it.
  void uninstall(const std::string& program) { win32_->uninstall(program); }

 private:
  std::optional<Win32FakeFolder> win32_;  // last, so its folder is let go first
#endif
};

}  // namespace tolvaris::test
