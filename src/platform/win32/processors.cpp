#include "platform/processors.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace tolvaris {

unsigned available_processors() {
  DWORD_PTR process = 0, system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return std::thread::hardware_concurrency();
}

}  // namespace tolvaris
