// The desktop shell on GTK 3 and WebKitGTK: the one window "main" with the embedded page, the
// command channel, the tray, and what the back end may ask of the running application.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tray/app_handle.h"
#include "commands/dispatcher.h"
#include "shell/app_context.h"

namespace tolvaris::shell {

class TrayIcon;

// Runs `fn` on the event loop's thread (at once when already there).
void run_on_main(std::function<void()> fn);

class ShellApp : public AppHandle {
 public:
  // `may_open` says which files the page may hand to the desktop's default program.
  using OpenRule = std::function<bool(const std::string& path)>;
  ShellApp(AppContext context, std::vector<std::string> args, OpenRule may_open);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // Creates the window "main" and its page; false with `error` set when that fails.
  bool build_window(std::string& error);
  // The setup hook: builds the tray (going on without one on failure).
  void setup();
  // Runs the event loop; answers the exit code once the application has ended.
  int run();
  // Ends the event loop with this exit code.
  void exit(int code);
  // Runs just before a relaunch starts the program again.
  void set_before_relaunch(std::function<void()> fn) { before_relaunch_ = std::move(fn); }

  // AppHandle
  Result<Nothing> relaunch() override;
  void show_main_window() override;
  void emit(const std::string& event, const std::string& json_payload) override;
  void set_tray_readout(const std::string& title, const std::string& tooltip) override;

  const AppContext& context() const { return context_; }
  bool has_tray() const { return tray_ != nullptr; }
  GtkWidget* window() const { return window_; }
  WebKitWebView* view() const { return view_; }

  // The close request of a window: "main" is hidden (or, without a tray, the program ends).
  bool on_close_request(const std::string& label);
  // A message from the page's interface script; answered through `reply` (JSON text).
  void on_page_message(const std::string& text, std::function<void(std::string)> reply);

 private:
  void window_op(const std::string& op, std::function<void(std::string)>& reply);
  void open_folder(const std::string& title, std::function<void(std::string)> reply);
  void open_url(const std::string& url, std::function<void(std::string)>& reply);
  void open_report(const std::string& path, std::function<void(std::string)>& reply);

  AppContext context_;
  std::vector<std::string> args_;  // the command line without the program path
  std::string token_;              // ties the page's messages to this run
  OpenRule may_open_;
  Dispatcher dispatcher_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<TrayIcon> tray_;
  int exit_code_ = 0;
  bool exiting_ = false;
  std::function<void()> before_relaunch_;
  // The last button press in the page, for dragging the window by its title bar.
  struct Press {
    int button = 0;
    int root_x = 0, root_y = 0;
    guint32 time = 0;
  } press_;

  friend struct PageCallbacks;
};

// Answers for the page interface: {"ok":true,"value":...} / {"ok":false,"error":"..."}.
std::string ok_reply(const std::string& json_value);
std::string error_reply(const std::string& text);

}  // namespace tolvaris::shell
