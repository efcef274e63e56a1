// Readable names of the command table's argument kinds, for failure messages.
#pragma once

#include <string_view>

#include "commands/args.h"

namespace tolvaris::test {

inline std::string_view arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "text";
    case ArgKind::Flag: return "flag";
    case ArgKind::U64: return "u64";
    case ArgKind::OptU32: return "optional u32";
    case ArgKind::TextList: return "list of texts";
    case ArgKind::U32List: return "list of u32";
    case ArgKind::App: return "app handle";
  }
  return "?";
}

}  // namespace tolvaris::test
