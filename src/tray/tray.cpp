/*
 * Turns tray clicks into calls on the application handle and keeps the tray's title and tooltip
 * current. The menu and icon handlers act at once, except that quitting is only reported back to
 * the caller. A refresh gathers the reclaimable bytes, the history and the time, has tray_readout
 * build the texts from them, and hands these to the handle. Nothing is remembered between
 * refreshes, so both texts are rebuilt in full each time.
 */
#include "tray/tray.h"

#include <chrono>
#include <thread>

#include "cleanup/cleanup_scan.h"
#include "cleanup/histories.h"
#include "lib/scan_state.h"
#include "lib/text.h"

namespace tolvaris {

const std::vector<TrayMenuEntry>& tray_menu() {
  static const std::vector<TrayMenuEntry> menu = {
      {"tray_open", "Open Tolvaris"},
      {"", ""},
      {"tray_clean", "Free up space\u2026"},
      {"tray_protect", "Protection report\u2026"},
      {"", ""},
      {"tray_quit", "Quit Tolvaris"},
  };
  return menu;
}

TrayOutcome on_tray_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == "tray_open") {
    app.show_main_window();
  } else if (item_id == "tray_clean") {
    app.show_main_window();
    // The inner quotes belong to the payload, which has to be JSON text: here a string, not a bare
    // word.
    app.emit("tray-nav", "\"cleanup\"");
  } else if (item_id == "tray_protect") {
    app.show_main_window();
    app.emit("tray-nav", "\"protection\"");
  } else if (item_id == "tray_quit") {
    return TrayOutcome::Quit;
  }
  return TrayOutcome::None;
}

void on_tray_icon_event(AppHandle& app, const TrayIconEvent& event) {
  if (event.kind == TrayIconEventKind::Click && event.button == TrayButton::Left &&
      event.state == TrayButtonState::Up) {
    app.show_main_window();
  }
}

std::string cleanup_age_text(std::uint64_t secs) {
  // Units are rounded down: 3599 seconds give "59m ago", 86399 give "23h ago" and 172799 give "1d
  // ago".
  if (secs < 60) return "just now";
  if (secs < 3600) return std::to_string(secs / 60) + "m ago";
  if (secs >= 86400) return std::to_string(secs / 86400) + "d ago";
  return std::to_string(secs / 3600) + "h ago";
}

TrayReadout tray_readout(Bytes reclaimable, const std::vector<CleanupEvent>& history,
                         UnixSeconds now_secs) {
  TrayReadout out;
  // Below the threshold the title stays empty; the tooltip still names the amount.
  if (reclaimable >= TRAY_TITLE_MIN_BYTES) out.title = format_size(reclaimable);

  Bytes freed{0};
  for (const auto& e : history) freed += e.bytes;

  out.tooltip = "Tolvaris \u2014 " + format_size(reclaimable) + " reclaimable";
  // A history that freed nothing leaves this part out but still gets its "last cleaned" part
  // below.
  if (freed > Bytes{0}) out.tooltip += " \u00b7 " + format_size(freed) + " freed all-time";
  if (!history.empty()) {
    // Events are appended, so the last one is the newest; one in the future counts as now.
    const UnixSeconds ts = history.back().ts;
    std::uint64_t secs = now_secs > ts ? now_secs.count() - ts.count() : 0;
    out.tooltip += " \u00b7 last cleaned " + cleanup_age_text(secs);
  }
  out.tooltip += " \u00b7 click to open";
  return out;
}

void refresh_tray_reclaimable(AppHandle& app) { refresh_tray_reclaimable_with(app, {}); }

void refresh_tray_reclaimable_with(AppHandle& app, const TrayHooks& hooks) {
  const Bytes reclaimable = hooks.reclaimable ? hooks.reclaimable() : scan_cleanup().total;
  const auto history = hooks.history ? hooks.history() : cleanup_history();
  // Read after the scan, so the age includes the time the scan took.
  const UnixSeconds now = hooks.now_secs ? hooks.now_secs() : now_unix_seconds();
  TrayReadout r = tray_readout(reclaimable, history, now);
  app.set_tray_readout(r.title, r.tooltip);
}

void tray_refresh_loop(AppHandle& app) {
  for (;;) {
    refresh_tray_reclaimable(app);
    // The pause starts when the refresh has ended, so the scan's duration adds to the interval.
    std::this_thread::sleep_for(std::chrono::seconds(TRAY_REFRESH_SECS));
  }
}

}  // namespace tolvaris
