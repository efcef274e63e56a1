// A later start is answered while other programs of the user hold connections to the first's
// socket: one that sends nothing, several, or one that sends a byte now and then. Every
// request has one deadline of its own, and no connection waits for another.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/single_instance.h"
#include "platform/posix/unique_fd.h"
#include "support/fixture.h"

using namespace tolvaris;

namespace {

// A connection to the first's socket, as any program of the user can make one.
UniqueFd connect_to(const std::string& dir) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = dir + "/instance.sock";
  if (!fd || path.size() >= sizeof a.sun_path) return {};
  std::memcpy(a.sun_path, path.c_str(), path.size());
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
  return fd;
}

// Sends one byte of no request every `every_ms` until the first closes the connection (or
// `limit` bytes went); counts what it sent.
class Dripper {
 public:
  Dripper(UniqueFd fd, int every_ms, int limit)
      : fd_(std::move(fd)), thread_([this, every_ms, limit] {
          while (!stop_ && sent_ < limit) {
            if (::send(fd_.get(), "x", 1, MSG_NOSIGNAL) != 1) break;
            ++sent_;
            pollfd p{fd_.get(), POLLIN, 0};
            char c;
            if (::poll(&p, 1, every_ms) > 0 && ::recv(fd_.get(), &c, 1, MSG_DONTWAIT) <= 0) break;
          }
          closed_ = sent_ < limit && !stop_;
        }) {}
  ~Dripper() { finish(); }
  // Waits for the end; true when it was the first that closed the connection.
  bool finish() {
    if (thread_.joinable()) thread_.join();
    return closed_;
  }
  void stop() { stop_ = true; }
  int sent() const { return sent_; }

 private:
  UniqueFd fd_;
  std::atomic<bool> stop_{false}, closed_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

}  // namespace

TEST(SingleInstanceClients, ALaterStartIsAnsweredWhileOthersSendSlowlyOrNothing) {
  test::TempDir tmp;
  const std::string dir = tmp / "data";
  auto first = SingleInstance::claim(dir);
  ASSERT_EQ(first.role(), SingleInstance::Role::First) << first.why();
  std::atomic<int> shown{0};
  first.serve([&] { ++shown; });
  struct Case {
    const char* what;
    int silent;  // connections that send nothing
    bool drip;   // and one that sends a byte every 100 ms
  } cases[] = {
      {"one silent client", 1, false},
      {"nine silent clients", 9, false},
      {"a dripping client", 0, true},
      {"forty silent clients and a dripping one", 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<UniqueFd> silent;
    for (int i = 0; i < c.silent; ++i) {
      silent.push_back(connect_to(dir));
      ASSERT_TRUE(silent.back());
    }
    std::unique_ptr<Dripper> dripper;
    if (c.drip) dripper = std::make_unique<Dripper>(connect_to(dir), 100, 1000);
    const int before = shown;
    // Less patience than one held request took when they were answered one by one.
    auto later = SingleInstance::claim(dir, 1500);
    EXPECT_EQ(later.role(), SingleInstance::Role::Second) << later.why();
    EXPECT_EQ(shown, before + 1);
    if (dripper) dripper->stop();
  }
}

TEST(SingleInstanceClients, ARequestHasOneDeadlineHoweverSlowlyItArrives) {
  test::TempDir tmp;
  const std::string dir = tmp / "data";
  auto first = SingleInstance::claim(dir);
  ASSERT_EQ(first.role(), SingleInstance::Role::First) << first.why();
  std::atomic<int> shown{0};
  first.serve([&] { ++shown; });
  // A byte every 250 ms never waits 2 s for the next, yet the request's 2 s run out: the
  // connection is closed long before the 40 bytes (10 s) the dripper would send.
  Dripper dripper(connect_to(dir), 250, 40);
  EXPECT_TRUE(dripper.finish()) << dripper.sent() << " bytes sent, still open";
  EXPECT_LT(dripper.sent(), 40);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(SingleInstance::claim(dir).role(), SingleInstance::Role::Second);
}
