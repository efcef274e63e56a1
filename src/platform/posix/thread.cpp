#include "platform/thread.h"

#include <pthread.h>

#include <memory>
#include <system_error>

namespace tolvaris {

namespace {

void* thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

}  // namespace

Result<Nothing> start_detached_thread(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return Error{std::system_category().message(rc)};
  rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc == 0) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (rc == 0) {
    auto* arg = new std::function<void()>(std::move(body));
    pthread_t thread;
    rc = pthread_create(&thread, &attr, thread_main, arg);
    if (rc != 0) delete arg;
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return Error{std::system_category().message(rc)};
  return Nothing{};
}

}  // namespace tolvaris
