// The `--once` answer of the group benchmarks: the groups' paths in the form the compare script
// reads from the other tool, or the error and exit code 1.
#pragma once

#include <cstdio>

namespace bench {

template <class Found>
int print_groups(const Found& found, const char* after_path, const char* after_group) {
  if (!found.ok()) {
    std::fprintf(stderr, "%s\n", found.error().c_str());
    return 1;
  }
  for (const auto& g : found.value()) {
    for (const auto& f : g.files) std::printf("%s%s", f.path.c_str(), after_path);
    std::printf("%s", after_group);
  }
  return 0;
}

}  // namespace bench
