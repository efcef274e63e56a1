#include "system/updates.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "lib/display_width.h"
#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const DRIVER_UPDATES_SCRIPT =
    "try{ $s=New-Object -ComObject Microsoft.Update.Session; "
    "$r=$s.CreateUpdateSearcher().Search(\"IsInstalled=0 and Type='Driver'\"); "
    "$r.Updates | ForEach-Object { $_.Title } }catch{ '' }";

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// Whether winget can be given the id: one that starts with "-" would be read as an option, and
// one cut with "…" by winget's table names no package. The listing and the update share it, so
// no row offers an update that would be refused.
bool is_usable_package_id(std::string_view id) {
  return !(!id.empty() && id.front() == '-') && id.find(ELLIPSIS) == std::string_view::npos;
}

// One character of a row: where its bytes start and the console column it is drawn at.
struct Glyph {
  std::size_t byte;
  std::size_t column;
};

// A line as the console shows it: what a carriage return or a backspace of winget's progress
// spinner drew over is gone.
std::string visible(std::string_view line) {
  if (size_t cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
  std::string out;
  for (char c : line) {
    if (c != '\b') {
      out += c;
      continue;
    }
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty()) out.pop_back();
  }
  return out;
}

// The row's characters with their columns, plus the end (its byte length and full width).
// winget pads by display width: an East Asian wide character takes two columns, a combining
// mark none, and a character joined by U+200D none of its own.
std::vector<Glyph> glyphs(std::string_view s) {
  std::vector<Glyph> out;
  std::size_t column = 0, base = 0;
  bool joined = false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    len = std::min(len, s.size() - i);
    char32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    const unsigned width = joined ? 0 : char_width(cp);
    // A mark or a joined character is drawn with the character before it.
    if (width > 0 || out.empty()) base = column;
    out.push_back({i, base});
    column += width;
    joined = cp == 0x200D;
    i += len;
  }
  out.push_back({s.size(), column});
  return out;
}

// The trimmed text of the characters drawn from column `start` up to column `end`.
std::string cell(std::string_view row, const std::vector<Glyph>& g, std::size_t start,
                 std::size_t end) {
  if (end <= start) return "";
  std::size_t a = 0;
  while (a + 1 < g.size() && g[a].column < start) ++a;
  std::size_t b = a;
  while (b + 1 < g.size() && g[b].column < end) ++b;
  return std::string(trim(row.substr(g[a].byte, g[b].byte - g[a].byte)));
}

// The column drawn at `column` holds a blank, or nothing (the row is shorter).
bool blank_at(std::string_view row, const std::vector<Glyph>& g, std::size_t column) {
  for (std::size_t k = 0; k + 1 < g.size(); ++k) {
    if (g[k].column == column) return row[g[k].byte] == ' ';
    if (g[k].column > column) return false;  // inside a wide character
  }
  return true;
}

bool is_separator(std::string_view line) {
  std::string_view t = trim(line);
  return t.size() >= 3 && t.find_first_not_of('-') == std::string_view::npos;
}

// Where each word of the header starts, in columns.
std::vector<std::size_t> word_starts(std::string_view header) {
  std::vector<std::size_t> out;
  const auto g = glyphs(header);
  bool in_word = false;
  for (std::size_t k = 0; k + 1 < g.size(); ++k) {
    const bool blank = header[g[k].byte] == ' ' || header[g[k].byte] == '\t';
    if (!blank && !in_word) out.push_back(g[k].column);
    in_word = !blank;
  }
  return out;
}

// The rows of the table: from the line after the separator to the first line that is no row
// (a blank line, a section title ending in a colon, the header of a next table).
std::vector<std::string> table_rows(const std::vector<std::string>& lines, std::size_t first) {
  std::vector<std::string> rows;
  for (std::size_t i = first; i < lines.size(); ++i) {
    std::string_view t = trim(lines[i]);
    if (t.empty() || t.ends_with(":") || t.ends_with("\xEF\xBC\x9A")) break;
    if (i + 1 < lines.size() && is_separator(lines[i + 1])) break;
    rows.push_back(lines[i]);
  }
  return rows;
}

