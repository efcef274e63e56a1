// The claim on Windows: a named mutex in the session's namespace whose existence is the claim,
// and a named pipe beside it that only this user may open.
//
// The mutex is held as an object, not owned as a lock: whoever creates it holds the claim while
// its handle is open, and a later start that finds it already there has found a holder. A
// mutex's ownership belongs to a thread (and is taken again by the same thread at will), while
// the claim belongs to the InstanceClaim object, whatever thread made or ends it; the object's
// life is its handle's, which the system closes when a process ends however it ends.
//
// Both names come from the user's SID and the data folder's identity (its volume and file
// number), so each user has one claim per data folder — one in all, for the program's one data
// folder — however the folder's path is spelt. The mutex lives in Local\, the session's
// namespace; the pipe's name carries the session's number to the same effect, since pipe names
// are machine-wide.
//
// The pipe's instances are opened overlapped: each connection keeps one read outstanding whose
// event the waits watch, the listening instances wait for a client through ConnectNamedPipe
// with an event of their own, and the waker is an event. A wait watches the waker, the
// listening instances and every connection given: the protocol's 32 connections at most keep it
// within WaitForMultipleObjects' 64 handles (more are looked at in turns).
#include "platform/instance_claim.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/win32/user_sid.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

using Clock = std::chrono::steady_clock;

// Instances waiting for a later start at once; more wait in WaitNamedPipeW until one is free.
constexpr int MAX_LISTENERS = 8;
constexpr DWORD PIPE_BUFFER = 4096;

// Milliseconds from now to `deadline`, rounded up so a wait never ends just short of it; 0 once
// it has passed.
DWORD ms_until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<DWORD>(std::clamp<decltype(left)>(left, 0, 0x7FFFFFFF));
}

bool signaled(HANDLE h) { return ::WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }

// Waits until one of `handles` is signaled or `ms` pass; false when the wait itself failed.
// Past WaitForMultipleObjects' limit the handles are looked at in turns, a few milliseconds
// apart.
bool wait_any(const std::vector<HANDLE>& handles, DWORD ms) {
  if (handles.size() <= MAXIMUM_WAIT_OBJECTS) {
    return ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                    ms) != WAIT_FAILED;
  }
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    for (std::size_t at = 0; at < handles.size(); at += MAXIMUM_WAIT_OBJECTS) {
      const DWORD n =
          static_cast<DWORD>(std::min<std::size_t>(MAXIMUM_WAIT_OBJECTS, handles.size() - at));
      const DWORD r = ::WaitForMultipleObjects(n, handles.data() + at, FALSE, 0);
      if (r == WAIT_FAILED) return false;
      if (r != WAIT_TIMEOUT) return true;
    }
    if (ms != INFINITE && Clock::now() >= until) return true;
    ::Sleep(5);
  }
}

// Waits for an overlapped operation started on `h` to finish, at most `ms` (INFINITE: however
// long); one that does not is cancelled. The bytes it moved, or none when it failed.
std::optional<DWORD> finish(HANDLE h, OVERLAPPED& ov, DWORD ms) {
  DWORD n = 0;
  if (::WaitForSingleObject(ov.hEvent, ms) != WAIT_OBJECT_0) {
    ::CancelIoEx(h, &ov);
    if (!::GetOverlappedResult(h, &ov, &n, TRUE) || n == 0) return std::nullopt;
    return n;  // it finished while being cancelled
  }
  if (!::GetOverlappedResult(h, &ov, &n, FALSE)) return std::nullopt;
  return n;
}

// Whether the process `pid` runs as this process's user.
bool is_same_user(DWORD pid) {
  auto me = UserSid::current();
  auto them = UserSid::of_process(pid);
  return me && them && *me == *them;
}

