#include "cleanup/dev_junk.h"

namespace tolvaris {

std::vector<DevJunkItem> scan_dev_junk() { return {}; }

}  // namespace tolvaris
