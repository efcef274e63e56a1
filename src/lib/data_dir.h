// The per-user data folder ~/.tolvaris, whole-file reads and replacing writes, the error log.
#pragma once

#include <optional>
#include <string>

#include "lib/result.h"

namespace tolvaris {

inline constexpr const char* APP_VERSION = "1.0.0";

// home + "/.tolvaris"; none without a home folder. Computes only, creates nothing.
std::optional<std::string> app_data_dir();

// The whole file; none when it is missing or unreadable.
std::optional<std::string> read_file(const std::string& path);

// Replaces the file whole: parents created, a temporary file beside it, then a rename, so a
// reader never sees half a file and a failed write leaves the old one.
Result<Nothing> write_file_atomic(const std::string& path, const std::string& content);

// Appends "[v1.0.0] [context] message\n" (context cut to 60, message to 2000 characters) to
// ~/.tolvaris/logs/errors.log.
Result<Nothing> log_error(const std::string& context, const std::string& message);

}  // namespace tolvaris
