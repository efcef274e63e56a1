// The processor count the back end sizes its worker pools by.
#pragma once

namespace tolvaris {

// Processors available to this process (its affinity), else what the system reports; 0 when
// that cannot be read.
unsigned available_processors();

}  // namespace tolvaris
