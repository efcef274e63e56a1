#include "platform/thread.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

unsigned __stdcall thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return 0;
}

}  // namespace

Result<Nothing> start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
  auto* arg = new std::function<void()>(std::move(body));
  // Through the C runtime, so the thread has its per-thread state. The size reserves the
  // stack (the committed part grows as it is used), as pthread_attr_setstacksize does.
  _doserrno = 0;
  const std::uintptr_t thread =
      ::_beginthreadex(nullptr, static_cast<unsigned>(std::min<std::size_t>(stack_bytes, UINT_MAX)),
                       thread_main, arg, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == 0) {
    const unsigned long code = _doserrno;
    const int err = errno;
    delete arg;
    // The system's own text when the runtime kept its error, else the runtime's.
    if (code != 0) return Error{system_error(static_cast<int>(code)).text()};
    return Error{std::strerror(err)};
  }
  // Detached: nobody waits for its end.
  ::CloseHandle(reinterpret_cast<HANDLE>(thread));
  return Nothing{};
}

}  // namespace tolvaris
