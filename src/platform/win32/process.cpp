#include "platform/process.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

#include "platform/win32/spawn.h"
#include "platform/win32/wide.h"

namespace tolvaris {

namespace {

// Owns one kernel handle.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HANDLE h = nullptr) {
    if (h_) ::CloseHandle(h_);
    h_ = h == INVALID_HANDLE_VALUE ? nullptr : h;
  }

 private:
  HANDLE h_ = nullptr;
};

std::mutex folder_mutex;
std::optional<std::string> test_folder;

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The program's name without a trailing ".exe", lower-cased: what the back end calls it.
std::string bare_name(const std::string& program) {
  std::string n = ascii_lower(program);
  if (n.ends_with(".exe")) n.resize(n.size() - 4);
  return n;
}

std::string system_folder() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    UINT n = ::GetSystemDirectoryW(buf.data(), static_cast<UINT>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) {
      buf.resize(n);
      return from_wide(buf);
    }
    buf.resize(n);
  }
}

std::string env_folder(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return "";
  std::wstring buf(n, L'\0');
  n = ::GetEnvironmentVariableW(name, buf.data(), n);
  if (n == 0 || n >= buf.size()) return "";
  buf.resize(n);
  return from_wide(buf);
}

bool needs_quotes(const std::string& a) {
  return a.empty() || a.find_first_of(" \t\"") != std::string::npos;
}

void append_argument(std::string& line, const std::string& a) {
  if (!needs_quotes(a)) {
    line += a;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each stands for half of what is written.
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    line += c;
    backslashes = 0;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

std::wstring native_path(const std::string& path) {
  std::wstring w = to_wide(path);
  for (auto& c : w) {
    if (c == L'/') c = L'\\';
  }
  return w;
}

// The attribute list that lets the child inherit exactly `handles`: another thread's pipe,
// inheritable while it starts a program of its own, never reaches this child.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    list_ = list;
    ok_ = ::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                      handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritOnly() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> buf_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ok_ = false;
};

Handle open_nul(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A one-way pipe whose read end (ours) is overlapped, so both outputs are waited for at once,
// and whose write end (the child's) is inheritable. Anonymous pipes cannot be overlapped, so it
// is a named pipe of one instance under a name no other program can guess, connected at once.
bool make_pipe(Handle& read_end, Handle& write_end) {
  static std::atomic<unsigned> serial{0};
  static const std::uint64_t salt = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  std::wstring name = L"\\\\.\\pipe\\tolvaris-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial++) + L"-" + std::to_wstring(salt);
  read_end.reset(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0,
      nullptr));
  if (!read_end) return false;
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  write_end.reset(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &sa, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(write_end);
}

// One output being read: at most one read outstanding at a time.
struct Reader {
  HANDLE pipe = nullptr;
  std::string* sink = nullptr;
  Handle event;
  OVERLAPPED ov{};
  bool open = true;
  bool pending = false;
  char buf[65536];

  // Reads on until a read has to wait (pending) or the pipe has ended (closed).
  void read_on() {
    while (open && !pending) {
      ov = OVERLAPPED{};
      ov.hEvent = event.get();
      if (::ReadFile(pipe, buf, sizeof buf, nullptr, &ov) || ::GetLastError() == ERROR_IO_PENDING) {
        pending = true;
        collect(false);
      } else {
        open = false;  // ERROR_BROKEN_PIPE: every writer has closed it
      }
    }
  }
  // Takes the outstanding read's bytes when it has completed (or, with `wait`, once it has).
  void collect(bool wait) {
    DWORD got = 0;
    if (::GetOverlappedResult(pipe, &ov, &got, wait ? TRUE : FALSE)) {
      sink->append(buf, got);
      pending = false;
    } else if (::GetLastError() != ERROR_IO_INCOMPLETE) {
      pending = false;
      open = false;
    }
  }
  // After the program's exit: what is in the pipe now, and nothing that comes later.
  void drain() {
    if (pending) {
      collect(false);
      if (pending) {
        ::CancelIoEx(pipe, &ov);
        DWORD got = 0;
        if (::GetOverlappedResult(pipe, &ov, &got, TRUE)) {
          sink->append(buf, got);  // it completed before the cancel: its bytes count
        } else if (::GetLastError() != ERROR_OPERATION_ABORTED) {
          open = false;
        }
        pending = false;
      }
    }
    while (open) {
      DWORD avail = 0;
      if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &avail, nullptr) || avail == 0) break;
      ov = OVERLAPPED{};
      ov.hEvent = event.get();
      DWORD want = avail < sizeof buf ? avail : static_cast<DWORD>(sizeof buf);
      if (!::ReadFile(pipe, buf, want, nullptr, &ov) && ::GetLastError() != ERROR_IO_PENDING) break;
      pending = true;
      collect(true);
    }
  }
};

