// The extensions of five Chromium browsers, each rated by the permissions its manifest asks for
// and checked against known malicious ids. Only reads files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaris {

struct ExtensionFinding {
  std::string browser;
  std::string name;
  std::string id;
  std::string path;
  std::string risk;
  std::vector<std::string> reasons;
  bool flagged{false};
  static constexpr void fields(auto& r, auto&& f) {
    f("browser", r.browser);
    f("name", r.name);
    f("id", r.id);
    f("path", r.path);
    f("risk", r.risk);
    f("reasons", r.reasons);
    f("flagged", r.flagged);
  }
};

struct ExtensionBrowser {
  const char* label;
  const char* folder;  // the extension folder, relative to the home
};
extern const std::vector<ExtensionBrowser> EXTENSION_BROWSERS;

struct ExtensionRating {
  std::string risk;  // "high", "med" or "low"
  std::vector<std::string> reasons;
  bool flagged = false;
};

// The risk rules: high-risk permissions, then medium ones, then all-sites patterns; a known
// malicious id makes the risk "high" with its reason first.
ExtensionRating rate_extension(std::string_view id, const std::vector<std::string>& permissions);

// The name shown: the manifest's name, or "(localized extension)" for an empty name or a
// "__MSG_" placeholder.
std::string extension_display_name(std::string_view manifest_name);

// Whether a sorts before b: by risk rank, then browser label, then lower-cased name.
bool extension_risk_order(const ExtensionFinding& a, const ExtensionFinding& b);

// The findings under one home folder, riskiest first.
std::vector<ExtensionFinding> browser_extensions_in(const std::string& home);

// The same under the user's home; empty without one.
std::vector<ExtensionFinding> browser_extensions();

}  // namespace tolvaris
