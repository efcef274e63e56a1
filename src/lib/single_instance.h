// One running program per user: the first start holds the claim of the data folder and answers
// later starts through the floor's endpoint (platform/instance_claim.h); a later start asks it to
// bring its window forward and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tolvaris {

class SingleInstance {
 public:
  enum class Role {
    First,       // this process holds the claim
    Second,      // another one holds it, and showed its window when asked
    Unanswered,  // another one holds it but did not answer in time; see why()
    Alone,       // the claim could not be made (or was released); see why()
  };

  // Claims the data folder `dir` (created when missing). When another process holds it, asks
  // it to show its window, trying for up to `patience_ms` while it is still starting (and
  // taking the claim over if it ends meanwhile).
  static SingleInstance claim(const std::string& dir, int patience_ms = 10000);

  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) noexcept;
  ~SingleInstance();  // releases the claim

  Role role() const;
  const std::string& why() const;

  // As the first: answers the requests of later starts on a thread of its own, calling
  // `on_show` there (it must be safe to call from another thread). Every connection is read at
  // once and gets 2 s for its whole request, so one that sends slowly or nothing holds up no
  // other. Until release().
  void serve(std::function<void()> on_show);
  // Gives the claim up, so that the next start (a relaunch) becomes the first.
  void release();

 private:
  struct State;
  explicit SingleInstance(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace tolvaris
