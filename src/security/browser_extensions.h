// The extensions of five Chromium browsers, each rated by the permissions its manifest asks for
// and checked against known malicious ids. Only reads files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/records.h"

namespace tolvaris {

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
