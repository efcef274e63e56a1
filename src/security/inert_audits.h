// Audits of the Protection view that have nothing to examine on Windows: each answers the
// empty list, so the page can call them on every platform and show that nothing was found.
#pragma once

#include <vector>

#include "lib/records.h"

namespace tolvaris {

std::vector<CheckResult> wifi_audit();
std::vector<CheckResult> timemachine_audit();
std::vector<CheckResult> system_hijacks();
std::vector<CheckResult> integrity_audit();
std::vector<CheckResult> sharing_audit();
std::vector<NetworkListener> network_listeners();
std::vector<ScriptPersistenceItem> script_persistence();
std::vector<FlaggedApp> app_trust();
std::vector<SystemItem> system_extensions();
std::vector<PersistenceItem> persistence_audit();
std::vector<QuarantineItem> quarantine_scan();
std::vector<DownloadItem> recent_downloads();
std::vector<PermissionGrant> granted_permissions();

}  // namespace tolvaris
