#include "security/security_report.h"

#include "lib/data_dir.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace tolvaris {

namespace {

// Why there is no home: the text the lookup of the variable that holds one fails with.
std::string missing_home_text() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (env_var(name)) continue;
    if (auto shown = env_var_shown(name)) {
      return "environment variable was not valid unicode: \"" + *shown + "\"";
    }
  }
  return "environment variable not found";
}

}  // namespace

std::string security_report_path(const std::string& home, UnixSeconds when) {
  std::string desktop = join_path(home, "Desktop");
  const std::string& folder = is_dir_followed(desktop) ? desktop : home;
  return join_path(folder, "Tolvaris-Security-Report-" + std::to_string(when.count()) + ".html");
}

Result<std::string> save_security_report(const std::string& html) {
  auto home = home_dir();
  if (!home) return Error{missing_home_text()};
  std::string path = security_report_path(*home, now_unix_seconds());
  auto written = write_file_atomic(path, html);
  if (!written) return Error{written.error()};
  return lossy_utf8(path);
}

bool is_saved_security_report(const std::string& path) {
  auto home = home_dir();
  if (!home) return false;
  // The saved name for 0 seconds: its folder and the name's fixed start and end.
  const std::string sample = security_report_path(*home, UnixSeconds{0});
  const std::string prefix = sample.substr(0, sample.size() - std::string("0.html").size());
  if (path.rfind(prefix, 0) != 0) return false;
  std::string_view digits(path);
  digits.remove_prefix(prefix.size());
  if (!digits.ends_with(".html")) return false;
  digits.remove_suffix(5);
  if (digits.empty()) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  return file_kind(path, false) == FileKind::Regular;
}

}  // namespace tolvaris
