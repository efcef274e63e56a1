// The POSIX side's one open of an entry to be read, for OpenFile and the data folder's entries.
#pragma once

namespace tolvaris {

// `name` opened read-only, taken against the folder descriptor `dir` (AT_FDCWD: against the
// working folder), never waiting on a FIFO or a device put where a file was, never made the
// process's terminal, closed across exec; with `follow_link` false a link as its last step is
// refused. The descriptor, or -1 with errno set. The caller checks what it opened.
int open_to_read(int dir, const char* name, bool follow_link);

}  // namespace tolvaris
