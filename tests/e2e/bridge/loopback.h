// The bridge's few socket calls, one side per system (posix/, win32/): a listener on 127.0.0.1
// and the accepted connections' reads and writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvaris::e2e::loopback {

// A socket handle; NO_SOCKET when there is none.
using Socket = std::intptr_t;
inline constexpr Socket NO_SOCKET = -1;

// Once, before any other call (Winsock's start-up; a peer that hangs up never stops the
// process on POSIX).
void start();

struct Listener {
  Socket socket = NO_SOCKET;
  std::uint16_t port = 0;
};
// Listens on 127.0.0.1 on a port the system picks; throws std::runtime_error on failure.
Listener listen_on_loopback();
// The next connection; NO_SOCKET when accepting failed.
Socket accept_one(Socket listener);
// Bytes read (0 at the end of the stream, negative on failure); interrupted calls are retried.
long receive(Socket s, char* buf, std::size_t size);
// Bytes written (negative on failure), never a signal for a peer that hung up.
long send_some(Socket s, const char* buf, std::size_t size);
void close_socket(Socket s);

}  // namespace tolvaris::e2e::loopback