// The columns Name, Id, Version, Available and (when present) Source, in that order, found by
// where the header's words start: the header words are in the display language, their order
// and positions are not. A header word with a blank inside it (as in some languages) would add
// a start; a true column start has a blank just before it in every row and a character at it in
// some row, which the blank inside a header word does not have below it.
std::optional<std::vector<std::size_t>> columns(std::string_view header,
                                                const std::vector<std::string>& rows) {
  std::vector<std::size_t> starts = word_starts(header);
  if (starts.size() > 5) {
    std::vector<std::size_t> kept{starts.front()};
    for (std::size_t k = 1; k < starts.size(); ++k) {
      const std::size_t p = starts[k];
      bool blank_before = true, filled = false;
      for (const auto& r : rows) {
        const auto g = glyphs(r);
        blank_before = blank_before && blank_at(r, g, p - 1);
        filled = filled || !blank_at(r, g, p);
      }
      if (blank_before && filled) kept.push_back(p);
    }
    starts = std::move(kept);
  }
  if (starts.size() < 4 || starts.size() > 5) return std::nullopt;
  return starts;
}

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

}  // namespace

std::string winget_cell(std::string_view row, std::size_t start, std::size_t end) {
  return cell(row, glyphs(row), start, end);
}

std::vector<SoftwareUpdate> parse_winget_upgrades(std::string_view output) {
  std::vector<SoftwareUpdate> out;
  std::vector<std::string> lines;
  for (auto l : split_lines(output)) lines.push_back(visible(l));
  // The header is the line above the first line of dashes.
  std::size_t sep = 1;
  while (sep < lines.size() && !(is_separator(lines[sep]) && !trim(lines[sep - 1]).empty())) ++sep;
  if (sep >= lines.size()) return out;
  const std::vector<std::string> rows = table_rows(lines, sep + 1);
  const auto c = columns(lines[sep - 1], rows);
  if (!c) return out;
  const std::size_t name = (*c)[0], id = (*c)[1], version = (*c)[2], available = (*c)[3];
  for (const auto& row : rows) {
    const auto g = glyphs(row);
    const std::size_t last = c->size() == 5 ? (*c)[4] : g.back().column;
    SoftwareUpdate u{cell(row, g, name, id),
                     cell(row, g, id, version),
                     cell(row, g, version, available),
                     cell(row, g, available, last),
                     "winget",
                     true,
                     false};
    if (u.name.empty() || u.id.empty() || u.available.empty()) break;
    // An id winget cannot be given (cut to the column's width with "…", or read as an option)
    // is shown but not offered for update.
    u.updatable = is_usable_package_id(u.id);
    // winget lists a package whose installed version it cannot tell (shown as the invariant
    // "Unknown") only because of --include-unknown; its upgrade needs the flag as well.
    u.include_unknown = equals_ascii_ci(u.current, "Unknown");
    out.push_back(std::move(u));
  }
  return out;
}

std::vector<SystemItem> parse_driver_updates(std::string_view output) {
  std::vector<SystemItem> out;
  for (auto line : split_lines(output)) {
    std::string_view t = trim(line);
    if (t.empty()) continue;
    out.push_back(SystemItem{std::string(t), "via Windows Update", "driver"});
  }
  return out;
}

std::vector<SoftwareUpdate> software_updates() {
  return parse_winget_upgrades(
      run_capture("winget", {"upgrade", "--include-unknown", "--accept-source-agreements"}));
}

std::vector<SystemItem> system_updates() {
  // Only what the query printed on standard output, and only from a run that exited with 0:
  // a warning or an error on standard error is no driver update.
  ProgramRun r = run_powershell_program(DRIVER_UPDATES_SCRIPT);
  if (!r.started || r.exit_code != 0) return {};
  return parse_driver_updates(r.out);
}

Result<std::string> update_software(const std::string& id, const std::string& manager,
                                    bool include_unknown) {
  if (manager != "winget") return Error{"Unsupported package manager on this platform."};
  if (!is_usable_package_id(id)) return Error{"Invalid package id."};
  // --exact: the id is matched as it is, never as a part of another package's id.
  std::vector<std::string> args{"upgrade", "--id", id, "--exact"};
  if (include_unknown) args.push_back("--include-unknown");
  for (const char* a : {"--silent", "--accept-source-agreements", "--accept-package-agreements"})
    args.push_back(a);
  ProgramRun r = run_program("winget", args);
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) {
    // winget writes its own errors to standard output, so that is the reason when stderr is blank.
    std::string_view msg = trim(r.err);
    if (msg.empty()) msg = trim(r.out);
    if (msg.empty()) return Error{"winget failed with exit code " + std::to_string(r.exit_code)};
    return Error{std::string(msg)};
  }
  return "Updated " + id + ".";
}

Result<Nothing> open_system_updater() {
  return start_detached("cmd", {"/c start ms-settings:windowsupdate"});
}

}  // namespace tolvaris
