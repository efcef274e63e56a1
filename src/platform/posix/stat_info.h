// The POSIX side's one copy of a stat record into the portable FileInfo, and the mount key of an
// entry below an open descriptor.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>

#include "platform/files.h"

namespace tolvaris {

inline EntryType entry_type_of(mode_t m) {
  if (S_ISLNK(m)) return EntryType::Link;
  if (S_ISDIR(m)) return EntryType::Dir;
  if (S_ISREG(m)) return EntryType::File;
  return EntryType::Other;
}

inline FileInfo info_of_stat(const struct stat& st) {
  FileInfo f;
  f.type = entry_type_of(st.st_mode);
  f.size = Bytes{static_cast<std::uint64_t>(st.st_size)};
  f.modified = FileTime{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                        static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
  f.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return f;
}

// The mount holding the entry `name` below the open folder `dirfd` ("" for `dirfd` itself),
// links not followed: the mount id, or the device number where the kernel gives no id (the two
// forms never compare equal). None when the entry cannot be looked at.
std::optional<std::uint64_t> mount_key_at(int dirfd, const char* name);

}  // namespace tolvaris