std::wstring hex(std::uint64_t v) {
  wchar_t buf[17];
  std::swprintf(buf, 17, L"%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// The data folder's identity: its volume and its number there (128 bits where the file system
// has them).
std::optional<std::wstring> folder_identity(HANDLE dir) {
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(dir, FileIdInfo, &id, sizeof id)) {
    std::uint64_t lo = 0, hi = 0;
    static_assert(sizeof id.FileId == 16);
    std::memcpy(&lo, id.FileId.Identifier, 8);
    std::memcpy(&hi, id.FileId.Identifier + 8, 8);
    return hex(id.VolumeSerialNumber) + L"-" + hex(hi) + hex(lo);
  }
  BY_HANDLE_FILE_INFORMATION bh{};
  if (!::GetFileInformationByHandle(dir, &bh)) return std::nullopt;
  return hex(bh.dwVolumeSerialNumber) + L"-" + hex(0) +
         hex((static_cast<std::uint64_t>(bh.nFileIndexHigh) << 32) | bh.nFileIndexLow);
}

HANDLE new_event() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

}  // namespace

// One end of a connection: a pipe handle opened overlapped, with at most one read outstanding.
struct InstanceConnection::Impl {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  bool holder_end = false;      // the holder's end (a pipe instance), else a later start's
  DWORD write_ms = 0;           // each write's wait
  HANDLE read_event = nullptr;  // signaled when the outstanding read ends, or there is none
  OVERLAPPED read_ov{};
  bool reading = false;
  bool ended = false;  // the other end closed, or reading failed
  std::string got;     // arrived, not yet taken
  char buf[512];

  Impl(HANDLE h, bool holder, DWORD ms) : pipe(h), holder_end(holder), write_ms(ms) {
    read_event = new_event();
    if (!read_event) ended = true;
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  ~Impl() {
    if (reading) {
      ::CancelIoEx(pipe, &read_ov);
      DWORD n = 0;
      ::GetOverlappedResult(pipe, &read_ov, &n, TRUE);
    }
    // A plain close: what was written stays for the other end to read before it sees the end
    // (DisconnectNamedPipe would throw it away).
    ::CloseHandle(pipe);
    if (read_event) ::CloseHandle(read_event);
  }

  // Takes in what the outstanding read brought, if it has ended.
  void settle() {
    if (!reading) return;
    DWORD n = 0;
    if (::GetOverlappedResult(pipe, &read_ov, &n, FALSE)) {
      reading = false;
      got.append(buf, n);
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
      reading = false;
      ended = true;  // ERROR_BROKEN_PIPE: the other end closed
    }
  }

  // Starts a read when none is outstanding and nothing waits to be taken.
  void arm() {
    settle();
    if (reading || ended || !got.empty()) return;
    ::ResetEvent(read_event);
    read_ov = OVERLAPPED{};
    read_ov.hEvent = read_event;
    if (::ReadFile(pipe, buf, sizeof buf, nullptr, &read_ov) ||
        ::GetLastError() == ERROR_IO_PENDING) {
      reading = true;
      settle();  // it may have ended at once
    } else {
      ended = true;
    }
    if (!reading) ::SetEvent(read_event);
  }

  // Bytes are there to take, or the end.
  bool ready() const { return ended || !got.empty(); }
};

struct InstanceWaker::Impl {
  HANDLE event = nullptr;
  ~Impl() {
    if (event) ::CloseHandle(event);
  }
};

// One pipe instance waiting for a later start to connect.
struct Listener {
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE event = nullptr;
  OVERLAPPED ov{};
  bool connected = false;

  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() { close(); }

  bool open() const { return pipe != INVALID_HANDLE_VALUE; }

  void close() {
    if (open()) {
      if (!connected) {
        ::CancelIoEx(pipe, &ov);
        DWORD n = 0;
        ::GetOverlappedResult(pipe, &ov, &n, TRUE);
      }
      ::CloseHandle(pipe);
      pipe = INVALID_HANDLE_VALUE;
    }
    if (event) ::CloseHandle(std::exchange(event, nullptr));
    connected = false;
  }

  // Starts waiting for a client on the instance `h`; false, and the system's error, when not.
  bool start(HANDLE h) {
    pipe = h;
    if (!event) event = new_event();
    if (!event) return false;
    for (;;) {
      connected = false;
      ::ResetEvent(event);
      ov = OVERLAPPED{};
      ov.hEvent = event;
      if (::ConnectNamedPipe(pipe, &ov)) break;  // connected at once
      const DWORD err = ::GetLastError();
      if (err == ERROR_IO_PENDING) return true;
      if (err == ERROR_PIPE_CONNECTED) break;  // a client came between creation and now
      if (err == ERROR_NO_DATA && ::DisconnectNamedPipe(pipe)) continue;  // it left again
      return false;
    }
    connected = true;
    ::SetEvent(event);
    return true;
  }

