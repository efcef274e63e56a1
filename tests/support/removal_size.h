// A path's bytes as the removal commands count them, for tests that check the sizing they use.
#pragma once

#include <string>

#include "lib/dir_size.h"
#include "platform/files.h"

namespace tolvaris::test {

// A folder's tree (dir_size), else the file's length; 0 when the path cannot be looked at.
inline Bytes removal_size(const std::string& path) {
  auto info = file_info(path, true);
  return info ? item_size(path, *info) : Bytes{0};
}

}  // namespace tolvaris::test
