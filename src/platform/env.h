// The user's folders as the back end sees them: home, temporary folder, environment values.
// These are the only functions that decide which folders are usable roots.
#pragma once

#include <optional>
#include <string>

namespace tolvaris {

// An environment variable's value; none when unset or not text (not valid UTF-8; on Windows an
// unpaired surrogate).
std::optional<std::string> env_var(const char* name);
// A set variable's value for a message, text or not: what is not text shows as U+FFFD. None
// when unset.
std::optional<std::string> env_var_shown(const char* name);

// A usable base folder: set, non-empty, absolute and not the file-system root, neither as
// written nor with its links and ".." resolved. On Windows absolute is a drive path ("C:\...") or
// a share ("\\server\share\..."), and a root is a drive's or a share's.
bool usable_base(const std::string& path);

// USERPROFILE, else HOME; none when neither is a usable base.
std::optional<std::string> home_dir();

// A temporary folder named by a variable (TMP, TEMP): a usable base that, resolved, is neither
// the home folder nor holds it; none otherwise.
std::optional<std::string> temp_env_dir(const char* name);

// The per-user temporary folder: TMP, else TEMP (on Windows the folder the system reports for the
// user, which it takes from them), else home + "/AppData/Local/Temp", each under the rule of
// temp_env_dir. Never the shared /tmp unless a variable names it.
std::optional<std::string> temp_dir();

// A folder named by an environment variable (APPDATA, LOCALAPPDATA, ...); none when unusable.
std::optional<std::string> env_dir(const char* name);

// The folders 64-bit and 32-bit programs are installed in: on Windows those ProgramFiles and
// ProgramFiles(x86) name, when usable (the system may live on another drive); "C:\Program Files"
// and "C:\Program Files (x86)" otherwise and on other systems.
struct ProgramFolders {
  std::string native, x86;
};
ProgramFolders program_folders();

}  // namespace tolvaris
