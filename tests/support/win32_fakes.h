// The Windows form of the fake programs' folder (FakePrograms in support/fixture.h): our fake
// program (tests/fakes/fake_program.cpp) under each program's name, and the floor told to take
// every program from there. No PATH search is involved on Windows, so PATH is left alone.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <chrono>
#include <string>
#include <thread>
#include <system_error>
#include <vector>

#include "platform/win32/spawn.h"

namespace tolvaris::test {

class Win32FakeFolder {
 public:
  Win32FakeFolder(const std::string& bin, const std::vector<std::string>& programs) : bin_(bin) {
    for (const auto& p : programs) install(p);
    outer_ = set_program_folder_for_tests(bin_);
  }
  // The folder in force before this one (another fixture's, or none) is in force again.
  ~Win32FakeFolder() { set_program_folder_for_tests(outer_); }
  Win32FakeFolder(const Win32FakeFolder&) = delete;
  Win32FakeFolder& operator=(const Win32FakeFolder&) = delete;

  // The program is no longer there, as on a machine that lacks it.
  // A program that has just exited may still hold its image open for a moment (the loader, a
  // virus scanner), so the removal is tried again until the name is gone.
  void uninstall(const std::string& program) {
    const std::string exe = bin_ + "/" + program + ".exe";
    std::error_code ec;
    for (int i = 0; i < 100; ++i) {
      std::filesystem::remove(exe, ec);
      // A removal that waits for the last handle leaves the name there until then.
      if (!ec && !std::filesystem::exists(exe, ec) && !ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the fake " << exe << " could not be removed: " << ec.message();
  }

 private:
  void install(const std::string& program) {
    const std::filesystem::path fake = TOLVARIS_FAKE_PROGRAM, to = bin_ + "/" + program + ".exe";
    // A hard link costs nothing; a copy where the build folder is on another volume.
    std::error_code ec;
    std::filesystem::create_hard_link(fake, to, ec);
    if (ec) std::filesystem::copy_file(fake, to, std::filesystem::copy_options::overwrite_existing);
  }
  std::string bin_;
  std::optional<std::string> outer_;
};

}  // namespace tolvaris::test
