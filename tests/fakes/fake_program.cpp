// The Windows tests' one fake for every outside program: copied under each program's name
// (reg.exe, powershell.exe, ...) into the folder the floor takes programs from in the tests. It
// reads the same scenario folder ($TOLVARIS_FAKE_DIR) as tests/fakes/fake-program and answers the
// same way:
//   <prog>.match   lines "needle<TAB>file[<TAB>exit]": the first needle found in the joined
//                  arguments picks the file printed on standard output (and the exit code)
//   <prog>.out     printed otherwise; <prog>.err to standard error; <prog>.exit the exit code
//   <prog>.changes lines "needle<TAB>file<TAB>from": a call whose joined arguments hold the
//                  needle first puts the scenario file "from" in place of "file"
//   <prog>.plant   a path on its first line: the rest is written there first, as another
//                  program of the user would while this one runs
// Every call is logged to calls/<n>, the program name and each argument (UTF-8) ended by a NUL.
// The arguments are what the C run time's parse of the command line gives, except for cmd, which
// parses its own: logged as its switches, "/c" and the text after it as cmd takes it.
// As "powershell" it behaves as Windows PowerShell 5.1 does, as the Linux fake describes: output
// in the OEM code page (powershell.codepage, 437 by default) unless the script sets
// [Console]::OutputEncoding to UTF-8, accepted elevated runs kept under elevated/ (and
// powershell.elevated-result written where their script writes its result), and a declined
// administrator prompt (powershell.declined).
// Not here: <prog>.hook, a bash script. Instead, for the Windows tests of a program that leaves a
// child behind, <prog>.child names the file the pid of a child goes to that holds our standard
// output and error open for ten minutes ("err" on its second line: standard error only).
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

std::wstring wide(std::string_view s, UINT cp = CP_UTF8) {
  if (s.empty()) return {};
  int n = ::MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  return out;
}

std::optional<std::wstring> env(const wchar_t* name) {
  DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  n = ::GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return v;
}

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

void write_all(DWORD which, const std::string& bytes) {
  HANDLE h = ::GetStdHandle(which);
  std::size_t at = 0;
  while (at < bytes.size()) {
    DWORD put = 0;
    if (!::WriteFile(h, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &put, nullptr) ||
        put == 0) {
      return;
    }
    at += put;
  }
}

std::size_t count_entries(const fs::path& dir, bool ps1_only) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    std::wstring name = e.path().filename().wstring();
    if (!ps1_only) {
      ++n;
      continue;
    }
    // ^[0-9]*\.ps1$
    std::size_t digits = name.find_first_not_of(L"0123456789");
    if (digits != std::wstring::npos && name.substr(digits) == L".ps1") ++n;
  }
  return n;
}

std::wstring six_digits(std::size_t n) {
  std::wstring s = std::to_wstring(n);
  return std::wstring(s.size() < 6 ? 6 - s.size() : 0, L'0') + s;
}

// The arguments as cmd takes them: switches up to /c, then the rest of the line as one text,
// its first and last quote dropped under /s (or when it starts with one).
std::vector<std::string> cmd_arguments() {
  std::wstring line = ::GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line[0] == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring::npos ? line.size() : at + 1;
  } else {
    at = line.find_first_of(L" \t");
    if (at == std::wstring::npos) at = line.size();
  }
  std::vector<std::string> args;
  for (;;) {
    at = line.find_first_not_of(L" \t", at);
    if (at == std::wstring::npos) return args;
    std::size_t end = line.find_first_of(L" \t", at);
    std::wstring word = line.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    args.push_back(utf8(word));
    at = end == std::wstring::npos ? line.size() : end;
    if (word == L"/c" || word == L"/C") break;
  }
  at = line.find_first_not_of(L" \t", at);
  std::wstring text = at == std::wstring::npos ? L"" : line.substr(at);
  if (!text.empty() && text[0] == L'"') {
    std::size_t last = text.rfind(L'"');
    text = last == 0 ? text.substr(1) : text.substr(1, last - 1) + text.substr(last + 1);
  }
  args.push_back(utf8(text));
  return args;
}

std::size_t skip_blanks(const std::string& s, std::size_t at) {
  while (at < s.size() && s[at] == ' ') ++at;
  return at;
}