// A job whose processes all end when its last handle closes: the program and everything it
// started, however deep.
Handle make_kill_on_close_job() {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job) return job;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
    job.reset();
  }
  return job;
}

// The command line for the program at `path`, in cmd's terms when it is cmd.
std::wstring command_line_for(const std::string& program, const std::string& path,
                              const std::vector<std::string>& args) {
  return to_wide(bare_name(program) == "cmd" ? cmd_command_line(path, args)
                                             : windows_command_line(path, args));
}

}  // namespace

std::string windows_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program + "\"";
  for (const auto& a : args) {
    line += ' ';
    append_argument(line, a);
  }
  return line;
}

std::string cmd_command_line(const std::string& program, const std::vector<std::string>& args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i].empty() ? std::string("\"\"") : args[i];
  }
  std::string line = "\"" + program + "\"";
  if (ascii_lower(text.substr(0, 2)) == "/c" && (text.size() == 2 || text[2] == ' ')) {
    std::size_t from = text.find_first_not_of(' ', 2);
    line += " /d /s /c \"" + (from == std::string::npos ? std::string() : text.substr(from)) + "\"";
  } else if (!text.empty()) {
    line += " " + text;
  }
  return line;
}

std::optional<std::string> set_program_folder_for_tests(const std::optional<std::string>& folder) {
  std::lock_guard<std::mutex> lock(folder_mutex);
  return std::exchange(test_folder, folder);
}

std::string program_location(const std::string& program) {
  // A path is taken as written; a name is looked up in its own folder only.
  if (program.find_first_of("\\/:") != std::string::npos) return program;
  const std::string name = bare_name(program);
  const std::string file = ascii_lower(program).ends_with(".exe") ? program : program + ".exe";
  {
    std::lock_guard<std::mutex> lock(folder_mutex);
    if (test_folder) return *test_folder + "\\" + file;
  }
  if (name == "powershell") {
    std::string sys = system_folder();
    return sys.empty() ? "" : sys + "\\WindowsPowerShell\\v1.0\\powershell.exe";
  }
  if (name == "winget") {
    // App Installer's execution alias, in the user's own WindowsApps folder.
    std::string local = env_folder(L"LOCALAPPDATA");
    return local.empty() ? "" : local + "\\Microsoft\\WindowsApps\\winget.exe";
  }
  static constexpr std::string_view SYSTEM32[] = {"cipher", "cmd", "dism",    "ipconfig",
                                                  "net",    "reg", "taskkill"};
  for (std::string_view s : SYSTEM32) {
    if (name == s) {
      std::string sys = system_folder();
      return sys.empty() ? "" : sys + "\\" + file;
    }
  }
  return "";
}

namespace {

struct StdHandles {
  HANDLE in, out, err;
};

// Starts the program at `path` with `handles` as its standard handles, the only handles it inherits;
// false with the system's error as the last error when it cannot start.
bool start_process(const std::string& program, const std::string& path,
                   const std::vector<std::string>& args, const StdHandles& handles, DWORD flags,
                   PROCESS_INFORMATION& pi) {
  std::vector<HANDLE> inherited{handles.in, handles.out};
  if (handles.err != handles.out) inherited.push_back(handles.err);
  InheritOnly inherit(std::move(inherited));
  if (!inherit.ok()) return false;
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = handles.in;
  si.StartupInfo.hStdOutput = handles.out;
  si.StartupInfo.hStdError = handles.err;
  si.lpAttributeList = inherit.list();
  std::wstring app = native_path(path);
  std::wstring line = command_line_for(program, path, args);
  return ::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                          flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo,
                          &pi) != 0;
}

}  // namespace

