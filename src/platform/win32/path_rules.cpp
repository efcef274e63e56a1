#include "platform/path_rules.h"

#include <algorithm>

#include "platform/win32/wide.h"

namespace tolvaris::path_rules {

namespace {

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Case and separators folded the way the file system sees them, for ASCII.
char fold_ascii(char c) {
  if (c == '/') return '\\';
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

std::wstring wide_name(std::string_view s) {
  std::wstring w = to_wide(s);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  return w;
}

bool is_drive(std::string_view p, std::size_t i) {
  if (p.size() < i + 2 || p[i + 1] != ':') return false;
  const char c = p[i];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A share's root: `at` is the separator before the server's name; the name kept is "\server\share"
// in either spelling, so the long-path form names the same root.
Root share_root(std::string_view p, std::size_t at) {
  const std::size_t server_end = next_separator(p, at + 1);
  if (server_end == p.size()) return Root{p.substr(at), p.size(), false};
  const std::size_t share_end = next_separator(p, server_end + 1);
  const bool whole = server_end > at + 1 && share_end > server_end + 1;
  return Root{p.substr(at, share_end - at), share_end + (share_end < p.size() ? 1 : 0), whole};
}

Root drive_root(std::string_view p, std::size_t at) {
  const bool with_separator = p.size() > at + 2 && is_separator(p[at + 2]);
  return Root{p.substr(at, 2), at + 2 + (with_separator ? 1 : 0), with_separator};
}

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::size_t next_separator(std::string_view path, std::size_t from) {
  const std::size_t at = path.find_first_of("\\/", from);
  return at == std::string_view::npos ? path.size() : at;
}

char separator() { return '\\'; }

Root root_of(std::string_view p) {
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    // "\\?\" and "\\.\": the long-path and device forms.
    if (p.size() >= 4 && (p[2] == '?' || p[2] == '.') && is_separator(p[3])) {
      if (is_drive(p, 4)) {
        Root r = drive_root(p, 4);
        r.absolute = true;
        return r;
      }
      if (p.size() >= 8 && compare_names(p.substr(4, 3), "UNC") == 0 && is_separator(p[7])) {
        return share_root(p, 7);
      }
      // A volume by its name ("\\?\Volume{...}\"): the whole prefix is the root's name.
      const std::size_t end = next_separator(p, 4);
      return Root{p.substr(0, end), end + (end < p.size() ? 1 : 0), end > 4};
    }
    return share_root(p, 1);
  }
  if (is_drive(p, 0)) return drive_root(p, 0);
  if (!p.empty() && is_separator(p[0])) return Root{p.substr(0, 1), 1, false};
  return {};
}

int compare_names(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (is_ascii(a) && is_ascii(b)) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const char x = fold_ascii(a[i]), y = fold_ascii(b[i]);
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  }
  const std::wstring wa = wide_name(a), wb = wide_name(b);
  const int r = ::CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                       static_cast<int>(wb.size()), TRUE);
  if (r == 0) return wa.compare(wb);
  return r - CSTR_EQUAL;
}

std::string name_key(std::string_view name) {
  std::string out(name);
  if (is_ascii(name)) {
    for (auto& c : out) c = fold_ascii(c);
    return out;
  }
  // The file system's casing (not the linguistic one), as CompareStringOrdinal ignores case.
  std::wstring w = wide_name(name);
  std::wstring upper(w.size(), L'\0');
  const int n =
      ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, w.data(), static_cast<int>(w.size()),
                      upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
  if (n <= 0) return from_wide(w);
  upper.resize(static_cast<std::size_t>(n));
  return from_wide(upper);
}

std::string root_key(std::string_view root_name) {
  std::string k = name_key(root_name);
  // A share's root is kept as "\server\share": give it back its two leading separators.
  if (k.size() > 1 && k[0] == '\\' && k[1] != '\\') k.insert(0, 1, '\\');
  if (!k.empty() && k.back() != '\\') k.push_back('\\');
  return k;
}

}  // namespace tolvaris::path_rules
