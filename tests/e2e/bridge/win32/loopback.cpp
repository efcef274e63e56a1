// The bridge's sockets on Windows (Winsock 2).
#include "../loopback.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>
#include <string>

namespace tolvaris::e2e::loopback {

namespace {

std::runtime_error failure(const char* what) {
  return std::runtime_error(std::string(what) + ": Winsock error " +
                            std::to_string(::WSAGetLastError()));
}

int clamp(std::size_t size) { return size > 1u << 30 ? 1 << 30 : static_cast<int>(size); }

}  // namespace

void start() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw failure("WSAStartup");
}

Listener listen_on_loopback() {
  // Not inherited by the programs the back end starts.
  const SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) throw failure("socket");
  // No other program may take over the port while the bridge holds it.
  BOOL exclusive = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 64) != 0) {
    const auto err = failure("bind");
    ::closesocket(s);
    throw err;
  }
  int len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return {static_cast<Socket>(s), ntohs(addr.sin_port)};
}

Socket accept_one(Socket listener) {
  const SOCKET c = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
  if (c == INVALID_SOCKET) return NO_SOCKET;
  ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
  return static_cast<Socket>(c);
}

long receive(Socket s, char* buf, std::size_t size) {
  return ::recv(static_cast<SOCKET>(s), buf, clamp(size), 0);
}

long send_some(Socket s, const char* buf, std::size_t size) {
  return ::send(static_cast<SOCKET>(s), buf, clamp(size), 0);
}

void close_socket(Socket s) {
  if (s != NO_SOCKET) ::closesocket(static_cast<SOCKET>(s));
}

}  // namespace tolvaris::e2e::loopback