  // Whether a client has connected.
  bool poll() {
    if (connected || !open()) return connected;
    DWORD n = 0;
    if (::GetOverlappedResult(pipe, &ov, &n, FALSE)) {
      connected = true;
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
      // The client left before it was taken: wait for the next one on the same instance.
      ::DisconnectNamedPipe(pipe);
      HANDLE h = std::exchange(pipe, INVALID_HANDLE_VALUE);
      if (!start(h)) {
        ::CloseHandle(h);
        pipe = INVALID_HANDLE_VALUE;
      }
    }
    return connected;
  }
};

struct InstanceEndpoint::Impl {
  std::wstring pipe_name;
  std::optional<UserOnlySecurity> security;
  std::vector<std::unique_ptr<Listener>> listeners;

  // A new instance of the pipe; the first one made must be the pipe's first anywhere, so a pipe
  // of that name that someone else made is never served.
  HANDLE make_instance(bool first) {
    const DWORD open_mode =
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    return ::CreateNamedPipeW(pipe_name.c_str(), open_mode,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT |
                                  PIPE_REJECT_REMOTE_CLIENTS,
                              PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER, PIPE_BUFFER, 0,
                              security->attributes());
  }

  // Gives every slot a listening instance again where it lost one.
  void refill() {
    for (auto& l : listeners) {
      if (l->open()) continue;
      HANDLE h = make_instance(false);
      if (h == INVALID_HANDLE_VALUE) continue;
      if (!l->start(h)) l->close();
    }
  }
};

struct InstanceClaim::Impl {
  std::string name;         // the mutex's, for messages
  std::wstring mutex_name;  // Local\…
  std::wstring pipe_name;   // \\.\pipe\…
  std::optional<UserOnlySecurity> security;
  HANDLE mutex = nullptr;  // held: the claim

  ~Impl() {
    if (mutex) ::CloseHandle(mutex);
  }
};

// The connection.

InstanceConnection::InstanceConnection() = default;
InstanceConnection::InstanceConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceConnection::InstanceConnection(InstanceConnection&&) noexcept = default;
InstanceConnection& InstanceConnection::operator=(InstanceConnection&&) noexcept = default;
InstanceConnection::~InstanceConnection() = default;

InstanceConnection::operator bool() const { return impl_ != nullptr; }
void InstanceConnection::close() { impl_.reset(); }

std::optional<std::string> InstanceConnection::read_available(std::size_t max) {
  Impl& c = *impl_;
  c.arm();
  if (!c.got.empty()) {
    const std::size_t n = std::min(max, c.got.size());
    std::string out = c.got.substr(0, n);
    c.got.erase(0, n);
    return out;
  }
  if (c.ended) return std::nullopt;
  return std::string();
}

bool InstanceConnection::wait_for_bytes(Clock::time_point deadline) const {
  const DWORD ms = ms_until(deadline);
  if (ms == 0) return false;
  Impl& c = *impl_;
  c.arm();
  if (c.ready()) return true;
  return ::WaitForSingleObject(c.read_event, ms) != WAIT_FAILED;
}

bool InstanceConnection::write_all(std::string_view bytes) {
  Impl& c = *impl_;
  HANDLE ev = new_event();
  if (!ev) return false;
  bool ok = true;
  while (ok && !bytes.empty()) {
    OVERLAPPED ov{};
    ov.hEvent = ev;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), PIPE_BUFFER));
    if (!::WriteFile(c.pipe, bytes.data(), chunk, nullptr, &ov) &&
        ::GetLastError() != ERROR_IO_PENDING) {
      ok = false;
      break;
    }
    auto n = finish(c.pipe, ov, c.write_ms);
    if (!n || *n == 0) {
      ok = false;
    } else {
      bytes.remove_prefix(*n);
    }
  }
  ::CloseHandle(ev);
  return ok;
}

