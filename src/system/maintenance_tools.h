// The one-click Windows maintenance tools: DNS cache, clipboard, Explorer, thumbnail and font
// caches, the Windows Update download cache, the component store and the free-space wipe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

struct WinMaintStatus {
  bool supported{false};
  Bytes update_cache{};
  std::string note;
  static constexpr void fields(auto& r, auto&& f) {
    f("supported", r.supported);
    f("update_cache", r.update_cache);
    f("note", r.note);
  }
};

// Prints the summed length of the files under the update download folder, or nothing.
extern const char* const UPDATE_CACHE_SIZE_SCRIPT;
// Stops the update services, empties the download folder and starts them again; exits 0.
extern const char* const CLEAN_UPDATE_CACHE_SCRIPT;
// Prints how many of the two update services are not running.
extern const char* const UPDATE_SERVICES_DOWN_SCRIPT;
extern const char* const COMPONENT_CLEANUP_SCRIPT;
extern const char* const PURGE_CLIPBOARD_SCRIPT;
extern const char* const CLEAR_THUMBNAILS_SCRIPT;
extern const char* const WIN_MAINT_NOTE;

// One of "flush_dns", "purge_clipboard", "restart_explorer", "clear_thumbnails",
// "flush_font_cache" (exact bytes); else "This tool isn't available on Windows.". Each fails
// with its own text when its program could not run or exited non-zero.
Result<std::string> run_tool(const std::string& id);

// The bytes given by the first line that reads as a decimal number; 0 when none does.
std::uint64_t parse_update_cache(std::string_view output);

WinMaintStatus win_maint_status();
Result<std::string> clean_win_updates();
Result<std::string> win_component_cleanup();
Result<std::string> wipe_free_space();

}  // namespace tolvaris
