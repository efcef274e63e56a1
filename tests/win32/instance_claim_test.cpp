// The one-program-per-user claim on Windows: the claim refuses a second holder, however the
// data folder is spelt, a later start reaches the first (in this process and from a program of
// its own), a holder that ends however it ends leaves the claim to the next, and connections
// that send nothing hold up no later start. Another user cannot be made under wine: the pipe's
// DACL and the same-user check are left to Windows itself.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "lib/single_instance.h"
#include "platform/instance_claim.h"
#include "platform/win32/wide.h"
#include "support/fixture.h"

namespace tolvaris {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* CHILD_VAR = "TOLVARIS_CLAIM_CHILD";
constexpr const char* CHILD_TEST = "Win32InstanceClaimChild.PlaysTheOtherProgram";

// Runs this test program again as another program, playing `role` on the data folder `dir`;
// its exit code.
DWORD run_other_program(const std::string& role, const std::string& dir) {
  wchar_t exe[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  EXPECT_GT(n, 0u);
  std::wstring cmd = L"\"" + std::wstring(exe, n) + L"\" --gtest_filter=" + to_wide(CHILD_TEST);
  ::SetEnvironmentVariableW(to_wide(CHILD_VAR).c_str(), to_wide(role + "|" + dir).c_str());
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      ::CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  ::SetEnvironmentVariableW(to_wide(CHILD_VAR).c_str(), nullptr);
  if (!started) {
    ADD_FAILURE() << "CreateProcessW: " << last_error().text();
    return 99;
  }
  DWORD code = 98;
  if (::WaitForSingleObject(pi.hProcess, 60000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(pi.hProcess, &code);
  } else {
    ADD_FAILURE() << "the other program did not end";
    ::TerminateProcess(pi.hProcess, 97);
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return code;
}

// The other program: "second" asks the first to show itself; "holder" takes the claim and ends
// without giving it up, as a killed program does.
TEST(Win32InstanceClaimChild, PlaysTheOtherProgram) {
  const char* asked = std::getenv(CHILD_VAR);
  if (!asked) GTEST_SKIP() << "the other program of the claim tests, started by them";
  const std::string s = asked;
  const std::string role = s.substr(0, s.find('|')), dir = s.substr(s.find('|') + 1);
  auto claim = SingleInstance::claim(dir, 5000);
  if (role == "second") ::ExitProcess(claim.role() == SingleInstance::Role::Second ? 0 : 1);
  if (role == "holder") {
    if (claim.role() != SingleInstance::Role::First) ::ExitProcess(2);
    ::TerminateProcess(::GetCurrentProcess(), 0);  // no destructor runs
  }
  ::ExitProcess(3);
}

TEST(Win32InstanceClaim, TheClaimRefusesASecondHolderHoweverTheFolderIsSpelt) {
  test::TempDir s;
  fs::create_directories(s / "data");
  fs::create_directories(s / "other");
  auto first = InstanceClaim::open(s / "data");
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(first.value().take().value(), InstanceClaim::Take::Taken);
  EXPECT_EQ(first.value().take().value(), InstanceClaim::Take::Taken)
      << "taken again by its holder";
  EXPECT_NE(first.value().name().find("Local\\"), std::string::npos) << first.value().name();

  std::string spelt = s.path() + "\\DATA\\";
  std::replace(spelt.begin(), spelt.end(), '/', '\\');
  for (const std::string& dir : {s / "data", spelt}) {
    SCOPED_TRACE(dir);
    auto second = InstanceClaim::open(dir);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second.value().name(), first.value().name());
    EXPECT_EQ(second.value().take().value(), InstanceClaim::Take::HeldElsewhere);
  }
  // Another data folder has a claim of its own.
  auto other = InstanceClaim::open(s / "other");
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other.value().take().value(), InstanceClaim::Take::Taken);

  // Given up when destroyed, from any thread.
  std::thread([c = std::move(first).value()]() mutable {
    InstanceClaim gone = std::move(c);
  }).join();
  auto next = InstanceClaim::open(s / "data");
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next.value().take().value(), InstanceClaim::Take::Taken);

  auto missing = InstanceClaim::open(s / "missing");
  EXPECT_FALSE(missing.ok());
  test::write_text(s / "file", "x");
  EXPECT_FALSE(InstanceClaim::open(s / "file").ok());
}

TEST(Win32InstanceClaim, ALaterStartAsksTheFirstToShowItsWindow) {
  test::TempDir s;
  const std::string dir = s / "data";
  auto first = SingleInstance::claim(dir);
  ASSERT_EQ(first.role(), SingleInstance::Role::First) << first.why();
  EXPECT_EQ(first.why(), "");
  std::atomic<int> shown{0};
  first.serve([&] { ++shown; });
  for (int i = 1; i <= 2; ++i) {
    auto later = SingleInstance::claim(dir);
    EXPECT_EQ(later.role(), SingleInstance::Role::Second) << later.why();
    EXPECT_EQ(shown, i);
  }
  // A program of its own.
  EXPECT_EQ(run_other_program("second", dir), 0u);
  EXPECT_EQ(shown, 3);
  first.release();  // as before a relaunch
  auto next = SingleInstance::claim(dir);
  EXPECT_EQ(next.role(), SingleInstance::Role::First) << next.why();
  EXPECT_EQ(next.why(), "") << "its pipe is made anew";
}

TEST(Win32InstanceClaim, AHolderThatDoesNotAnswerIsReportedNotJoined) {
  test::TempDir s;
  auto first = SingleInstance::claim(s / "data");
  ASSERT_EQ(first.role(), SingleInstance::Role::First);
  const auto start = std::chrono::steady_clock::now();
  auto later = SingleInstance::claim(s / "data", 300);
  EXPECT_EQ(later.role(), SingleInstance::Role::Unanswered);
  EXPECT_NE(later.why().find("did not answer"), std::string::npos) << later.why();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Win32InstanceClaim, AnEndedHolderLeavesTheClaimToTheNextStart) {
  test::TempDir s;
  const std::string dir = s / "data";
  ASSERT_EQ(run_other_program("holder", dir), 0u);
  auto next = SingleInstance::claim(dir, 300);
  ASSERT_EQ(next.role(), SingleInstance::Role::First) << next.why();
  std::atomic<int> shown{0};
  next.serve([&] { ++shown; });
  EXPECT_EQ(SingleInstance::claim(dir).role(), SingleInstance::Role::Second);
  EXPECT_EQ(shown, 1);
}

// Connections that send nothing, more than the listening instances, hold up no later start; and
// the waits see bytes, ends and the waker.
TEST(Win32InstanceClaim, SilentConnectionsHoldUpNoLaterStart) {
  test::TempDir s;
  const std::string dir = s / "data";
  auto first = SingleInstance::claim(dir);
  ASSERT_EQ(first.role(), SingleInstance::Role::First) << first.why();
  std::atomic<int> shown{0};
  first.serve([&] { ++shown; });
  auto client = InstanceClaim::open(dir);
  ASSERT_TRUE(client.ok());
  std::vector<InstanceConnection> silent;
  for (int i = 0; i < 12; ++i) {
    InstanceConnection c = client.value().connect_to_holder(2000);
    ASSERT_TRUE(c) << i;
    EXPECT_TRUE(c.peer_is_same_user());
    silent.push_back(std::move(c));
  }
  const auto start = std::chrono::steady_clock::now();
  auto later = SingleInstance::claim(dir);
  EXPECT_EQ(later.role(), SingleInstance::Role::Second) << later.why();
  EXPECT_EQ(shown, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
  // Past its 2 s for the whole request, a silent connection is closed by the holder.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  ASSERT_TRUE(silent[0].wait_for_bytes(deadline));
  std::optional<std::string> got;
  while ((got = silent[0].read_available(64)) && got->empty() &&
         std::chrono::steady_clock::now() < deadline) {
    silent[0].wait_for_bytes(deadline);
  }
  EXPECT_EQ(got, std::nullopt) << "ended by the holder";
}

TEST(Win32InstanceClaim, TheEndpointHearsBytesEndsAndTheWaker) {
  test::TempDir s;
  fs::create_directories(s / "data");
  auto claim = InstanceClaim::open(s / "data");
  ASSERT_TRUE(claim.ok());
  ASSERT_EQ(claim.value().take().value(), InstanceClaim::Take::Taken);
  auto endpoint = claim.value().listen(64);
  ASSERT_TRUE(endpoint.ok()) << endpoint.error();
  auto waker = InstanceWaker::make();
  ASSERT_TRUE(waker.ok());
  InstanceEndpoint& ep = endpoint.value();
  const auto soon = [] { return std::chrono::steady_clock::now() + 200ms; };

  // Nothing yet: the time runs out.
  auto idle = ep.wait(waker.value(), {}, soon());
  EXPECT_FALSE(idle.failed || idle.woken || idle.incoming);
  EXPECT_FALSE(ep.accept());

  InstanceConnection client = claim.value().connect_to_holder(1000);
  ASSERT_TRUE(client);
  auto incoming = ep.wait(waker.value(), {}, soon());
  EXPECT_TRUE(incoming.incoming);
  InstanceConnection server = ep.accept();
  ASSERT_TRUE(server);
  EXPECT_TRUE(server.peer_is_same_user());
  EXPECT_EQ(server.read_available(64), std::optional<std::string>(""));

  const InstanceConnection* conns[] = {&server};
  auto quiet = ep.wait(waker.value(), conns, soon());
  EXPECT_FALSE(quiet.has_bytes[0]);
  ASSERT_TRUE(client.write_all("show\n"));
  auto bytes = ep.wait(waker.value(), conns, soon());
  EXPECT_TRUE(bytes.has_bytes[0]);
  EXPECT_EQ(server.read_available(2), std::optional<std::string>("sh"));
  EXPECT_EQ(server.read_available(64), std::optional<std::string>("ow\n"));
  server.write_without_waiting("ok\n");
  server.close();  // what was written is still read
  ASSERT_TRUE(client.wait_for_bytes(soon()));
  EXPECT_EQ(client.read_available(64), std::optional<std::string>("ok\n"));
  client.wait_for_bytes(soon());
  EXPECT_EQ(client.read_available(64), std::nullopt);

  // The other end closing is heard too.
  InstanceConnection c2 = claim.value().connect_to_holder(1000);
  ASSERT_TRUE(c2);
  ASSERT_TRUE(ep.wait(waker.value(), {}, soon()).incoming);
  InstanceConnection s2 = ep.accept();
  ASSERT_TRUE(s2);
  c2.close();
  const InstanceConnection* conns2[] = {&s2};
  auto ended = ep.wait(waker.value(), conns2, soon());
  EXPECT_TRUE(ended.has_bytes[0]);
  EXPECT_EQ(s2.read_available(64), std::nullopt);

  // The waker ends a wait without a time limit, from another thread, and every one after.
  std::thread wake([&] {
    std::this_thread::sleep_for(100ms);
    waker.value().wake();
  });
  auto woken = ep.wait(waker.value(), {}, std::nullopt);
  wake.join();
  EXPECT_TRUE(woken.woken);
  EXPECT_TRUE(ep.wait(waker.value(), {}, std::nullopt).woken);

  // A claim of a folder nobody holds has nobody to connect to, at once.
  fs::create_directories(s / "free");
  auto free = InstanceClaim::open(s / "free");
  ASSERT_TRUE(free.ok());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(free.value().connect_to_holder(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace tolvaris
