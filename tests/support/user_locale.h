// Switches the test process to a German locale (decimal comma), as the desktop start-up
// switches to the user's. The locale is compiled once per run into a folder under the build
// tree, since the machine may have none installed; without localedef the test is skipped.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvaris::test {

class GermanLocale {
 public:
  GermanLocale() {
    static const std::string dir = compile();
    if (dir.empty()) return;
    const char* old = std::getenv("LOCPATH");
    old_locpath_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("LOCPATH", dir.c_str(), 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    if (old_locpath_) {
      ::setenv("LOCPATH", old_locpath_->c_str(), 1);
    } else {
      ::unsetenv("LOCPATH");
    }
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
