#include "system/updates.h"

#include <algorithm>

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

const char* const DRIVER_UPDATES_SCRIPT =
    "try{ $s=New-Object -ComObject Microsoft.Update.Session; "
    "$r=$s.CreateUpdateSearcher().Search(\"IsInstalled=0 and Type='Driver'\"); "
    "$r.Updates | ForEach-Object { $_.Title } }catch{ '' }";

namespace {

// Byte offsets of the characters of UTF-8 text, plus its length at the end.
std::vector<std::size_t> char_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

std::string cell(std::string_view row, const std::vector<std::size_t>& starts, std::size_t start,
                 std::size_t end) {
  const std::size_t chars = starts.size() - 1;
  if (start >= chars || end <= start) return "";
  end = std::min(end, chars);
  return std::string(trim(row.substr(starts[start], starts[end] - starts[start])));
}

struct Columns {
  std::size_t name, id, version, available;
  std::size_t source;  // npos without it: the last column runs to each row's end
};

}  // namespace

std::string winget_cell(std::string_view row, std::size_t start, std::size_t end) {
  return cell(row, char_starts(row), start, end);
}

std::vector<SoftwareUpdate> parse_winget_upgrades(std::string_view output) {
  std::vector<SoftwareUpdate> out;
  auto lines = split_lines(output);
  auto has = [](std::string_view l, std::string_view w) {
    return l.find(w) != std::string_view::npos;
  };
  auto is_header = [&](std::string_view l) {
    return has(l, "Name") && has(l, "Id") && has(l, "Version") && has(l, "Available");
  };
  auto header = std::find_if(lines.begin(), lines.end(), is_header);
  if (header == lines.end()) return out;
  // winget draws its progress spinner with carriage returns before the header on the same
  // line; the columns start after the last one, where the rows start too.
  std::string_view h = *header;
  if (size_t cr = h.rfind('\r'); cr != std::string_view::npos) h.remove_prefix(cr + 1);
  // The header is ASCII, so its byte offsets are character positions too.
  const Columns c{h.find("Name"), h.find("Id"), h.find("Version"), h.find("Available"),
                  h.find("Source")};
  // The rows run from the separator to the first line that is no row: the count line
  // ("3 upgrades available."), a blank line, or the title of the next section ("The following
  // packages have an upgrade available, but require explicit targeting for upgrade:") with its
  // own table. What follows belongs to other sections and is not read.
  auto it = header + 1;
  while (it != lines.end() && trim(*it).starts_with("-")) ++it;
  for (; it != lines.end(); ++it) {
    std::string_view row = *it;
    std::string_view t = trim(row);
    if (t.empty() || t.ends_with(":") || is_header(row)) break;
    const auto starts = char_starts(row);
    const std::size_t last = c.source != std::string_view::npos ? c.source : starts.size() - 1;
    SoftwareUpdate u{cell(row, starts, c.name, c.id), cell(row, starts, c.id, c.version),
                     cell(row, starts, c.version, c.available),
                     cell(row, starts, c.available, last), "winget"};
    if (u.name.empty() || u.id.empty() || u.available.empty()) break;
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
  return parse_driver_updates(run_powershell(DRIVER_UPDATES_SCRIPT));
}

Result<std::string> update_software(const std::string& id, const std::string& manager) {
  if (manager != "winget") return Error{"Unsupported package manager on this platform."};
  // The id is winget's own argument; one that starts with "-" would be read as an option.
  if (!id.empty() && id.front() == '-') return Error{"Invalid package id."};
  ProgramRun r =
      run_program("winget", {"upgrade", "--id", id, "--silent", "--accept-source-agreements",
                             "--accept-package-agreements"});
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
