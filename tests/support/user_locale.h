// Switches the test process to a German locale (decimal comma), as the desktop start-up
// switches to the user's. The locale is compiled once per run into a folder under the build
// tree, since the machine may have none installed; without localedef the test is skipped. Windows
// has its own.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/system.h"

namespace tolvaris::test {

class GermanLocale {
 public:
  GermanLocale() {
#ifdef _WIN32
    // Windows has every locale: the system's German one, by its name there.
    active_ = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
#else
    static const std::string dir = compile();
    if (dir.empty()) return;
    old_locpath_ = get_env("LOCPATH");
    set_env("LOCPATH", dir);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
#endif
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
#ifndef _WIN32
    set_env("LOCPATH", old_locpath_);
#endif
  }
  GermanLocale(const GermanLocale&) = delete;
  GermanLocale& operator=(const GermanLocale&) = delete;
  // True when the process now writes 1,5 for 1.5.
  bool active() const { return active_; }

 private:
  static std::string compile() {
    namespace fs = std::filesystem;
    fs::path dir = fs::current_path() / "test-locales";
    if (fs::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC")) return dir.string();
    fs::create_directories(dir);
    std::string cmd =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    (void)std::system(cmd.c_str());
    return fs::exists(dir / "de_DE.UTF-8" / "LC_NUMERIC") ? dir.string() : "";
  }
  std::optional<std::string> old_locpath_;
  bool active_ = false;
};

}  // namespace tolvaris::test

// Skips the current test when the German locale cannot be made on this machine.
#define REQUIRE_GERMAN_LOCALE(locale) \
  if (!(locale).active()) GTEST_SKIP() << "no de_DE locale could be compiled here"
