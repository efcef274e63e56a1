/*
 * Reports the build's APP_VERSION together with a fixed platform name.
 */
#include "commands/app_info.h"

#include "lib/data_dir.h"

namespace tolvaris {

AppInfo app_info() { return AppInfo{APP_VERSION, "windows"}; }

}  // namespace tolvaris
