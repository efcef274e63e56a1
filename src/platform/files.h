// Files by path: what kind of entry a path names, and the private files the back end makes for an
// outside program to read or fill, removed again by their maker.
#pragma once

#include <string>

#include "lib/result.h"

namespace tolvaris {

enum class FileKind { Missing, Regular, Folder, Link, Other };

// What the path names; Missing also when it cannot be looked at (no permission on the way). With
// `follow_links` a link answers for its target (and a dangling one is Missing), else it is Link.
FileKind file_kind(const std::string& path, bool follow_links);

// A new file in `folder` named `prefix` and a few random letters, readable and writable by this
// user only, holding `content`; its path. Nothing is left behind when it fails.
Result<std::string> write_private_file(const std::string& folder, const std::string& prefix,
                                       const std::string& content);

// Removes the file at the path; a file already gone is no failure.
Result<Nothing> remove_file(const std::string& path);

}  // namespace tolvaris
