// How many console columns a character takes, as a console (and winget's tables) count them.
#pragma once

namespace tolvaris {

// 2 for East Asian wide and fullwidth characters, 0 for combining marks, the zero-width
// joiner and variation selectors, 1 for everything else.
unsigned char_width(char32_t c);

}  // namespace tolvaris
