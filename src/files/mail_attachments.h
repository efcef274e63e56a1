// The mail program's cached attachments under the local application-data folder.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/file_item.h"
#include "base/quantity.h"

namespace tolvaris {

struct MailAttachments {
  Bytes total{};
  std::uint64_t count{};
  std::vector<FileItem> files;
  static constexpr void fields(auto& r, auto&& f) {
    f("total", r.total);
    f("count", r.count);
    f("files", r.files);
  }
};

inline constexpr std::uint64_t MAIL_MIN_BYTES = 1048576;  // 1 MiB
inline constexpr std::size_t MAIL_TOP_FILES = 200;
inline constexpr std::chrono::seconds MAIL_SCAN_SECS{20};

// The mail program's attachment caches under `local_app_data`, in search order. They may hold
// the only copy of an attachment, so the junk catalogue never deletes them.
std::vector<std::string> mail_cache_folders(const std::string& local_app_data);

// Files of at least MAIL_MIN_BYTES in the attachment caches under `local_app_data`, the 200
// largest listed; the walk stops looking once `budget` (monotonic) has run out.
MailAttachments mail_attachments_in(const std::string& local_app_data,
                                    std::chrono::steady_clock::duration budget);

// The caches under LOCALAPPDATA; empty when that variable is unset or unusable.
MailAttachments mail_attachments();

}  // namespace tolvaris
