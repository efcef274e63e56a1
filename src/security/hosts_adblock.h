// The ad and tracker block: a managed section of the system hosts file that sends a fixed list
// of advertising and tracking hosts to 0.0.0.0. The file needs administrator rights, so the new
// text is written to a temporary file and copied over by an elevated PowerShell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvaris {

struct AdblockStatus {
  bool enabled{false};
  std::uint64_t count{};
  static constexpr void fields(auto& r, auto&& f) {
    f("enabled", r.enabled);
    f("count", r.count);
  }
};

inline constexpr const char* HOSTS_PATH = "C:\\Windows\\System32\\drivers\\etc\\hosts";
inline constexpr std::string_view ADBLOCK_START_MARKER =
    "# === Tolvaris Ad & Tracker Block START ===";
inline constexpr std::string_view ADBLOCK_END_MARKER = "# === Tolvaris Ad & Tracker Block END ===";
inline constexpr std::string_view ADBLOCK_NOTE_LINE =
    "# Managed by Tolvaris \xE2\x80\x94 toggle it in Protection. Don't edit by hand.";
inline constexpr const char* ADBLOCK_TEMP_NAME = "tolvaris-hosts";
// The failure when the temporary file no longer holds what was written to it.
inline constexpr const char* ADBLOCK_CHANGED =
    "Another program changed the new hosts text before it was copied, so the copy was refused.";

// Advertising, analytics and tracking hosts, lower case, no trailing dot.
extern const std::array<std::string_view, 159> ADBLOCK_DOMAINS;

// The managed block: START, the note, "0.0.0.0 d" and "0.0.0.0 www.d" per name, END; each
// line ends with a line feed.
std::string adblock_block();

// Whether the text holds our block: a line whose trimmed text begins with the START marker.
// The status and the removal share this test, so after a removal the block reads as off.
bool holds_adblock_block(std::string_view text);

// The text without the managed block (from a START line to an END line, each recognised as
// holds_adblock_block recognises START); every kept line stays byte for byte, its line end
// included. A START line without a later END line drops only the block's own lines after it
// (the marker, the note and the 0.0.0.0 lines of our names), so the user's own lines survive
// a half-removed block.
std::string strip_adblock_block(std::string_view text);

// The hosts text with the block removed, trailing blank lines dropped, a line feed after the
// last line when it has no line end (the whole text when no line is left), and the block
// appended when `enable` is set.
std::string adblock_hosts_text(std::string_view hosts_text, bool enable);

// The elevated script that reads the temporary file once, refuses it unless its SHA-256 is
// `sha256` (the digest of what we wrote), writes those same bytes over the hosts file and
// flushes DNS.
std::string adblock_copy_script(const std::string& temp_file, const std::string& sha256,
                                const std::string& hosts_path);

// Test seam. `hosts_path`: the hosts file read and replaced; empty: HOSTS_PATH.
struct AdblockHooks {
  std::string hosts_path;
};

// Switches the block on or off. The hosts file is never rewritten from an original that could
// not be read or is not UTF-8 text.
Result<std::string> adblock_set(bool enable);
Result<std::string> adblock_set_with(bool enable, const AdblockHooks& hooks);

// On when the hosts file holds our block (holds_adblock_block); count is always 159.
AdblockStatus adblock_status();
AdblockStatus adblock_status_with(const AdblockHooks& hooks);

}  // namespace tolvaris
