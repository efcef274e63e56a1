#include "shell/smoke_check.h"

#include <cstdio>
#include <optional>
#include <string>

#include "shell/shell_app.h"

namespace tolvaris::shell {

namespace {

// What the page sees of its host, whether its own script (a module) ran (its start-up draws the
// Tools view's cards; the page sets no global of its own), a command round trip, an unknown
// command, a message without the token, the security policy refusing an inline script, and a
// value kept in local storage from the previous run. It also starts listening for "tray-nav",
// which the shell then sends.
constexpr const char* SCRIPT = R"JS(
const started = Date.now();
const drawn = () => document.querySelector("#tools-grid .tool-card") ?? undefined;
while (drawn() === undefined && Date.now() - started < 60000) {
  await new Promise((done) => setTimeout(done, 20));
}
const r = { host: typeof window.tolvarisHost, page_script: typeof drawn(),
            page_script_ms: Date.now() - started, title: document.title };
window.smokeEvents = [];
await window.tolvarisHost.listen("tray-nav", (e) => window.smokeEvents.push(e));
const inline = document.createElement("script");
inline.textContent = "window.smokeInlineRan = true;";
document.head.appendChild(inline);
r.inline_script_ran = window.smokeInlineRan === true;
r.app_info = await window.tolvarisHost.invoke("app_info", {});
try { await window.tolvarisHost.invoke("no_such_command", {}); r.unknown = "answered"; }
catch (e) { r.unknown = e; }
r.wrong_token = await window.webkit.messageHandlers.tolvaris.postMessage(
    JSON.stringify({ token: "x", kind: "invoke", command: "app_info", args: {} }));
r.stored = localStorage.getItem("tolvaris.smoke");
localStorage.setItem("tolvaris.smoke", "kept");
return JSON.stringify(r);
)JS";

// Runs after the shell has sent the event: what the listener received.
constexpr const char* EVENTS_SCRIPT = "return JSON.stringify(window.smokeEvents);";

// Ends a self-check that hangs; the test scripts' own waits are shorter, so a slow machine
// fails there with a reason, not here.
constexpr guint TIMEOUT_SECS = 240;

void say(const std::string& line) {
  static const gint64 start = g_get_monotonic_time();
  std::fprintf(stderr, "smoke: at %lld ms\n",
               static_cast<long long>((g_get_monotonic_time() - start) / 1000));
  std::fprintf(stdout, "smoke: %s\n", line.c_str());
  std::fflush(stdout);
}

struct Smoke {
  ShellApp* app;
  bool ran = false;
  bool closed = false;  // the page's close button was used once
};

// The script's answer as text; none (and the program ends with 1) when it failed.
std::optional<std::string> script_answer(GObject* source, GAsyncResult* result, Smoke* smoke) {
  GError* err = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &err);
  if (value == nullptr) {
    say(std::string("script failed: ") + (err ? err->message : "?"));
    g_clear_error(&err);
    smoke->app->exit(1);
    return std::nullopt;
  }
  gchar* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  g_object_unref(value);
  return out;
}

void on_events_done(GObject* source, GAsyncResult* result, gpointer user) {
  auto* smoke = static_cast<Smoke*>(user);
  if (auto text = script_answer(source, result, smoke)) {
    say("events " + *text);
    // The page's close button: without a tray this ends the program (exit code 0).
    say(std::string("closing the window") + (smoke->app->has_tray() ? " (tray present)" : ""));
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(source), "window.tolvarisHost.close()", -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    // With a tray the window only hides; the test then quits through the tray's menu.
    smoke->closed = true;
  }
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer user) {
  auto* smoke = static_cast<Smoke*>(user);
  auto text = script_answer(source, result, smoke);
  if (!text) return;
  say("answer " + *text);
  smoke->app->emit("tray-nav", "\"cleanup\"");
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(source), EVENTS_SCRIPT, -1,
                                                 nullptr, nullptr, nullptr, nullptr, on_events_done,
                                                 smoke);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
  auto* smoke = static_cast<Smoke*>(user);
  if (event != WEBKIT_LOAD_FINISHED || smoke->ran) return;
  smoke->ran = true;
  say(std::string("page loaded ") + webkit_web_view_get_uri(view));

  webkit_web_view_call_async_javascript_function(view, SCRIPT, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_script_done, smoke);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer user) {
  auto* smoke = static_cast<Smoke*>(user);
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
  say("window shown " + std::to_string(w) + "x" + std::to_string(h) +
      (gtk_window_get_decorated(GTK_WINDOW(widget)) ? " decorated" : " undecorated"));
  // Shown again (by the tray or a second start): closed again, so the next show is seen too.
  if (smoke->closed && smoke->app->has_tray()) {
    g_timeout_add(
        300,
        [](gpointer p) -> gboolean {
          auto* s = static_cast<Smoke*>(p);
          say("closing the window again");
          webkit_web_view_evaluate_javascript(s->app->view(), "window.tolvarisHost.close()", -1,
                                              nullptr, nullptr, nullptr, nullptr, nullptr);
          return G_SOURCE_REMOVE;
        },
        smoke);
  }
  return FALSE;
}

gboolean on_unmap(GtkWidget*, GdkEvent*, gpointer) {
  say("window hidden");
  return FALSE;
}

void on_load_failed_report(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  say(std::string("load failed ") + uri + ": " + error->message);
}

}  // namespace

void start_smoke_check(ShellApp& app) {
  if (g_getenv("TOLVARIS_SMOKE") == nullptr || app.view() == nullptr) return;
  auto* smoke = new Smoke{&app};  // lives until the program ends
  g_signal_connect(app.view(), "load-changed", G_CALLBACK(on_load_changed), smoke);
  g_signal_connect(app.view(), "load-failed", G_CALLBACK(on_load_failed_report), smoke);
  g_signal_connect(app.window(), "map-event", G_CALLBACK(on_map), smoke);
  g_signal_connect(app.window(), "unmap-event", G_CALLBACK(on_unmap), smoke);
  g_timeout_add_seconds(
      TIMEOUT_SECS,
      [](gpointer p) -> gboolean {
        say("timed out");
        static_cast<Smoke*>(p)->app->exit(1);
        return G_SOURCE_REMOVE;
      },
      smoke);
}

}  // namespace tolvaris::shell
