// The Large Files view's scan of one folder: junk by extension, large files, old files, and
// the totals per extension.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include "platform/files.h"

#include "files/scan_result.h"
#include "base/result.h"

namespace tolvaris {

inline constexpr std::array<std::string_view, 11> JUNK_EXTENSIONS = {
    "tmp", "log", "bak", "old", "dmp", "swp", "temp", "part", "cache", "partial", "crdownload"};
inline constexpr std::uint64_t LARGE_FILE_MIN_BYTES = 104857600;  // 100 MiB
inline constexpr std::int64_t OLD_FILE_SECS = 31536000;           // 365 days
inline constexpr std::size_t TYPE_STATS_TOP = 12;
inline constexpr std::string_view NO_EXTENSION_KEY = "(sem extensão)";

// The lower-cased extension of a file name, or "(sem extensão)" when it has none (no ".", or
// only a leading one) or when it is not valid UTF-8.
std::string extension_key(std::string_view name);

// Walks `path` (hidden folders too, links reported but never entered below the root), one
// scanned item per entry; a cancel answers what was gathered so far.
// Fails with "Path not found: " + path when the path's metadata cannot be read.
Result<ScanResult> scan_folder(const std::string& path);
// The same scan with the clock already read: `now` is the moment files are aged against.
Result<ScanResult> scan_folder_at(const std::string& path, const FileTime& now);

}  // namespace tolvaris
