#include "shell/app_context.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "lib/text.h"
#include "shell/embedded.h"

namespace tolvaris::shell {

namespace {

std::string required_config(const char* name) {
  auto text = config_file(name);
  if (!text) throw std::runtime_error(std::string("missing setting file ") + name);
  return *text;
}

WindowSettings read_window(const nlohmann::json& w) {
  WindowSettings s;
  s.label = w.at("label").get<std::string>();
  s.url = w.at("url").get<std::string>();
  s.title = w.at("title").get<std::string>();
  s.width = w.at("width").get<int>();
  s.height = w.at("height").get<int>();
  s.min_width = w.value("minWidth", 0);
  s.min_height = w.value("minHeight", 0);
  s.resizable = w.value("resizable", true);
  s.decorations = w.value("decorations", true);
  s.transparent = w.value("transparent", false);
  s.shadow = w.value("shadow", true);
  s.visible = w.value("visible", true);
  s.focus = w.value("focus", true);
  s.maximized = w.value("maximized", false);
  s.fullscreen = w.value("fullscreen", false);
  s.center = w.value("center", false);
  s.skip_taskbar = w.value("skipTaskbar", false);
  s.always_on_top = w.value("alwaysOnTop", false);
  return s;
}

}  // namespace

AppContext build_app_context() {
  AppContext ctx;
  auto settings = nlohmann::json::parse(required_config("window.json"));
  ctx.identifier = settings.at("identifier").get<std::string>();
  ctx.product_name = settings.at("productName").get<std::string>();
  ctx.version = settings.at("version").get<std::string>();
  bool found = false;
  for (const auto& w : settings.at("windows")) {
    if (w.at("label") == MAIN_WINDOW) {
      ctx.main = read_window(w);
      found = true;
    }
  }
  if (!found) throw std::runtime_error("no window \"main\" in the settings");

  std::vector<std::string> digests;
  for (const char* const* d = embedded_script_digests(); *d != nullptr; ++d)
    digests.emplace_back(*d);
  ctx.security_policy = page_security_policy(required_config("csp.txt"), digests);

  for (auto line : split_lines(required_config("permissions.txt"))) {
    auto t = trim(line);
    if (!t.empty() && t.front() != '#') ctx.permissions.emplace(t);
  }
  if (!page_file("/index.html")) throw std::runtime_error("the page is not in the program");

  ctx.icon_rgba = window_icon_rgba(ctx.icon_size);
  return ctx;
}

}  // namespace tolvaris::shell
