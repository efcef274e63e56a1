/*
 * Answers each audit with a new empty vector. The functions take no input, read no shared state
 * and do not depend on one another, so they can be called in any order, and an empty list is no
 * sign of a failed read.
 */
#include "security/inert_audits.h"

namespace tolvaris {

std::vector<CheckResult> wifi_audit() { return {}; }
std::vector<CheckResult> timemachine_audit() { return {}; }
std::vector<CheckResult> system_hijacks() { return {}; }
std::vector<CheckResult> integrity_audit() { return {}; }
std::vector<CheckResult> sharing_audit() { return {}; }
std::vector<NetworkListener> network_listeners() { return {}; }
std::vector<ScriptPersistenceItem> script_persistence() { return {}; }
std::vector<FlaggedApp> app_trust() { return {}; }
std::vector<SystemItem> system_extensions() { return {}; }
std::vector<PersistenceItem> persistence_audit() { return {}; }
std::vector<QuarantineItem> quarantine_scan() { return {}; }
std::vector<DownloadItem> recent_downloads() { return {}; }
std::vector<PermissionGrant> granted_permissions() { return {}; }

}  // namespace tolvaris
