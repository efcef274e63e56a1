#include "platform/mounts.h"

#include <vector>

#include "platform/paths.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

struct Look {
  DWORD attributes = 0;
  DWORD tag = 0;
  DWORD volume = 0;
};

// The entry itself, a reparse point not followed.
std::optional<Look> look(const std::string& path) {
  HANDLE h =
      ::CreateFileW(win32_path(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION bh{};
  std::optional<Look> out;
  if (::GetFileInformationByHandle(h, &bh)) {
    out =
        Look{bh.dwFileAttributes, reparse_tag_of(h, bh.dwFileAttributes), bh.dwVolumeSerialNumber};
  }
  ::CloseHandle(h);
  return out;
}

// Junctions and volume mount points share the tag: either leaves the tree it lies in.
bool is_mount_point(const Look& l) {
  return (l.attributes & FILE_ATTRIBUTE_REPARSE_POINT) && l.tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The root of the volume `path` lies on, as the system names it ("C:\", "C:\mnt\data\").
std::optional<std::string> volume_path_of(const std::string& path) {
  const std::wstring w = win32_path(path);
  std::wstring out(w.size() + MAX_PATH + 2, L'\0');
  if (!::GetVolumePathNameW(w.c_str(), out.data(), static_cast<DWORD>(out.size()))) {
    return std::nullopt;
  }
  out.resize(out.find(L'\0'));
  if (!is_valid_wide(out)) return std::nullopt;
  return from_wide(out);
}

bool same_path(const std::string& a, const std::string& b) { return path_key(a) == path_key(b); }

bool strictly_below(const std::string& inner, const std::string& outer) {
  return path_within(inner, outer) && path_components(inner).size() > path_components(outer).size();
}

// The places a volume is mounted at: its drive letter and the folders it is mounted on.
std::optional<std::vector<std::string>> mount_paths_of(const wchar_t* volume) {
  std::wstring names(MAX_PATH + 2, L'\0');
  for (;;) {
    DWORD need = 0;
    if (::GetVolumePathNamesForVolumeNameW(volume, names.data(), static_cast<DWORD>(names.size()),
                                           &need)) {
      break;
    }
    if (::GetLastError() != ERROR_MORE_DATA || need <= names.size()) return std::nullopt;
    names.resize(need);
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < names.size() && names[i] != L'\0';) {
    const std::size_t end = names.find(L'\0', i);
    const std::wstring_view one(names.data() + i,
                                (end == std::wstring::npos ? names.size() : end) - i);
    if (!is_valid_wide(one)) return std::nullopt;
    out.push_back(from_wide(one));
    if (end == std::wstring::npos) break;
    i = end + 1;
  }
  return out;
}

}  // namespace

bool is_mount_root(const std::string& path) {
  auto l = look(path);
  if (!l) return true;
  if (is_mount_point(*l)) return true;
  // A symbolic link is no volume's root, whatever it points to.
  if ((l->attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(l->tag)) {
    return false;
  }
  auto volume = volume_path_of(path);
  auto full = canonical_path(path);
  if (!volume || !full) return true;
  return same_path(*volume, *full) || same_path(*volume, path);
}

bool on_mount_of(const std::string& inner, const std::string& outer) {
  auto a = look(inner);
  auto b = look(outer);
  if (!a || !b || a->volume != b->volume) return false;
  auto va = volume_path_of(inner);
  auto vb = volume_path_of(outer);
  if (!va || !vb || !same_path(*va, *vb)) return false;
  if (!path_within(inner, outer)) return false;
  // A junction or mount point on the way down leads off the tree of `outer`.
  const auto names = path_components(inner);
  std::string at = outer;
  for (std::size_t i = path_components(outer).size(); i < names.size(); ++i) {
    at = join_path(at, names[i]);
    auto step = look(at);
    if (!step || is_mount_point(*step)) return false;
  }
  return true;
}

bool holds_mount_point(const std::string& folder) {
  wchar_t volume[MAX_PATH + 1];
  HANDLE find = ::FindFirstVolumeW(volume, MAX_PATH + 1);
  if (find == INVALID_HANDLE_VALUE) return true;
  bool found = false, ok = true;
  do {
    auto points = mount_paths_of(volume);
    if (!points) {
      ok = false;
      break;
    }
    for (const auto& p : *points) found = found || strictly_below(p, folder);
  } while (!found && ::FindNextVolumeW(find, volume, MAX_PATH + 1));
  if (!found && ok && ::GetLastError() != ERROR_NO_MORE_FILES) ok = false;
  ::FindVolumeClose(find);
  return found || !ok;
}

}  // namespace tolvaris