bool at_word(const std::string& s, std::size_t& at, std::string_view word) {
  if (s.compare(at, word.size(), word) != 0) return false;
  at += word.size();
  return true;
}

// \[(System\.)?Console\]::OutputEncoding *= *\[(System\.)?Text\.(UTF8Encoding\]::new|Encoding\]::UTF8)
bool asks_for_utf8(const std::string& script) {
  const std::string key = "Console]::OutputEncoding";
  for (std::size_t k = script.find(key); k != std::string::npos; k = script.find(key, k + 1)) {
    bool opened =
        (k >= 1 && script[k - 1] == '[') || (k >= 8 && script.compare(k - 8, 8, "[System.") == 0);
    if (!opened) continue;
    std::size_t at = skip_blanks(script, k + key.size());
    if (!at_word(script, at, "=")) continue;
    at = skip_blanks(script, at);
    if (!at_word(script, at, "[")) continue;
    at_word(script, at, "System.");
    if (!at_word(script, at, "Text.")) continue;
    std::size_t alt = at;
    if (at_word(script, at, "UTF8Encoding]::new") || at_word(script, alt, "Encoding]::UTF8")) {
      return true;
    }
  }
  return false;
}

// try *\{[^}]*Start-Process[^}]*-Verb RunAs[^}]*\} *catch *\{ *exit +([0-9]+) *\}
std::optional<int> caught_exit(const std::string& script) {
  for (std::size_t t = script.find("try"); t != std::string::npos; t = script.find("try", t + 1)) {
    std::size_t at = skip_blanks(script, t + 3);
    if (!at_word(script, at, "{")) continue;
    std::size_t close = script.find('}', at);
    if (close == std::string::npos) continue;
    std::string body = script.substr(at, close - at);
    std::size_t sp = body.find("Start-Process");
    if (sp == std::string::npos || body.find("-Verb RunAs", sp) == std::string::npos) continue;
    at = skip_blanks(script, close + 1);
    if (!at_word(script, at, "catch")) continue;
    at = skip_blanks(script, at);
    if (!at_word(script, at, "{")) continue;
    at = skip_blanks(script, at);
    if (!at_word(script, at, "exit")) continue;
    std::size_t digits = skip_blanks(script, at);
    if (digits == at) continue;
    std::size_t end = digits;
    while (end < script.size() && script[end] >= '0' && script[end] <= '9') ++end;
    if (end == digits || !at_word(script, at = skip_blanks(script, end), "}")) continue;
    return std::stoi(script.substr(digits, end - digits));
  }
  return std::nullopt;
}

