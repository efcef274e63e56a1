// The per-system part of the path rules of platform/paths.h: which characters separate names,
// how a path's root is written, and how two names compare. POSIX: "/" alone, the root "/", names
// equal byte for byte. Windows: "\" and "/", a drive ("C:\"), a share ("\\server\share") or the
// long-path forms ("\\?\C:\", "\\?\UNC\server\share"), names compared ordinally without case, as
// the file system compares them. Floor-internal: feature code uses platform/paths.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvaris::path_rules {

bool is_separator(char c);
// The first separator at or after `from`; the path's size when there is none.
std::size_t next_separator(std::string_view path, std::size_t from);
// The separator put between a folder and a name.
char separator();

struct Root {
  // The root as the first component of the path, one spelling for every form of the same root
  // up to case and separators ("/"; "C:" for "C:\" and "\\?\C:\", "\server\share" for
  // "\\server\share" and "\\?\UNC\server\share"); empty for a relative path.
  std::string_view name;
  // The bytes of the path the root takes, the separator after it included.
  std::size_t length = 0;
  // The root names one place by itself ("C:" alone or "\" depend on the current folder).
  bool absolute = false;
};
Root root_of(std::string_view path);

// Below, equal to or above zero as `a` sorts before, is the same name as, or sorts after `b`.
// Root names compare with the same rule.
int compare_names(std::string_view a, std::string_view b);
// One spelling per name: equal for names that compare equal.
std::string name_key(std::string_view name);
// One spelling per root name, its separator after it included ("/", "C:\", "\\SERVER\SHARE\").
std::string root_key(std::string_view root_name);

}  // namespace tolvaris::path_rules