void InstanceConnection::write_without_waiting(std::string_view bytes) {
  Impl& c = *impl_;
  HANDLE ev = new_event();
  if (!ev) return;
  OVERLAPPED ov{};
  ov.hEvent = ev;
  // Into an empty buffer a short write ends at once; one that would wait is called off.
  const DWORD len = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), PIPE_BUFFER));
  if (::WriteFile(c.pipe, bytes.data(), len, nullptr, &ov) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    (void)finish(c.pipe, ov, 0);
  }
  ::CloseHandle(ev);
}

bool InstanceConnection::peer_is_same_user() const {
  ULONG pid = 0;
  const BOOL told = impl_->holder_end ? ::GetNamedPipeClientProcessId(impl_->pipe, &pid)
                                      : ::GetNamedPipeServerProcessId(impl_->pipe, &pid);
  return told && is_same_user(pid);
}

// The waker: an event that stays set once woken.

InstanceWaker::InstanceWaker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceWaker::InstanceWaker(InstanceWaker&&) noexcept = default;
InstanceWaker& InstanceWaker::operator=(InstanceWaker&&) noexcept = default;
InstanceWaker::~InstanceWaker() = default;

Result<InstanceWaker> InstanceWaker::make() {
  auto impl = std::make_unique<Impl>();
  impl->event = new_event();
  if (!impl->event) return Error{last_error().text()};
  return InstanceWaker(std::move(impl));
}

void InstanceWaker::wake() { ::SetEvent(impl_->event); }

// The endpoint: the pipe's listening instances.

InstanceEndpoint::InstanceEndpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceEndpoint::InstanceEndpoint(InstanceEndpoint&&) noexcept = default;
InstanceEndpoint& InstanceEndpoint::operator=(InstanceEndpoint&&) noexcept = default;
InstanceEndpoint::~InstanceEndpoint() = default;

InstanceEndpoint::Ready InstanceEndpoint::wait(
    const InstanceWaker& waker, std::span<const InstanceConnection* const> connections,
    std::optional<Clock::time_point> deadline) const {
  Ready ready;
  ready.has_bytes.assign(connections.size(), false);
  impl_->refill();
  std::vector<HANDLE> handles = {waker.impl_->event};
  bool now = false;  // something is ready already: look, do not wait
  for (auto& l : impl_->listeners) {
    if (!l->open()) continue;
    handles.push_back(l->event);
    now = l->poll() || now;
  }
  for (const InstanceConnection* c : connections) {
    c->impl_->arm();
    handles.push_back(c->impl_->read_event);
    now = now || c->impl_->ready();
  }
  const DWORD ms = now ? 0 : deadline ? ms_until(*deadline) : INFINITE;
  if (!wait_any(handles, ms)) {
    ready.failed = true;
    return ready;
  }
  ready.woken = signaled(waker.impl_->event);
  for (auto& l : impl_->listeners) ready.incoming = l->poll() || ready.incoming;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    InstanceConnection::Impl& c = *connections[i]->impl_;
    c.settle();
    ready.has_bytes[i] = c.ready();
  }
  return ready;
}

InstanceConnection InstanceEndpoint::accept() {
  for (auto& l : impl_->listeners) {
    if (!l->poll()) continue;
    // The connected instance becomes the connection; a new one listens in its place.
    HANDLE connected = std::exchange(l->pipe, INVALID_HANDLE_VALUE);
    l->connected = false;
    HANDLE next = impl_->make_instance(false);
    if (next != INVALID_HANDLE_VALUE && !l->start(next)) {
      ::CloseHandle(next);
      l->pipe = INVALID_HANDLE_VALUE;
    }
    // Never waits: its writes are given no time (0 ms), its reads never wait anyway.
    return InstanceConnection(std::make_unique<InstanceConnection::Impl>(connected, true, 0));
  }
  return {};
}

// The claim: the mutex's existence.

InstanceClaim::InstanceClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceClaim::InstanceClaim(InstanceClaim&&) noexcept = default;
InstanceClaim& InstanceClaim::operator=(InstanceClaim&&) noexcept = default;
InstanceClaim::~InstanceClaim() = default;

