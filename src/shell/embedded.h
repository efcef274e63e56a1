// The page files and shell settings compiled into the program (see cmake/embed_assets.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaris::shell {

struct EmbeddedFile {
  const char* name;           // "/index.html" for page files, "csp.txt" for settings
  const unsigned char* data;  // Brotli for page files, plain for settings
  std::size_t size;
  std::size_t plain_size;
};

// Null-terminated tables, made by the build.
const EmbeddedFile* embedded_assets();
const EmbeddedFile* embedded_configs();
const char* const* embedded_script_digests();  // "'sha256-…'" of each script file

// A page file's plain bytes, looked up by exact path; none when absent.
std::optional<std::string> page_file(std::string_view path);
// A settings file's text; none when absent.
std::optional<std::string> config_file(std::string_view name);
// The security policy with the script digests appended to script-src.
std::string page_security_policy(std::string_view policy, const std::vector<std::string>& digests);

}  // namespace tolvaris::shell