SpawnedRun spawn_and_capture(const std::string& program, const std::vector<std::string>& args) {
  SpawnedRun r;
  const std::string path = program_location(program);
  if (path.empty()) {
    r.start_error = system_error(ERROR_FILE_NOT_FOUND).text();
    return r;
  }
  Handle out_r, out_w, err_r, err_w;
  Handle nul = open_nul(GENERIC_READ);
  if (!nul || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) {
    r.start_error = last_error().text();
    return r;
  }
  // cmd is what the back end starts things with that outlive the run (`start`), so it is left
  // out of the job that would end them with it.
  const bool in_job = bare_name(program) != "cmd";
  Handle job;
  if (in_job) {
    job = make_kill_on_close_job();
    if (!job) {
      r.start_error = last_error().text();
      return r;
    }
  }
  PROCESS_INFORMATION pi{};
  // Suspended until it is in the job, so nothing it starts escapes it.
  if (!start_process(program, path, args, {nul.get(), out_w.get(), err_w.get()},
                     CREATE_SUSPENDED | CREATE_NO_WINDOW, pi)) {
    r.start_error = last_error().text();
    return r;
  }
  Handle process(pi.hProcess), thread(pi.hThread);
  if (in_job && !::AssignProcessToJobObject(job.get(), process.get())) {
    r.start_error = last_error().text();
    ::TerminateProcess(process.get(), 1);
    return r;
  }
  ::ResumeThread(thread.get());
  thread.reset();
  r.started = true;
  // Only the child holds the write ends now, so each pipe ends when the last writer closes it.
  out_w.reset();
  err_w.reset();
  nul.reset();

  Reader readers[2];
  readers[0].pipe = out_r.get();
  readers[0].sink = &r.out;
  readers[1].pipe = err_r.get();
  readers[1].sink = &r.err;
  for (auto& rd : readers) {
    rd.event.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!rd.event) rd.open = false;
    rd.read_on();
  }
  bool exited = false;
  while (!exited && (readers[0].open || readers[1].open)) {
    HANDLE waits[3];
    Reader* owner[3] = {};
    DWORD n = 0;
    for (auto& rd : readers) {
      if (rd.open && rd.pending) {
        owner[n] = &rd;
        waits[n++] = rd.event.get();
      }
    }
    waits[n++] = process.get();
    // The outputs come first, so what is already there is read before the exit is noticed.
    DWORD w = ::WaitForMultipleObjects(n, waits, FALSE, INFINITE);
    if (w >= WAIT_OBJECT_0 + n) break;
    Reader* rd = owner[w - WAIT_OBJECT_0];
    if (rd == nullptr) {
      exited = true;
      break;
    }
    rd->collect(false);
    rd->read_on();
  }
  if (exited) {
    // A child it left behind may hold the pipes open for ever: take what is there only.
    for (auto& rd : readers) rd.drain();
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  r.exit_code = ::GetExitCodeProcess(process.get(), &code) ? static_cast<int>(code) : -1;
  // Closing the job ends whatever the program left running.
  return r;
}

Result<Nothing> spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  const std::string path = program_location(program);
  if (path.empty()) return Error{system_error(ERROR_FILE_NOT_FOUND).text()};
  Handle in = open_nul(GENERIC_READ), out = open_nul(GENERIC_WRITE);
  if (!in || !out) return Error{last_error().text()};
  const StdHandles handles{in.get(), out.get(), out.get()};
  // No console and a process group of its own, so it outlives us and our console's Ctrl+C; out of
  // a job we may run in when that job lets it go.
  const DWORD flags = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  PROCESS_INFORMATION pi{};
  bool ok = start_process(program, path, args, handles, flags | CREATE_BREAKAWAY_FROM_JOB, pi);
  if (!ok && ::GetLastError() == ERROR_ACCESS_DENIED) {
    ok = start_process(program, path, args, handles, flags, pi);
  }
  if (!ok) return Error{last_error().text()};
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return Nothing{};
}

bool exit_code_is(int exit_code, std::uint32_t windows_code) {
  // GetExitCodeProcess keeps all 32 bits.
  return static_cast<std::uint32_t>(exit_code) == windows_code;
}

}  // namespace tolvaris
