#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace tolvaris {

std::optional<std::string> canonical_path(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // No access asked for: the final path is told for what this user may not read, as realpath
  // needs no more than passage.
  HANDLE h = ::CreateFileW(win32_path(path).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring out(MAX_PATH, L'\0');
  bool ok = false;
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) break;
    if (n < out.size()) {
      out.resize(n);
      ok = true;
      break;
    }
    out.resize(n);
  }
  ::CloseHandle(h);
  // A name that is no text would come back as another path.
  if (!ok || !is_valid_wide(out)) return std::nullopt;
  return from_wide(out);
}

}  // namespace tolvaris