// \$ErrorActionPreference *= *.Stop.*Start-Process
bool stops_on_error(const std::string& script) {
  const std::string key = "$ErrorActionPreference";
  for (std::size_t k = script.find(key); k != std::string::npos; k = script.find(key, k + 1)) {
    std::size_t at = skip_blanks(script, k + key.size());
    if (!at_word(script, at, "=")) continue;
    at = skip_blanks(script, at) + 1;
    if (at <= script.size() && at_word(script, at, "Stop") &&
        script.find("Start-Process", at) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// -Verb RunAs.*'-EncodedCommand','([A-Za-z0-9+/=]*)': the last such payload after -Verb RunAs.
std::optional<std::string> encoded_payload(const std::string& script) {
  std::size_t verb = script.find("-Verb RunAs");
  if (verb == std::string::npos) return std::nullopt;
  const std::string key = "'-EncodedCommand','";
  for (std::size_t k = script.rfind(key); k != std::string::npos && k > verb;
       k = k == 0 ? std::string::npos : script.rfind(key, k - 1)) {
    std::size_t from = k + key.size(), end = from;
    while (end < script.size() &&
           (std::isalnum(static_cast<unsigned char>(script[end])) || script[end] == '+' ||
            script[end] == '/' || script[end] == '=')) {
      ++end;
    }
    if (end < script.size() && script[end] == '\'') return script.substr(from, end - from);
  }
  return std::nullopt;
}

std::string base64_decode(const std::string& in) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

struct Fake {
  std::string prog;
  fs::path dir;
  std::string script;

  fs::path at(const std::string& name) const { return dir / fs::path(wide(name)); }

  // A recorded file as this program writes it.
  std::string as_written(const std::string& recorded) const {
    if (prog != "powershell" || asks_for_utf8(script)) return recorded;
    UINT cp = 437;
    if (auto page = read_file(at("powershell.codepage"))) cp = static_cast<UINT>(std::stoi(*page));
    std::wstring text = wide(recorded);
    if (text.empty()) return {};
    BOOL used = FALSE;
    int n = ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text.data(),
                                  static_cast<int>(text.size()), nullptr, 0, "?", &used);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                          out.data(), n, "?", &used);
    return out;
  }
  void emit(const fs::path& file, DWORD stream) const {
    if (auto recorded = read_file(file)) write_all(stream, as_written(*recorded));
  }
};

void log_call(const fs::path& dir, const std::vector<std::string>& argv) {
  fs::path calls = dir / L"calls";
  std::error_code ec;
  fs::create_directories(calls, ec);
  std::size_t n = count_entries(calls, false);
  std::string body;
  for (const auto& a : argv) {
    body += a;
    body.push_back('\0');
  }
  // Written beside and renamed in, so a reader never sees a call file half written.
  const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
  fs::path part = dir / (L".call-" + pid);
  write_file(part, body);
  ::MoveFileExW(part.c_str(), (calls / (six_digits(n) + L"-" + pid)).c_str(),
                MOVEFILE_REPLACE_EXISTING);
}

// An accepted elevated run: the script it carries kept as elevated/<n>.ps1 and, when that only
// loads a script file, the file as <n>.file.ps1.
void keep_elevated(const Fake& f) {
  auto payload = encoded_payload(f.script);
  if (!payload) return;
  fs::path folder = f.dir / L"elevated";
  std::error_code ec;
  fs::create_directories(folder, ec);
  fs::path kept = folder / six_digits(count_entries(folder, true));
  std::string units = base64_decode(*payload);
  std::wstring text(units.size() / 2, L'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<wchar_t>(static_cast<unsigned char>(units[2 * i]) |
                                   (static_cast<unsigned char>(units[2 * i + 1]) << 8));
  }
  const std::string decoded = utf8(text);
  write_file(fs::path(kept.wstring() + L".ps1"), decoded);
  std::string ran = decoded;
  const std::string lead = "$b = [IO.File]::ReadAllBytes('";
  if (decoded.starts_with(lead) && decoded.find("[ScriptBlock]::Create(") != std::string::npos) {
    std::size_t end = decoded.find('\'', lead.size());
    if (end != std::string::npos && decoded.compare(end, 2, "')") == 0) {
      std::wstring from = wide(decoded.substr(lead.size(), end - lead.size()));
      const fs::path copy(kept.wstring() + L".file.ps1");
      if (::CopyFileW(from.c_str(), copy.c_str(), FALSE)) ran = read_file(copy).value_or("");
    }
  }
  // [IO\.File\]::WriteAllText\('([^']*)'
  auto result = read_file(f.at("powershell.elevated-result"));
  const std::string key = "[IO.File]::WriteAllText('";
  const std::size_t at = ran.find(key);
  if (result && at != std::string::npos) {
    const std::size_t from = at + key.size(), end = ran.find('\'', from);
    if (end != std::string::npos) write_file(fs::path(wide(ran.substr(from, end - from))), *result);
  }
}

// <prog>.changes: each line whose needle the call holds puts one scenario file in another's place.
void apply_changes(const Fake& f, const std::string& joined) {
  auto lines = read_file(f.at(f.prog + ".changes"));
  if (!lines) return;
  std::size_t at = 0;
  while (at < lines->size()) {
    std::size_t end = lines->find('\n', at);
    std::string line = lines->substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? lines->size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t1 == 0 || t1 == std::string::npos || t2 == std::string::npos) continue;
    if (joined.find(line.substr(0, t1)) == std::string::npos) continue;
    ::CopyFileW(f.at(line.substr(t2 + 1)).c_str(), f.at(line.substr(t1 + 1, t2 - t1 - 1)).c_str(),
                FALSE);
  }
}

