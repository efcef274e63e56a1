#include "app/app_run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tray/tray.h"
#include "lib/data_dir.h"
#include "lib/single_instance.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "security/hosts_adblock.h"
#include "security/security_report.h"
#include "shell/shell_app.h"
#include "shell/smoke_check.h"

namespace tolvaris::shell {

namespace {

constexpr size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;
constexpr int FAILED_START = 101;

[[noreturn]] void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached workers may still run: end without running static destructors under them.
  std::_Exit(code);
}

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  end_process(FAILED_START);
}

struct ContextJob {
  std::optional<AppContext> context;
  std::string error;
};

void build_context_into(ContextJob& job) {
  try {
    job.context = build_app_context();
  } catch (const std::exception& e) {
    job.error = e.what();
  } catch (...) {
    job.error = "unknown failure";
  }
}

// The context is assembled on a thread of its own with an 8 MiB stack, and awaited.
AppContext build_context_on_thread() {
  ContextJob job;
  // Shared: the thread still holds it for a moment after it has said it is done.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  Result<Nothing> started = start_detached_thread(CONTEXT_STACK_BYTES, [&job, done] {
    build_context_into(job);
    done->set_value();
  });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
  finished.wait();
  if (!job.context) {
    fatal("the generated application context failed during its creation: " + job.error);
  }
  return std::move(*job.context);
}

// A run killed between writing a replacement and renaming it leaves the temporary file.
void remove_start_litter() {
  if (auto dir = app_data_dir()) remove_write_litter(*dir, DATA_FILES);
  if (auto temp = temp_dir()) {
    const char* const hosts_copy[] = {ADBLOCK_TEMP_NAME};
    remove_write_litter(*temp, hosts_copy);
  }
}

// One program per user: a later start brings the running window forward and ends here.
// Never freed: the claim lasts as long as the process.
SingleInstance* claim_instance() {
  auto dir = app_data_dir();
  if (!dir) return nullptr;
  auto* claim = new SingleInstance(SingleInstance::claim(*dir));
  switch (claim->role()) {
    case SingleInstance::Role::First:
      // Still the one instance; only a later start cannot reach it.
      if (!claim->why().empty()) std::fprintf(stderr, "%s\n", claim->why().c_str());
      break;
    case SingleInstance::Role::Second:
      std::fprintf(stderr, "Tolvaris is already running: its window was brought forward.\n");
      end_process(0);
    case SingleInstance::Role::Unanswered:
      fatal("Tolvaris is already running but did not answer: " + claim->why());
    case SingleInstance::Role::Alone:
      std::fprintf(stderr, "running without the one-instance guard: %s\n", claim->why().c_str());
      break;
  }
  return claim;
}

}  // namespace

void app_run(int argc, char** argv) {
  // The command line as given, for a relaunch (GTK takes its own options out of argv below).
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  SingleInstance* instance = claim_instance();
  // Only now: a running program's writes are its own business, not litter.
  remove_start_litter();

  AppContext context = build_context_on_thread();

  g_set_prgname("tolvaris");
  g_set_application_name(context.product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = g_getenv("DISPLAY");
    fatal(std::string("error while running the application: cannot open display") +
          (display ? std::string(" ") + display : std::string(" (DISPLAY is not set)")));
  }
  // Never freed: the detached tray refresh thread holds it until the process ends.
  auto* app = new ShellApp(std::move(context), std::move(args), is_saved_security_report);
  std::string error;
  if (!app->build_window(error)) fatal("error while running the application: " + error);

  if (instance) {
    instance->serve([app] { app->show_main_window(); });
    // The relaunched program must find the claim free to become the first.
    app->set_before_relaunch([instance] { instance->release(); });
  }

  app->setup();
  try {
    std::thread([app] { tray_refresh_loop(*app); }).detach();
  } catch (const std::system_error& e) {
    fatal(std::string("failed to spawn thread: ") + e.what());
  }
  start_smoke_check(*app);

  end_process(app->run());
}

}  // namespace tolvaris::shell
