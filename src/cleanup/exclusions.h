// The user's protected folders, kept one per line in ~/.tolvaris/exclusions.txt. Only the
// delete and move-to-Recycle-Bin commands honour them.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace tolvaris {

using Exclusions = std::vector<std::string>;

// The list in file order, each line trimmed, empty lines dropped; empty when the file or the
// home folder is missing. A file that exists but cannot be read or is not UTF-8 is an error
// naming the file: the callers then remove nothing and rewrite nothing.
Result<Exclusions> get_exclusions();
// Replaces the file whole; "No home directory" without a data folder.
Result<Nothing> save_exclusions(const Exclusions& list);
// Appends the path (trailing "/" removed) unless empty or already listed; always rewrites,
// except after a failed read, which leaves the file as it is. A path that could not read back
// as written (a line feed inside, white space at either end) or that is not UTF-8 (the list
// could no longer be read) is refused, the file untouched.
Result<Exclusions> add_exclusion(const std::string& path);
// Drops every entry equal to the path byte for byte; always rewrites.
Result<Exclusions> remove_exclusion(const std::string& path);
// True when the path, made canonical where it can be, equals or lies under an entry made
// canonical the same way.
bool is_excluded(const std::string& path, const Exclusions& list);

}  // namespace tolvaris
