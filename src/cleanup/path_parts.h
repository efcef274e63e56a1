// Paths compared component by component: "a//b/" and "a/b" are the same path, and a folder
// named Work does not cover its sibling Workshop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaris {

// The components of a path: "/" first for an absolute path, then each name; empty and "."
// pieces are dropped. Views into `path`.
std::vector<std::string_view> path_components(std::string_view path);

// True when `inner` equals `outer` or lies below it.
bool path_within(std::string_view inner, std::string_view outer);
// Component order: a folder sorts directly before everything inside it.
bool path_less(std::string_view a, std::string_view b);
// One spelling per path, for hashing: the components joined by "/".
std::string path_key(std::string_view path);

// The entry a path names: trailing "/" and "/." pieces dropped, so "dir/link/" is the link
// itself, never the folder it points to. "/" stays "/".
std::string named_entry(std::string_view path);

// True when the text of `path` may stand for an entry other than the one it spells: one of
// its names holds U+FFFD and the folder it lies in holds another entry whose name, with its
// bytes that are not UTF-8 replaced by U+FFFD, reads the same (or that folder cannot be
// listed). Our answers show such names lossily, so the text sent back is ambiguous.
bool may_name_another_entry(const std::string& path);

// The full final path with every link resolved; none when it cannot be resolved.
std::optional<std::string> canonical_path(const std::string& path);
// The canonical form, or the path unchanged when it cannot be made canonical.
std::string canonical_or_same(const std::string& path);

}  // namespace tolvaris
