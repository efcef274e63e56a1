// The system's Unicode case table.
#pragma once

namespace tolvaris {

// The simple lower case of one code point by the system's Unicode tables; the code point itself
// when it has none or the tables are missing.
char32_t unicode_lower(char32_t c);

}  // namespace tolvaris
