#include "platform/unicode.h"

#include <locale.h>
#include <wctype.h>

namespace tolvaris {

char32_t unicode_lower(char32_t c) {
  // The C.UTF-8 locale carries the Unicode case tables; the process locale is left alone.
  static const locale_t utf8 =
      ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == nullptr) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace tolvaris
