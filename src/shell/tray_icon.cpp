#include "shell/tray_icon.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>

#include "tray/tray.h"
#include "shell/glib_error.h"
#include "shell/shell_app.h"

// Last: the X11 headers define macros (None, Status, ...) that clash with ordinary names.
#include <gdk/gdkx.h>

namespace tolvaris::shell {

namespace {

// The session bus, held for as long as the tray lives. The indicator asks GLib for the same
// shared connection; dropping our reference in between would let that shared object be torn
// down while the indicator fetches it, and the icon would then never register.
struct SessionBus {
  GDBusConnection* connection = nullptr;
  SessionBus() { connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr); }
  ~SessionBus() {
    if (connection != nullptr) g_object_unref(connection);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
};

bool watcher_on_bus(GDBusConnection* bus) {
  if (bus == nullptr) return false;
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "NameHasOwner",
                                            g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
                                            nullptr, nullptr);
  if (r == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(r, "(b)", &owned);
  g_variant_unref(r);
  return owned;
}

// Whether anything on this desktop shows tray icons: a StatusNotifier watcher on the session
// bus, or an XEmbed tray (the indicator's fallback). Without either the icon could never be
// clicked, and the window must not hide into nowhere.
Result<Nothing> notification_area_present(GDBusConnection* bus) {
  if (watcher_on_bus(bus)) return Nothing{};
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    Atom atom = XInternAtom(x, name.c_str(), False);
    if (XGetSelectionOwner(x, atom) != None) return Nothing{};
  }
#endif
  return Error{"no notification area on this desktop"};
}

// The indicator takes its image from a file: the default window icon, written once per run.
Result<std::string> write_icon_file(const AppContext& ctx) {
  std::string dir = std::string(g_get_user_runtime_dir()) + "/tolvaris";
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return Error{"cannot create " + dir};
  std::string path = dir + "/" + TRAY_ID + ".png";
  GdkPixbuf* pb =
      gdk_pixbuf_new_from_data(ctx.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, ctx.icon_size,
                               ctx.icon_size, ctx.icon_size * 4, nullptr, nullptr);
  GError* err = nullptr;
  bool saved = gdk_pixbuf_save(pb, path.c_str(), "png", &err, nullptr);
  g_object_unref(pb);
  if (!saved) return Error{take_error(err)};
  return path;
}

class IndicatorTray : public TrayIcon {
 public:
  IndicatorTray(ShellApp& app, std::unique_ptr<SessionBus> bus, AppIndicator* indicator)
      : app_(app), bus_(std::move(bus)), indicator_(indicator) {}
  ~IndicatorTray() override { g_object_unref(indicator_); }

  void set_readout(const std::string& title, const std::string& tooltip) override {
    app_indicator_set_label(indicator_, title.c_str(), "");
    // The indicator protocol has no tooltip; its title is what hosts show on hover.
    app_indicator_set_title(indicator_, tooltip.c_str());
  }

  static void on_item(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<IndicatorTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "tray-id"));
    if (on_tray_menu_event(tray->app_, id ? id : "") == TrayOutcome::Quit) tray->app_.exit(0);
  }

 private:
  ShellApp& app_;
  std::unique_ptr<SessionBus> bus_;  // released after the indicator, in the destructor body
  AppIndicator* indicator_;
};

}  // namespace

Result<std::shared_ptr<TrayIcon>> TrayIcon::build(ShellApp& app) {
  auto bus = std::make_unique<SessionBus>();
  if (auto present = notification_area_present(bus->connection); !present) {
    return Error{present.error()};
  }
  auto icon = write_icon_file(app.context());
  AppIndicator* indicator = app_indicator_new(TRAY_ID, icon ? icon.value().c_str() : "",
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (indicator == nullptr) return Error{"the tray icon could not be created"};
  auto tray = std::make_shared<IndicatorTray>(app, std::move(bus), indicator);

  GtkWidget* menu = gtk_menu_new();
  GtkWidget* open_item = nullptr;
  for (const auto& entry : tray_menu()) {
    GtkWidget* item = entry.separator() ? gtk_separator_menu_item_new()
                                        : gtk_menu_item_new_with_label(entry.text.c_str());
    if (!entry.separator()) {
      g_object_set_data_full(G_OBJECT(item), "tray-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(IndicatorTray::on_item), tray.get());
      if (entry.id == "tray_open") open_item = item;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  // Indicator hosts open the menu on a left click and give the program no click of its own;
  // the middle click ("secondary activate") opens the window instead.
  if (open_item != nullptr) app_indicator_set_secondary_activate_target(indicator, open_item);
  app_indicator_set_title(indicator, TRAY_TOOLTIP);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::shared_ptr<TrayIcon>(tray);
}

}  // namespace tolvaris::shell
