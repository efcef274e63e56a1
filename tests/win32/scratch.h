// A fresh folder of its own under the build tree for the Windows tests, removed at the end; made
// with the standard library only (tests/support/fixture.h's TempDir is POSIX's for now).
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace tolvaris::win32_test {

class Scratch {
 public:
  Scratch() {
    namespace fs = std::filesystem;
    std::random_device rd;
    for (;;) {
      path_ = (fs::current_path() / "test-tmp" / ("win-" + std::to_string(rd()))).string();
      fs::create_directories(fs::path(path_).parent_path());
      if (fs::create_directory(path_)) break;
    }
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tolvaris::win32_test
