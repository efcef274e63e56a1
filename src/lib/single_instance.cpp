#include "lib/single_instance.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/data_files.h"
#include "platform/instance_claim.h"

namespace tolvaris {

namespace {

constexpr std::string_view SHOW_REQUEST = "show\n";
constexpr std::string_view SHOWN_REPLY = "ok\n";

// Time for a later start's whole request, from its connection; a start sends it at once.
constexpr auto REQUEST_DEADLINE = std::chrono::milliseconds(2000);
// Requests read at once; when more connect, the one that has waited longest gives way.
constexpr std::size_t MAX_PENDING = 32;
// Later starts that may wait to be accepted.
constexpr int BACKLOG = 64;
// A request or reply is one short line: "show\n", "ok\n".
constexpr std::size_t MAX_LINE = 64;

using Clock = std::chrono::steady_clock;

// Reads into `got` what has arrived, up to MAX_LINE bytes in all; false at the end, on an
// error or past the limit without a line feed. Never waits.
bool take_available(InstanceConnection& conn, std::string& got) {
  for (;;) {
    std::optional<std::string> bytes = conn.read_available(MAX_LINE - got.size());
    if (!bytes) return false;
    if (bytes->empty()) return true;
    got += *bytes;
    if (got.find('\n') != std::string::npos) return true;
    if (got.size() >= MAX_LINE) return false;
  }
}

// The first line of `got`, its line feed included; "" while none is complete.
std::string_view first_line(std::string_view got) {
  auto end = got.find('\n');
  return end == std::string_view::npos ? std::string_view() : got.substr(0, end + 1);
}

// One line before `deadline`, however it is split; "" on a timeout, an error or the end.
std::string read_line(InstanceConnection& conn, Clock::time_point deadline) {
  std::string got;
  for (;;) {
    if (!take_available(conn, got)) return "";
    if (auto line = first_line(got); !line.empty()) return std::string(line);
    if (!conn.wait_for_bytes(deadline)) return "";
  }
}

// As a later start: asks the holder to show its window, waiting up to `wait_ms` in all for
// its answer; true once it said it did.
bool ask_to_show(const InstanceClaim& claim, long wait_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(wait_ms, 1L));
  InstanceConnection conn = claim.connect_to_holder(std::max(wait_ms, 1L));
  if (!conn) return false;
  // The holder answers once its window exists, which takes a moment at its own start.
  return conn.write_all(SHOW_REQUEST) && read_line(conn, deadline) == SHOWN_REPLY;
}

// A later start's connection while its request is read.
struct Pending {
  InstanceConnection conn;
  Clock::time_point deadline;
  std::string got;
};

}  // namespace

struct SingleInstance::State {
  Role role = Role::Alone;
  std::string why;
  std::optional<InstanceClaim> claim;
  std::optional<InstanceEndpoint> endpoint;
  std::optional<InstanceWaker> waker;
  std::thread server;

  ~State() { stop(); }

  // Reads what arrived on one connection; true once it is done with (answered or refused).
  static bool answer(Pending& p, const std::function<void()>& on_show) {
    if (!take_available(p.conn, p.got)) return true;
    std::string_view line = first_line(p.got);
    if (line.empty()) return false;
    if (line == SHOW_REQUEST) {
      on_show();
      // A few bytes into an empty buffer: never waits.
      p.conn.write_without_waiting(SHOWN_REPLY);
    }
    return true;
  }

  // Answers every connection at once, each within its own deadline for the whole request, so
  // a client that sends slowly or nothing holds up no other.
  void serve_loop(const std::function<void()>& on_show) {
    std::vector<Pending> pending;
    for (;;) {
      const auto now = Clock::now();
      std::erase_if(pending, [&](const Pending& p) { return p.deadline <= now; });
      std::vector<const InstanceConnection*> conns;
      std::optional<Clock::time_point> until;
      for (const Pending& p : pending) {
        conns.push_back(&p.conn);
        until = until ? std::min(*until, p.deadline) : p.deadline;
      }
      const InstanceEndpoint::Ready ready = endpoint->wait(*waker, conns, until);
      if (ready.failed || ready.woken) break;
      for (std::size_t i = 0; i < pending.size(); ++i) {
        if (ready.has_bytes[i] && answer(pending[i], on_show)) pending[i].conn.close();
      }
      std::erase_if(pending, [](const Pending& p) { return !p.conn; });
      if (!ready.incoming) continue;
      while (InstanceConnection conn = endpoint->accept()) {
        // Only a start by the same user may ask.
        if (!conn.peer_is_same_user()) continue;
        if (pending.size() >= MAX_PENDING) pending.erase(pending.begin());
        pending.push_back({std::move(conn), Clock::now() + REQUEST_DEADLINE, {}});
      }
    }
  }

  void stop() {
    if (server.joinable()) {
      waker->wake();
      server.join();
    }
    waker.reset();
    // Removed while the claim is still ours, so it is never another holder's endpoint.
    endpoint.reset();
    claim.reset();  // given up last
  }
};

SingleInstance::SingleInstance(std::unique_ptr<State> s) : s_(std::move(s)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

SingleInstance SingleInstance::claim(const std::string& dir, int patience_ms) {
  auto s = std::make_unique<State>();
  auto alone = [&](std::string why) {
    s->stop();
    s->role = Role::Alone;
    s->why = std::move(why);
    return SingleInstance(std::move(s));
  };
  if (auto made = make_folders(dir); !made)
    return alone("cannot make " + dir + ": " + made.error());
  Result<InstanceClaim> opened = InstanceClaim::open(dir);
  if (!opened) return alone(opened.error());
  InstanceClaim& claim = s->claim.emplace(std::move(opened).value());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  for (;;) {
    Result<InstanceClaim::Take> took = claim.take();
    if (!took) return alone("cannot lock: " + took.error());
    if (took.value() == InstanceClaim::Take::Taken) {
      s->role = Role::First;
      // Without it the program still runs, only unreachable.
      Result<InstanceEndpoint> endpoint = claim.listen(BACKLOG);
      if (endpoint) {
        s->endpoint.emplace(std::move(endpoint).value());
      } else {
        s->why = "cannot listen for a later start: " + endpoint.error();
      }
      return SingleInstance(std::move(s));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (ask_to_show(claim, std::min<long>(5000, left))) {
      s->role = Role::Second;
      return SingleInstance(std::move(s));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      auto out = alone("another start holds " + claim.name() + " but did not answer");
      out.s_->role = Role::Unanswered;
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

SingleInstance::Role SingleInstance::role() const { return s_->role; }
const std::string& SingleInstance::why() const { return s_->why; }

void SingleInstance::serve(std::function<void()> on_show) {
  if (s_->role != Role::First || !s_->endpoint || s_->server.joinable()) return;
  Result<InstanceWaker> waker = InstanceWaker::make();
  if (!waker) return;
  s_->waker.emplace(std::move(waker).value());
  s_->server = std::thread([st = s_.get(), fn = std::move(on_show)] { st->serve_loop(fn); });
}

void SingleInstance::release() {
  s_->stop();
  s_->role = Role::Alone;
  s_->why = "released";
}

}  // namespace tolvaris