Result<InstanceClaim> InstanceClaim::open(const std::string& dir) {
  HANDLE h = ::CreateFileW(win32_path(dir).c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Error{"cannot open " + dir + ": " + last_error().text()};
  FILE_BASIC_INFO basic{};
  const bool folder = ::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) &&
                      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  auto identity = folder ? folder_identity(h) : std::nullopt;
  ::CloseHandle(h);
  if (!folder) return Error{"cannot open " + dir + ": " + system_error(ERROR_DIRECTORY).text()};
  if (!identity) return Error{"cannot open " + dir + ": " + last_error().text()};
  SysError why;
  auto me = UserSid::current(&why);
  if (!me) return Error{"cannot tell this process's user: " + why.text()};
  auto impl = std::make_unique<Impl>();
  impl->security = UserOnlySecurity::make(*me, &why);
  if (!impl->security) return Error{"cannot make the claim's security: " + why.text()};
  DWORD session = 0;
  ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
  const std::wstring base = L"Tolvaris.instance." + me->text() + L"." + *identity;
  impl->mutex_name = L"Local\\" + base;
  impl->pipe_name = L"\\\\.\\pipe\\" + base + L"." + std::to_wstring(session);
  impl->name = from_wide(impl->mutex_name);
  return InstanceClaim(std::move(impl));
}

const std::string& InstanceClaim::name() const { return impl_->name; }

Result<InstanceClaim::Take> InstanceClaim::take() {
  if (impl_->mutex) return Take::Taken;
  // Only the right to wait on it is asked, so one this user may not use fails rather than
  // counting as held.
  HANDLE m =
      ::CreateMutexExW(impl_->security->attributes(), impl_->mutex_name.c_str(), 0, SYNCHRONIZE);
  if (!m) return Error{last_error().text()};
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(m);
    return Take::HeldElsewhere;
  }
  impl_->mutex = m;
  return Take::Taken;
}

Result<InstanceEndpoint> InstanceClaim::listen(int backlog) {
  auto impl = std::make_unique<InstanceEndpoint::Impl>();
  impl->pipe_name = impl_->pipe_name;
  SysError why;
  auto me = UserSid::current(&why);
  if (me) impl->security = UserOnlySecurity::make(*me, &why);
  if (!impl->security) return Error{why.text()};
  // The first instance: a previous holder's pipe lingers while a later start it answered has
  // not yet closed its end; give that a moment.
  HANDLE first = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 20; ++attempt) {
    first = impl->make_instance(true);
    if (first != INVALID_HANDLE_VALUE) break;
    const DWORD err = ::GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_PIPE_BUSY) break;
    ::Sleep(50);
    ::SetLastError(err);
  }
  if (first == INVALID_HANDLE_VALUE) return Error{last_error().text()};
  const int count = std::clamp(backlog, 1, MAX_LISTENERS);
  for (int i = 0; i < count; ++i) {
    HANDLE h = i == 0 ? first : impl->make_instance(false);
    if (h == INVALID_HANDLE_VALUE) return Error{last_error().text()};
    auto l = std::make_unique<Listener>();
    if (!l->start(h)) {
      std::string text = last_error().text();
      ::CloseHandle(h);
      return Error{text};
    }
    impl->listeners.push_back(std::move(l));
  }
  return InstanceEndpoint(std::move(impl));
}

InstanceConnection InstanceClaim::connect_to_holder(long wait_ms) const {
  const DWORD patience = static_cast<DWORD>(std::clamp<long>(wait_ms, 1, 0x7FFFFFFF));
  const auto deadline = Clock::now() + std::chrono::milliseconds(patience);
  for (;;) {
    // The holder may only identify this process, never act as it.
    HANDLE h = ::CreateFileW(impl_->pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                             nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto impl = std::make_unique<InstanceConnection::Impl>(h, false, patience);
      InstanceConnection conn(std::move(impl));
      // The holder is this user's program, not someone's pipe of the same name.
      if (!conn.peer_is_same_user()) return {};
      return conn;
    }
    if (::GetLastError() != ERROR_PIPE_BUSY) return {};  // no holder listens
    // Every instance is taken: wait for one to come free, within the patience.
    const DWORD left = ms_until(deadline);
    if (left == 0) return {};
    ::WaitNamedPipeW(impl_->pipe_name.c_str(), left);
    if (ms_until(deadline) == 0) return {};
  }
}

}  // namespace tolvaris