// <prog>.child: a copy of us that holds our outputs open and waits, its pid written down.
void leave_child(const Fake& f, const std::string& plan) {
  std::string pid_file = plan.substr(0, plan.find_first_of("\r\n"));
  const bool err_only = plan.find("\nerr") != std::string::npos;
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE), err = ::GetStdHandle(STD_ERROR_HANDLE);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  for (HANDLE h : {out, err}) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = err_only ? nul : out;
  si.hStdError = err;
  std::wstring line = L"\"" + std::wstring(self) + L"\"";
  ::SetEnvironmentVariableW(L"TOLVARIS_FAKE_LINGER", L"600");
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return;
  }
  write_file(fs::path(wide(pid_file)), std::to_string(pi.dwProcessId));
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  (void)f;
}

std::string without_cr(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

int exit_number(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (auto linger = env(L"TOLVARIS_FAKE_LINGER")) {
    ::Sleep(static_cast<DWORD>(std::stoul(*linger)) * 1000);
    return 0;
  }
  wchar_t self[MAX_PATH];
  DWORD len = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring stem = fs::path(std::wstring(self, len)).stem().wstring();
  Fake f;
  f.prog = utf8(stem);
  auto dir = env(L"TOLVARIS_FAKE_DIR");
  if (!dir || dir->empty()) {
    write_all(STD_ERROR_HANDLE, "fake program: TOLVARIS_FAKE_DIR is not set\n");
    return 1;
  }
  f.dir = fs::path(*dir);

  std::vector<std::string> args;
  if (f.prog == "cmd") {
    args = cmd_arguments();
  } else {
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
  }
  std::vector<std::string> logged = {f.prog};
  logged.insert(logged.end(), args.begin(), args.end());
  log_call(f.dir, logged);

  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? " " : "") + args[i];
  f.script = args.empty() ? "" : args.back();
  const bool declined = fs::exists(f.at("powershell.declined"));
  if (f.prog == "powershell" && !declined) keep_elevated(f);
  apply_changes(f, joined);
  if (auto plant = read_file(f.at(f.prog + ".plant"))) {
    const std::size_t eol = plant->find('\n');
    if (eol != std::string::npos)
      write_file(fs::path(wide(plant->substr(0, eol))), plant->substr(eol + 1));
  }

  if (f.prog == "powershell" && declined) {
    std::size_t sp = f.script.find("Start-Process");
    if (sp != std::string::npos && f.script.find("-Verb RunAs", sp) != std::string::npos) {
      if (auto code = caught_exit(f.script)) return *code;
      std::string text = read_file(f.at("powershell.declined")).value_or("");
      if (text.empty()) {
        text =
            "Start-Process : This command cannot be run due to the error: The operation was "
            "canceled by the user.\r\n"
            "At line:1 char:6\r\n"
            "    + CategoryInfo          : InvalidOperation: (:) [Start-Process], "
            "InvalidOperationException\r\n"
            "    + FullyQualifiedErrorId : "
            "InvalidOperationException,Microsoft.PowerShell.Commands.StartProcessCommand\r\n";
      }
      write_all(STD_ERROR_HANDLE, f.as_written(text));
      if (stops_on_error(f.script)) return 1;
    }
  }

  int code = 0;
  bool matched = false;
  if (auto rules = read_file(f.at(f.prog + ".match"))) {
    std::size_t at = 0;
    while (at < rules->size() && !matched) {
      std::size_t end = rules->find('\n', at);
      std::string line = without_cr(rules->substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? rules->size() : end + 1;
      std::size_t t1 = line.find('\t');
      std::string needle = line.substr(0, t1);
      if (needle.empty() || joined.find(needle) == std::string::npos) continue;
      std::string rest = t1 == std::string::npos ? "" : line.substr(t1 + 1);
      std::size_t t2 = rest.find('\t');
      f.emit(f.at(rest.substr(0, t2)), STD_OUTPUT_HANDLE);
      f.emit(f.at(f.prog + ".err"), STD_ERROR_HANDLE);
      code = t2 == std::string::npos ? 0 : exit_number(rest.substr(t2 + 1));
      matched = true;
    }
  }
  if (!matched) {
    f.emit(f.at(f.prog + ".out"), STD_OUTPUT_HANDLE);
    f.emit(f.at(f.prog + ".err"), STD_ERROR_HANDLE);
    if (auto exit_text = read_file(f.at(f.prog + ".exit"))) code = exit_number(*exit_text);
  }
  if (auto plan = read_file(f.at(f.prog + ".child"))) leave_child(f, *plan);
  return code;
}
