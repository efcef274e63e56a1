#include "cleanup/recycle_bin.h"

#include "lib/process.h"
#include "lib/text.h"

namespace tolvaris {

namespace {

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !space(text[j])) ++j;
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// One reg add of a REG_DWORD value; the start error or reg's own complaint on failure.
Result<Nothing> reg_set_dword(const char* value, const char* data) {
  ProgramRun r = run_program("reg", {"add", STORAGE_POLICY_KEY, "/v", value, "/t", "REG_DWORD",
                                     "/d", data, "/f"});
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) {
    std::string_view msg = trim(r.err);
    if (msg.empty()) msg = trim(r.out);
    if (msg.empty()) return Error{"reg add failed with exit code " + std::to_string(r.exit_code)};
    return Error{std::string(msg)};
  }
  return Nothing{};
}

std::string run_script(const RecycleBinHooks& hooks, const char* script) {
  return hooks.powershell ? hooks.powershell(script) : run_powershell(script);
}

}  // namespace

RecycleBinStats parse_recycle_bin_stats(std::string_view text) {
  auto w = words(text);
  RecycleBinStats s;
  if (!w.empty()) s.count = parse_u64_or0(w[0]);
  if (w.size() > 1) s.bytes = Bytes{parse_u64_or0(w[1])};
  return s;
}

RecycleBinStats recycle_bin_stats_with(const RecycleBinHooks& hooks) {
  return parse_recycle_bin_stats(run_script(hooks, RECYCLE_BIN_STATS_SCRIPT));
}

RecycleBinStats recycle_bin_stats() { return recycle_bin_stats_with({}); }

TrashInfo trash_info() {
  RecycleBinStats s = recycle_bin_stats();
  return {true, s.bytes, s.count};
}

Bytes trash_size() { return recycle_bin_stats().bytes; }

std::vector<TrashItem> trash_items() { return {}; }

Result<Bytes> empty_trash_with(const RecycleBinHooks& hooks) {
  RecycleBinStats before = recycle_bin_stats_with(hooks);
  if (before.count == 0) return Bytes{0};
  (void)run_script(hooks, CLEAR_RECYCLE_BIN_SCRIPT);
  RecycleBinStats after = recycle_bin_stats_with(hooks);
  if (after.count >= before.count) return Error{EMPTY_TRASH_FAILED};
  // What really went: items that stayed (locked, in use) are not counted as freed.
  return before.bytes > after.bytes ? before.bytes - after.bytes : Bytes{0};
}

Result<Bytes> empty_trash() { return empty_trash_with({}); }

bool auto_empty_trash_status() {
  std::string out = run_capture("reg", {"query", STORAGE_POLICY_KEY, "/v", "08"});
  return to_lower_ascii(out).find("0x1") != std::string::npos;
}

Result<std::string> set_auto_empty_trash(bool enable) {
  if (enable) {
    for (auto [value, data] :
         {std::pair{"01", "1"}, std::pair{"08", "1"}, std::pair{"256", "30"}}) {
      auto r = reg_set_dword(value, data);
      if (!r) return Error{r.error()};
    }
    return std::string("Storage Sense will now empty the Recycle Bin after 30 days.");
  }
  auto r = reg_set_dword("08", "0");
  if (!r) return Error{r.error()};
  return std::string("Auto-empty Recycle Bin turned off.");
}

}  // namespace tolvaris
