#include "shell/shell_app.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands/page_message.h"
#include "lib/data_dir.h"
#include "lib/json.h"
#include "lib/text.h"
#include "shell/embedded.h"
#include "shell/glib_error.h"
#include "shell/host_script.h"
#include "shell/tray_icon.h"
#include "shell/web_view_tuning.h"

namespace tolvaris::shell {

namespace {

bool is_own_uri(std::string_view uri) { return uri.starts_with(std::string(PAGE_ORIGIN) + "/"); }

// The schemes the page's links may hand to the system's handler.
bool is_external_link(const std::string& uri) {
  gchar* scheme = g_uri_parse_scheme(uri.c_str());
  if (scheme == nullptr) return false;
  std::string s = scheme;
  g_free(scheme);
  for (auto& c : s) c = static_cast<char>(g_ascii_tolower(c));
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

const char* content_type(std::string_view path) {
  auto ends = [&](std::string_view e) {
    return path.size() >= e.size() && path.substr(path.size() - e.size()) == e;
  };
  if (ends(".html")) return "text/html";
  if (ends(".css")) return "text/css";
  if (ends(".js")) return "text/javascript";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".json")) return "application/json";
  return "application/octet-stream";
}

// A one-time reply to the page. The WebKit objects are only touched on the event loop's
// thread, whichever thread answers or drops the reply.
class PageReply {
 public:
  PageReply(WebKitScriptMessageReply* reply, JSCContext* ctx)
      : reply_(webkit_script_message_reply_ref(reply)), ctx_(JSC_CONTEXT(g_object_ref(ctx))) {}
  ~PageReply() {
    WebKitScriptMessageReply* r = reply_;
    JSCContext* c = ctx_;
    run_on_main([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
  PageReply(const PageReply&) = delete;
  PageReply& operator=(const PageReply&) = delete;

  static void send(const std::shared_ptr<PageReply>& self, std::string text) {
    run_on_main([self, text = std::move(text)] {
      if (self->done_) return;
      self->done_ = true;
      JSCValue* v = jsc_value_new_string(self->ctx_, text.c_str());
      webkit_script_message_reply_return_value(self->reply_, v);
      g_object_unref(v);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
  bool done_ = false;
};

}  // namespace

void run_on_main(std::function<void()> fn) {
  // Directly only while this thread runs the loop; never by acquiring an idle context from a
  // worker (g_main_context_invoke would), since GTK belongs to the main thread alone.
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

std::string ok_reply(const std::string& json_value) {
  return "{\"ok\":true,\"value\":" + json_value + "}";
}

std::string error_reply(const std::string& text) {
  return "{\"ok\":false,\"error\":" + json_quote(text) + "}";
}

// GTK and WebKit signal handlers, with the application as user data.
struct PageCallbacks {
  static void on_scheme(WebKitURISchemeRequest* request, gpointer user) {
    auto* app = static_cast<ShellApp*>(user);
    GError* err = nullptr;
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, &err);
    std::optional<std::string> body;
    std::string path;
    if (uri != nullptr) {
      const char* host = g_uri_get_host(uri);
      path = g_uri_get_path(uri);
      if (path.empty() || path == "/") path = "/" + app->context_.main.url;
      if (host != nullptr && std::string_view(host) == "app") body = page_file(path);
      g_uri_unref(uri);
    } else {
      g_clear_error(&err);
    }
    if (!body) {
      GError* missing =
          g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", path.c_str());
      webkit_uri_scheme_request_finish_error(request, missing);
      g_error_free(missing);
      return;
    }
    const gsize size = body->size();
    GBytes* bytes = g_bytes_new(body->data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    const char* type = content_type(path);
    webkit_uri_scheme_response_set_content_type(response, type);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type",
                                (std::string(type) + "; charset=utf-8").c_str());
    if (std::string_view(type) == "text/html") {
      soup_message_headers_append(headers, "Content-Security-Policy",
                                  app->context_.security_policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer user) {
    auto* app = static_cast<ShellApp*>(user);
    auto holder = std::make_shared<PageReply>(reply, jsc_value_get_context(value));
    auto answer = [holder](std::string text) { PageReply::send(holder, std::move(text)); };
    // Only the page of our own origin in the main view may talk to the back end.
    const char* uri = app->view_ ? webkit_web_view_get_uri(app->view_) : nullptr;
    if (!jsc_value_is_string(value) || uri == nullptr || !is_own_uri(uri)) {
      answer(error_reply("message refused"));
      return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    std::string message = text ? text : "";
    g_free(text);
    try {
      app->on_page_message(message, answer);
    } catch (const std::exception& e) {
      // Nothing may unwind into WebKit: a malformed message is refused with its reason.
      answer(error_reply(e.what()));
    }
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer user) {
    auto* app = static_cast<ShellApp*>(user);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    // Never a second window, never another origin in this one; a link the user opened in a
    // new window goes to the system's handler.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
        webkit_navigation_action_is_user_gesture(action) && is_external_link(uri)) {
      std::function<void(std::string)> ignore = [](std::string) {};
      app->open_url(uri, ignore);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  // Without a frame the window's edges are ours to make resizable: a strip along each edge.
  static constexpr int EDGE = 5;

  static bool edge_at(GtkWidget* widget, double x, double y, GdkWindowEdge& edge) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!gtk_window_get_resizable(GTK_WINDOW(top)) || gtk_window_is_maximized(GTK_WINDOW(top)))
      return false;
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    bool left = x < EDGE, right = x >= w - EDGE, up = y < EDGE, down = y >= h - EDGE;
    if (up && left)
      edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (up && right)
      edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (down && left)
      edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (down && right)
      edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (up)
      edge = GDK_WINDOW_EDGE_NORTH;
    else if (down)
      edge = GDK_WINDOW_EDGE_SOUTH;
    else if (left)
      edge = GDK_WINDOW_EDGE_WEST;
    else if (right)
      edge = GDK_WINDOW_EDGE_EAST;
    else
      return false;
    return true;
  }

  static gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer) {
    GdkWindowEdge edge;
    const char* name = nullptr;
    if (edge_at(widget, event->x, event->y, edge)) {
      static const char* names[] = {"nw-resize", "n-resize",  "ne-resize", "w-resize",
                                    "e-resize",  "sw-resize", "s-resize",  "se-resize"};
      name = names[edge];
    }
    GdkWindow* win = gtk_widget_get_window(widget);
    static bool had_cursor = false;
    if (name != nullptr) {
      GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(win), name);
      gdk_window_set_cursor(win, cursor);
      if (cursor) g_object_unref(cursor);
      had_cursor = true;
      return TRUE;
    }
    if (had_cursor) {
      gdk_window_set_cursor(win, nullptr);
      had_cursor = false;
    }
    return FALSE;
  }

  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer user) {
    auto* app = static_cast<ShellApp*>(user);
    GdkWindowEdge edge;
    if (event->type == GDK_BUTTON_PRESS && event->button == 1 &&
        edge_at(widget, event->x, event->y, edge)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(gtk_widget_get_toplevel(widget)), edge, 1,
                                   static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                                   event->time);
      return TRUE;
    }
    app->press_.button = static_cast<int>(event->button);
    app->press_.root_x = static_cast<int>(event->x_root);
    app->press_.root_y = static_cast<int>(event->y_root);
    app->press_.time = event->time;
    return FALSE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer user) {
    return static_cast<ShellApp*>(user)->on_close_request(MAIN_WINDOW) ? TRUE : FALSE;
  }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                        gpointer) {
    webkit_web_view_reload(view);
  }
};

ShellApp::ShellApp(AppContext context, std::vector<std::string> args, OpenRule may_open)
    : context_(std::move(context)),
      args_(std::move(args)),
      token_(random_hex(32)),
      may_open_(std::move(may_open)),
      dispatcher_(*this) {}

ShellApp::~ShellApp() = default;

bool ShellApp::build_window(std::string& error) {
  const WindowSettings& w = context_.main;

  // Local storage must outlive the process: keep the profile in the data folder.
  WebKitWebsiteDataManager* data = nullptr;
  if (auto dir = app_data_dir()) {
    std::string base = *dir + "/webview";
    data =
        webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                        (base + "/cache").c_str(), nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (web == nullptr) {
    error = "the web view could not be created";
    return false;
  }
  tune_web_context(web);
  webkit_web_context_register_uri_scheme(web, PAGE_SCHEME, PageCallbacks::on_scheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, PAGE_SCHEME);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, PAGE_SCHEME);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = page_interface_script(token_);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  g_signal_connect(content, "script-message-with-reply-received::tolvaris",
                   G_CALLBACK(PageCallbacks::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tolvaris",
                                                                         nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                       "user-content-manager", content, nullptr));
  g_object_unref(web);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  tune_web_view(settings, renders_in_software());
  if (g_getenv("TOLVARIS_SMOKE") != nullptr)
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  GdkRGBA clear = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &clear);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(PageCallbacks::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(PageCallbacks::on_create), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(PageCallbacks::on_button_press), this);
  g_signal_connect(view_, "motion-notify-event", G_CALLBACK(PageCallbacks::on_motion), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(PageCallbacks::on_web_process_terminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, w.title.c_str());
  gtk_window_set_default_size(win, w.width, w.height);
  if (w.min_width > 0 || w.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = w.min_width;
    geometry.min_height = w.min_height;
    gtk_window_set_geometry_hints(win, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(win, w.resizable);
  gtk_window_set_decorated(win, w.decorations);
  gtk_window_set_skip_taskbar_hint(win, w.skip_taskbar);
  gtk_window_set_keep_above(win, w.always_on_top);
  if (w.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (w.transparent) {
    // An RGBA visual where the screen has one; the page paints its own rounded surface.
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(window_, visual);
    gtk_widget_set_app_paintable(window_, TRUE);
  }
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(context_.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                             context_.icon_size, context_.icon_size,
                                             context_.icon_size * 4, nullptr, nullptr);
  gtk_window_set_icon(win, icon);
  g_object_unref(icon);
  g_signal_connect(window_, "delete-event", G_CALLBACK(PageCallbacks::on_delete), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  std::string start = std::string(PAGE_ORIGIN) + "/" + w.url;
  webkit_web_view_load_uri(view_, start.c_str());
  if (w.maximized) gtk_window_maximize(win);
  if (w.fullscreen) gtk_window_fullscreen(win);
  if (w.visible) {
    gtk_widget_show_all(window_);
    if (w.focus) gtk_window_present(win);
  }
  return true;
}

void ShellApp::setup() {
  auto tray = TrayIcon::build(*this);
  if (!tray) {
    std::fprintf(stderr, "tray init failed: %s\n", tray.error().c_str());
    return;
  }
  tray_ = std::move(tray).value();
}

int ShellApp::run() {
  if (!exiting_) gtk_main();
  if (window_ != nullptr) {
    gtk_widget_destroy(window_);
    window_ = nullptr;
    view_ = nullptr;
  }
  // Let the web processes take their leave (local storage is written by them).
  for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return exit_code_;
}

void ShellApp::exit(int code) {
  if (exiting_) return;  // the first reason to end stands
  exit_code_ = code;
  exiting_ = true;
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool ShellApp::on_close_request(const std::string& label) {
  if (label != MAIN_WINDOW) return false;
  if (!tray_) {
    // Without a tray a hidden window could never be reached again.
    exit(0);
    return true;
  }
  if (window_ != nullptr) gtk_widget_hide(window_);
  return true;
}

Result<Nothing> ShellApp::relaunch() {
  GError* err = nullptr;
  gchar* exe = g_file_read_link("/proc/self/exe", &err);
  if (exe == nullptr) return Error{take_error(err)};
  std::vector<char*> argv{exe};
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new instance is started (and reaped) apart from this one, which then ends.
  if (before_relaunch_) before_relaunch_();
  bool started = g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                               nullptr, &err);
  g_free(exe);
  if (!started) return Error{take_error(err)};
  exit(0);
  return Nothing{};
}

void ShellApp::show_main_window() {
  run_on_main([this] {
    if (window_ == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window_));
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
  });
}

void ShellApp::emit(const std::string& event, const std::string& json_payload) {
  std::string script = "window.tolvarisHost&&window.tolvarisHost._emit(" + json_quote(event) + "," +
                       json_payload + ")";
  run_on_main([this, script] {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  });
}

void ShellApp::set_tray_readout(const std::string& title, const std::string& tooltip) {
  run_on_main([this, title, tooltip] {
    if (tray_) tray_->set_readout(title, tooltip);
  });
}

void ShellApp::on_page_message(const std::string& text, std::function<void(std::string)> reply) {
  // The token first: a message without it is refused before it is read.
  std::optional<PageMessage> read = read_message_with_token(text, token_);
  if (!read) {
    reply(error_reply("message refused"));
    return;
  }
  PageMessage& parsed = *read;
  nlohmann::json& msg = parsed.value;
  const std::string kind = msg.value("kind", "");
  if (exiting_) return;  // the program is ending: nothing more is answered
  if (parsed.too_deep) {
    reply(error_reply(MESSAGE_TOO_DEEP));
    return;
  }
  if (kind == "invoke") {
    std::string name = msg.value("command", "");
    std::optional<nlohmann::json> args;
    if (!msg.value("raw", false))
      args = msg.contains("args") ? std::move(msg["args"]) : nlohmann::json::object();
    CommandRequest request{name, std::move(args), [reply](bool ok, std::string payload) {
                             reply(ok ? ok_reply(payload) : error_reply(payload));
                           }};
    bool handled = false;
    try {
      handled = dispatcher_.invoke_handler(std::move(request));
    } catch (const std::exception& e) {
      reply(error_reply(e.what()));
      return;
    }
    if (!handled) reply(error_reply(command_not_found(name)));
    return;
  }
  const std::string op = msg.value("op", "");
  if (!context_.permissions.count(kind + ":" + op)) {
    reply(error_reply(kind + "." + op + " not allowed"));
    return;
  }
  if (kind == "window") {
    window_op(op, reply);
  } else if (kind == "dialog" && op == "open") {
    open_folder(msg.value("title", ""), reply);
  } else if (kind == "opener" && op == "open-url") {
    open_url(msg.value("url", ""), reply);
  } else if (kind == "opener" && op == "open-path") {
    open_report(msg.value("path", ""), reply);
  } else {
    reply(ok_reply("null"));  // listening is the page script's own affair
  }
}

void ShellApp::window_op(const std::string& op, std::function<void(std::string)>& reply) {
  GtkWindow* win = GTK_WINDOW(window_);
  if (op == "minimize") {
    gtk_window_iconify(win);
  } else if (op == "toggle-maximize") {
    if (gtk_window_is_maximized(win)) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
  } else if (op == "close") {
    on_close_request(MAIN_WINDOW);
  } else if (op == "start-dragging") {
    if (press_.button == 1) {
      gtk_window_begin_move_drag(win, press_.button, press_.root_x, press_.root_y, press_.time);
    }
  }
  reply(ok_reply("null"));
}

void ShellApp::open_folder(const std::string& title, std::function<void(std::string)> reply) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), GTK_WINDOW(window_),
                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  auto* pending = new std::function<void(std::string)>(std::move(reply));
  g_object_set_data_full(G_OBJECT(dialog), "reply", pending, [](gpointer p) {
    delete static_cast<std::function<void(std::string)>*>(p);
  });
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer) {
                     auto* answer = static_cast<std::function<void(std::string)>*>(
                         g_object_get_data(G_OBJECT(d), "reply"));
                     std::string value = "null";
                     if (response == GTK_RESPONSE_ACCEPT) {
                       if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                         value = json_quote(path);
                         g_free(path);
                       }
                     }
                     (*answer)(ok_reply(value));
                     g_object_unref(d);
                   }),
                   nullptr);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void ShellApp::open_url(const std::string& url, std::function<void(std::string)>& reply) {
  if (!is_external_link(url)) {
    reply(error_reply("only http, https, mailto and tel links can be opened"));
    return;
  }
  // The desktop's default handler, started with an argument vector (no shell).
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
    reply(error_reply(take_error(err)));
    return;
  }
  reply(ok_reply("null"));
}

void ShellApp::open_report(const std::string& path, std::function<void(std::string)>& reply) {
  // Only a report the program saved itself: the page can never open other files this way.
  if (!may_open_ || !may_open_(path)) {
    reply(error_reply("only a saved security report can be opened"));
    return;
  }
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  GError* err = nullptr;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &err);
  g_free(uri);
  reply(opened ? ok_reply("null") : error_reply(take_error(err)));
}

}  // namespace tolvaris::shell
