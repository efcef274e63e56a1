// Paths as text: compared component by component ("a//b/" and "a/b" are the same path, and a
// folder named Work does not cover its sibling Workshop), joined, named and made canonical. The
// system's forms come from platform/path_rules.h: on Windows "\" and "/" both separate names, a
// path starts with a drive, a share or the long-path prefix, and names compare without case, so
// "C:\Users\ana\x" lies within "c:/users/Ana" and "\\?\C:\Users" is "C:\Users".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaris {

// The components of a path: its root first ("/"; on Windows "C:" or "\server\share"), then each
// name; empty and "." pieces are dropped. Views into `path`.
std::vector<std::string_view> path_components(std::string_view path);

// True when `inner` equals `outer` or lies below it. The one test of "within": callers that
// mean the resolved paths resolve both first.
bool path_within(std::string_view inner, std::string_view outer);
// Component order: a folder sorts directly before everything inside it.
bool path_less(std::string_view a, std::string_view b);
// One spelling per path, for hashing: the components joined by the separator ("/"; on Windows
// "\", upper-cased as the file system compares names).
std::string path_key(std::string_view path);

// The entry a path names: trailing "/" and "/." pieces dropped, so "dir/link/" is the link
// itself, never the folder it points to. A root ("/", "C:\") stays as it is.
std::string named_entry(std::string_view path);

// True when the path names one place by itself ("/x"; on Windows "C:\x" or "\\server\share\x",
// never "C:x" or "\x", which depend on the current folder).
bool is_absolute_path(std::string_view path);
// The folder holding what a path names ("/a" for "/a/b/", "C:\" for "C:\a"); "" for a lone
// relative name; none for a root or an empty path.
std::optional<std::string> parent_path(std::string_view path);

// The last component of a path ("" for a root).
std::string_view file_name(std::string_view path);
// `base` + the separator ("/"; "\" on Windows) + `name`, without doubling a trailing one.
std::string join_path(std::string_view base, std::string_view name);
// join_path in place, for a walk that spells every entry in one buffer.
void append_path_name(std::string& path, std::string_view name);
// True for a character that separates names ("/"; on Windows "\" too).
bool is_path_separator(char c);

// True when the text of `path` may stand for an entry other than the one it spells: one of
// its names holds U+FFFD and the folder it lies in holds another entry whose name, with its
// bytes that are not UTF-8 replaced by U+FFFD, reads the same (or that folder cannot be
// listed). Our answers show such names lossily, so the text sent back is ambiguous.
bool may_name_another_entry(const std::string& path);

// The full final path with every link resolved; none when it cannot be resolved. On Windows in
// the extended-length form the system gives ("\\?\C:\Users\ana\x").
std::optional<std::string> canonical_path(const std::string& path);
// The canonical form, or the path unchanged when it cannot be made canonical.
std::string canonical_or_same(const std::string& path);

}  // namespace tolvaris
