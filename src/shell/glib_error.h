// A GLib error as text, freeing the error.
#pragma once

#include <glib.h>

#include <string>

namespace tolvaris::shell {

inline std::string take_error(GError* err) {
  std::string text = err ? err->message : "unknown error";
  if (err) g_error_free(err);
  return text;
}

}  // namespace tolvaris::shell
