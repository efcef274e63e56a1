// The tray icon's model: its id, tooltip and menu, what its clicks do, and the readout of the
// reclaimable space. The ayatana binding in src/shell/ only draws this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tray/app_handle.h"
#include "cleanup/histories.h"

namespace tolvaris {

inline constexpr const char* TRAY_ID = "tolvaris-tray";
inline constexpr const char* TRAY_TOOLTIP = "Tolvaris \u2014 clean & protect";
inline constexpr std::uint64_t TRAY_REFRESH_SECS = 1800;
inline constexpr Bytes TRAY_TITLE_MIN_BYTES{209'715'200};  // 200 MiB

// One menu entry; an entry with an empty id is a separator.
struct TrayMenuEntry {
  std::string id;
  std::string text;
  bool separator() const { return id.empty(); }
};

// The menu in display order: Open, separator, Free up space…, Protection report…, separator,
// Quit. Every item is enabled and has no accelerator.
const std::vector<TrayMenuEntry>& tray_menu();

// What the shell must do after a menu or icon event beyond what the handler did itself.
enum class TrayOutcome { None, Quit };

// Menu handler: matches the item id exactly. "tray_quit" answers Quit (the shell ends the
// program with exit code 0); unknown ids do nothing.
TrayOutcome on_tray_menu_event(AppHandle& app, std::string_view item_id);

enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class TrayButton { Left, Right, Middle };
enum class TrayButtonState { Down, Up };

struct TrayIconEvent {
  TrayIconEventKind kind{TrayIconEventKind::Click};
  TrayButton button{TrayButton::Left};
  TrayButtonState state{TrayButtonState::Up};
};

// Icon handler: only the release of a left click shows the main window.
void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event);

struct TrayReadout {
  std::string title;  // empty: no title
  std::string tooltip;
};

// "just now", "5m ago", "3h ago", "2d ago" for `secs` seconds since the last cleanup.
std::string cleanup_age_text(std::uint64_t secs);

// The readout for `reclaimable` bytes and the cleanup history (oldest first) at `now_secs`.
TrayReadout tray_readout(Bytes reclaimable, const std::vector<CleanupEvent>& history,
                         UnixSeconds now_secs);

// Test seam for the readout's figures, so the refresh is tested without a disk scan; an empty
// member reads the real one.
struct TrayHooks {
  std::function<Bytes()> reclaimable;                  // the junk scan's total (scan_cleanup)
  std::function<std::vector<CleanupEvent>()> history;  // the cleanup history
  std::function<UnixSeconds()> now_secs;               // the clock
};

// Runs the junk scan, computes the readout and hands it to the shell (a no-op without a tray).
void refresh_tray_reclaimable(AppHandle& app);
void refresh_tray_reclaimable_with(AppHandle& app, const TrayHooks& hooks);

// Body of the detached refresh thread: refresh at once, then every TRAY_REFRESH_SECS.
[[noreturn]] void tray_refresh_loop(AppHandle& app);

}  // namespace tolvaris
