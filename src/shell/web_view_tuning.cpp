#include "shell/web_view_tuning.h"

#include <glib.h>

#include <filesystem>
#include <string_view>

namespace tolvaris::shell {

bool renders_in_software() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return true;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().starts_with("renderD")) return false;
  }
  return true;
}

void tune_web_context(WebKitWebContext* context) {
  // The page comes from memory and never navigates: caching its resources only costs memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

void tune_web_view(WebKitSettings* settings, bool software) {
  // One page that stays loaded: nothing to keep for going back, no WebGL, media or audio.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  // Composited layers drawn with a software GL cost several cores while anything moves and
  // hundreds of megabytes for their textures; painting the page directly is far cheaper there.
  if (software) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace tolvaris::shell
