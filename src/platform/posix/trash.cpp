#include "platform/trash.h"

#include <gio/gio.h>

namespace tolvaris {

Result<std::string> move_path_to_trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* err = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &err);
  g_object_unref(file);
  if (!ok) {
    std::string text = err != nullptr && err->message != nullptr ? err->message : "Trash failed";
    if (err != nullptr) g_error_free(err);
    return Error{text};
  }
  return std::string();
}

}  // namespace tolvaris
