#include "lib/process.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "lib/sha256.h"
#include "lib/text.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tolvaris {

namespace {

// UTF-8 to UTF-16LE bytes, as PowerShell's -EncodedCommand expects.
std::string utf16le(const std::string& s) {
  std::string out;
  std::string text = lossy_utf8(s);
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    auto put = [&](char16_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Every text handed to a program ends at its first NUL on the way (argv is C strings), so a
// script or value holding one would run cut short: such a run is refused before it starts.
std::optional<std::string> nul_refusal(const std::string& program,
                                       const std::vector<std::string>& args) {
  bool nul = program.find('\0') != std::string::npos;
  for (const auto& a : args) nul = nul || a.find('\0') != std::string::npos;
  if (!nul) return std::nullopt;
  return "Refused to run " + lossy_utf8(program.substr(0, program.find('\0'))) +
         ": a value holds a NUL character.";
}

// Windows' code for a cancelled operation: the outer script exits with it when the
// administrator prompt was declined.
constexpr std::uint32_t ERROR_CANCELLED = 1223;

// Longest command line Windows starts a program with (CreateProcess counts UTF-16 units).
constexpr std::size_t COMMAND_LINE_LIMIT = 32767;
// Room for the full path Windows puts in front of the arguments.
constexpr std::size_t PROGRAM_PATH_ROOM = 300;

// The one PowerShell argument list: the script goes with UTF-8 output first, since Windows
// PowerShell 5.1 writes redirected output in the console's OEM code page.
std::vector<std::string> powershell_args(const std::string& script) {
  return {"-NoProfile", "-Command", powershell_script_as_run(script)};
}

bool succeeded(const ProgramRun& r) { return r.started && r.exit_code == 0; }

Result<std::string> change_answer(const ProgramRun& r) {
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) return Error{std::string(trim(r.err))};
  return r.out;
}

// UTF-16 units of a text once it is UTF-8 decoded (invalid bytes count one each).
std::size_t utf16_units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead or single byte
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences become surrogate pairs
  }
  return n;
}

// Length of the Windows command line the C run time's quoting builds for these arguments.
std::size_t command_line_units(const std::string& program, const std::vector<std::string>& args) {
  std::size_t n = PROGRAM_PATH_ROOM + utf16_units(program);
  for (const auto& a : args) {
    n += 1 + utf16_units(a);
    if (a.empty() || a.find_first_of(" \t\"") != std::string::npos) {
      n += 2;
      for (char c : a) n += c == '"' || c == '\\' ? 1 : 0;  // at most one escape each
    }
  }
  return n;
}

}  // namespace

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r;
  if (auto refused = nul_refusal(program, args)) {
    r.start_error = std::move(*refused);
    r.refused = true;
    return r;
  }
  SpawnedRun run = spawn_and_capture(program, args);
  r.started = run.started;
  r.start_error = std::move(run.start_error);
  r.exit_code = run.exit_code;
  r.out = lossy_utf8(run.out);
  r.err = lossy_utf8(run.err);
  return r;
}

std::string run_capture(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun r = run_program(program, args);
  if (!r.started) return "";
  return r.out + r.err;
}

bool run_succeeds(const std::string& program, const std::vector<std::string>& args) {
  return succeeded(run_program(program, args));
}

Result<Nothing> start_detached(const std::string& program, const std::vector<std::string>& args) {
  if (auto refused = nul_refusal(program, args)) return Error{std::move(*refused)};
  return spawn_detached(program, args);
}

Result<std::string> run_change(const std::string& program, const std::vector<std::string>& args) {
  return change_answer(run_program(program, args));
}

std::string run_powershell(const std::string& script) {
  return run_capture("powershell", powershell_args(script));
}

Result<std::string> run_powershell_checked(const std::string& script) {
  ProgramRun r = run_powershell_program(script);
  if (r.refused) return Error{r.start_error};
  if (!r.started) return std::string();
  return r.out + r.err;
}

ProgramRun run_powershell_program(const std::string& script) {
  return run_program("powershell", powershell_args(script));
}

Result<std::string> run_powershell_change(const std::string& script) {
  return change_answer(run_powershell_program(script));
}

bool run_powershell_succeeds(const std::string& script) {
  return succeeded(run_powershell_program(script));
}

std::string powershell_script_as_run(const std::string& script) {
  if (script.starts_with(POWERSHELL_UTF8_OUTPUT)) return script;
  return POWERSHELL_UTF8_OUTPUT + script;
}

std::string elevated_outer_script(const std::string& script) {
  // A declined prompt fails the Start-Process statement but not the script, which would go on
  // to exit $null, that is 0; the catch makes it exit with the code for a cancelled operation.
  // PowerShell itself is always there to start, so a failed start is the prompt declined (or
  // elevation refused by policy).
  return "try { $p = Start-Process powershell -Verb RunAs -Wait -PassThru -WindowStyle Hidden "
         "-ArgumentList '-NoProfile','-EncodedCommand','" +
         base64(utf16le(script)) + "' } catch { exit " + std::to_string(ERROR_CANCELLED) +
         " }; exit $p.ExitCode";
}

std::string elevated_checked_read(const std::string& path, const std::string& sha256,
                                  std::string_view changed) {
  // Read once and checked: what the rest of the script uses is $b, never the file again.
  return "$b = [IO.File]::ReadAllBytes('" + ps_quote(path) +
         "'); $h = -join ([Security.Cryptography.SHA256]::Create().ComputeHash($b) | "
         "ForEach-Object { $_.ToString('x2') }); if ($h -ne '" +
         sha256 + "') { [Console]::Error.WriteLine('" + ps_quote(changed) + "'); exit 1 }; ";
}

std::string elevated_file_loader(const std::string& path, const std::string& sha256) {
  // Run from memory: what runs is exactly what we wrote.
  return elevated_checked_read(path, sha256, "The elevated script was changed before it ran.") +
         "& ([ScriptBlock]::Create([Text.UTF8Encoding]::new($false).GetString($b)))";
}

bool fits_command_line(const std::string& program, const std::vector<std::string>& args) {
  return command_line_units(program, args) <= COMMAND_LINE_LIMIT;
}

Result<Nothing> run_powershell_elevated(const std::string& script) {
  // Encoded, a NUL would pass unseen to the elevated shell.
  if (auto refused = nul_refusal("powershell", {script})) return Error{std::move(*refused)};
  std::vector<std::string> args = powershell_args(elevated_outer_script(script));
  std::optional<std::string> file;
  if (!fits_command_line("powershell", args)) {
    // A file of our own in the user's temporary folder, for a script too long to travel on a
    // command line.
    auto temp = temp_dir();
    if (!temp) return Error{"Could not write the elevated script: Temporary folder not found."};
    auto written = write_private_file(*temp, "tolvaris-elevated-", script);
    if (!written) return Error{"Could not write the elevated script: " + written.error()};
    file = written.value();
    args = powershell_args(elevated_outer_script(elevated_file_loader(*file, sha256_hex(script))));
  }
  ProgramRun r = run_program("powershell", args);
  if (file) static_cast<void>(remove_file(*file));  // the run's answer is what the caller needs
  if (!r.started) return Error{r.start_error};
  if (r.exit_code != 0) {
    if (exit_code_is(r.exit_code, ERROR_CANCELLED)) {
      return Error{"Cancelled at the administrator prompt."};
    }
    std::string_view msg = trim(r.err);
    if (msg.empty())
      return Error{"The elevated command failed with exit code " + std::to_string(r.exit_code)};
    return Error{std::string(msg)};
  }
  return Nothing{};
}

}  // namespace tolvaris
