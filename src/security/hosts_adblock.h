// The ad and tracker block: a managed section of the system hosts file that sends a fixed list
// of advertising and tracking hosts to 0.0.0.0. The file needs administrator rights, so the new
// text is written to a temporary file and copied over by an elevated PowerShell.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "lib/records.h"
#include "lib/result.h"

namespace tolvaris {

inline constexpr const char* HOSTS_PATH = "C:\\Windows\\System32\\drivers\\etc\\hosts";
inline constexpr std::string_view ADBLOCK_START_MARKER =
    "# === Tolvaris Ad & Tracker Block START ===";
inline constexpr std::string_view ADBLOCK_END_MARKER = "# === Tolvaris Ad & Tracker Block END ===";
inline constexpr std::string_view ADBLOCK_NOTE_LINE =
    "# Managed by Tolvaris \xE2\x80\x94 toggle it in Protection. Don't edit by hand.";
inline constexpr const char* ADBLOCK_TEMP_NAME = "tolvaris-hosts";

// Advertising, analytics and tracking hosts, lower case, no trailing dot.
extern const std::array<std::string_view, 159> ADBLOCK_DOMAINS;

// The managed block: START, the note, "0.0.0.0 d" and "0.0.0.0 www.d" per name, END; each
// line ends with a line feed.
std::string adblock_block();

// The text without the managed block; every kept line ends with a line feed. A START line
// without a later END line drops only the block's own lines after it (the marker, the note and
// the 0.0.0.0 lines of our names), so the user's own lines survive a half-removed block.
std::string strip_adblock_block(std::string_view text);

// The hosts text with the block removed, trailing white space dropped, one line feed, and the
// block appended when `enable` is set.
std::string adblock_hosts_text(std::string_view hosts_text, bool enable);

// The elevated script that copies the temporary file over the hosts file and flushes DNS.
std::string adblock_copy_script(const std::string& temp_file, const std::string& hosts_path);

// Switches the block on or off. The hosts file is never rewritten from an original that could
// not be read or is not UTF-8 text.
Result<std::string> adblock_set(bool enable, const std::string& hosts_path = HOSTS_PATH);

// On when the hosts file holds the START marker anywhere; count is always 159.
AdblockStatus adblock_status(const std::string& hosts_path = HOSTS_PATH);

}  // namespace tolvaris
