// tolvaris_test_bridge: serves the real page and the real back end to a browser on 127.0.0.1, for
// the browser tests only. Prints "TOLVARIS_BRIDGE_URL <url>" on stdout once it accepts calls.
//
//   tolvaris_test_bridge [--ui DIR] [--csp FILE] [--test-hook FILE]
//
// The page gets the page interface (/__tolvaris_host.js) before its own script and the tests'
// hook into it (the test-hook file, as /__tolvaris_test.js) after it.
//
// Every request must carry the random token: the page's address holds it once (the answer sets
// it as a same-site cookie), the injected page interface sends it as a header, and the test's
// control calls send it as a header. Requests for another host name or from another origin are
// refused, so no other page in the browser can reach the back end.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_script.h"
#include "http_server.h"
#include "loopback.h"
#include "commands/dispatcher.h"
#include "commands/page_message.h"
#include "lib/data_dir.h"
#include "lib/json.h"
#include "lib/scan_state.h"
#include "lib/text.h"
#include "lib/walker.h"
#include "platform/paths.h"
#include "security/security_report.h"
#include "test_app.h"

#ifndef TOLVARIS_UI_DIR
#define TOLVARIS_UI_DIR "ui"
#endif
#ifndef TOLVARIS_CSP_FILE
#define TOLVARIS_CSP_FILE "config/csp.txt"
#endif
#ifndef TOLVARIS_TEST_HOOK
#define TOLVARIS_TEST_HOOK "tests/e2e/page/test_hook.js"
#endif

namespace tolvaris::e2e {
namespace {

using nlohmann::json;

HttpResponse text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// A command's failure: still a 200, so the browser logs nothing; the page interface rejects with
// the body's text when it sees the outcome header.
HttpResponse failure(std::string error_text) {
  HttpResponse r;
  r.headers["X-Tolvaris-Outcome"] = "error";
  r.body = std::move(error_text);
  return r;
}

HttpResponse json_answer(std::string body) {
  HttpResponse r;
  r.content_type = "application/json; charset=utf-8";
  r.body = std::move(body);
  return r;
}

// A long-running scan stand-in: counts one item per step on the shared progress state and stops
// early when the scan is cancelled, like the real scanners.
struct SlowPlan {
  int steps = 40;
  int step_ms = 50;
};

struct SlowOutcome {
  int done = 0;
  bool cancelled = false;
};

SlowOutcome run_slow(const SlowPlan& plan) {
  SlowOutcome out;
  for (; out.done < plan.steps; ++out.done) {
    if (scan_cancelled()) {
      out.cancelled = true;
      break;
    }
    count_scanned();
    std::this_thread::sleep_for(std::chrono::milliseconds(plan.step_ms));
  }
  return out;
}

SlowPlan slow_from(const json& j) {
  SlowPlan s;
  if (j.is_object()) {
    if (j.contains("steps") && j["steps"].is_number_integer()) s.steps = j["steps"].get<int>();
    if (j.contains("step_ms") && j["step_ms"].is_number_integer())
      s.step_ms = j["step_ms"].get<int>();
    if (j.contains("stepMs") && j["stepMs"].is_number_integer()) s.step_ms = j["stepMs"].get<int>();
  }
  return s;
}

// A test's answer given in place of the back end's.
struct Canned {
  bool ok = true;
  std::string payload;  // JSON text, or the error text
};

// One page call waiting for the dispatcher's answer, which may come from a worker thread.
struct Pending {
  std::promise<std::pair<bool, std::string>> promise;
  std::once_flag once;
  void set(bool ok, std::string payload) {
    std::call_once(once, [&] { promise.set_value({ok, std::move(payload)}); });
  }
};

// Lives as long as the last copy of the responder: a request released unanswered ends the wait.
struct Sentinel {
  explicit Sentinel(std::shared_ptr<Pending> p) : pending(std::move(p)) {}
  Sentinel(const Sentinel&) = delete;
  Sentinel& operator=(const Sentinel&) = delete;
  std::shared_ptr<Pending> pending;
  ~Sentinel() { pending->set(false, "The command ended without an answer"); }
};

// How often the page called a command, and how many of those calls have been answered.
struct CommandCount {
  std::string name;
  std::uint64_t asked = 0, answered = 0;
};

void write_json(JsonOut& j, const CommandCount& c) {
  j.begin_object();
  j.field("name", c.name);
  j.field("asked", c.asked);
  j.field("answered", c.answered);
  j.end_object();
}

class Bridge {
 public:
  Bridge(std::string ui_dir, std::string csp_file, std::string test_hook, std::uint16_t port)
      : ui_dir_(std::move(ui_dir)),
        csp_file_(std::move(csp_file)),
        test_hook_(std::move(test_hook)),
        token_(random_hex(32)),
        origin_("http://127.0.0.1:" + std::to_string(port)),
        host_("127.0.0.1:" + std::to_string(port)),
        dispatcher_(app_) {}

  std::string url() const { return origin_ + "/index.html?token=" + token_; }

  HttpResponse handle(const HttpRequest& req) {
    if (req.header("host") != host_) return text(403, "Wrong host");
    std::string origin = req.header("origin");
    if (!origin.empty() && origin != origin_) return text(403, "Wrong origin");

    bool via_query = req.query.count("token") && req.query.at("token") == token_;
    bool via_cookie = req.cookie("tolvaris_token") == token_;
    bool via_header = req.header("x-tolvaris-token") == token_;

    if (req.path == "/__control") {
      if (!via_header) return text(403, "Missing token");
      return control(req);
    }
    if (!(via_query || via_cookie || via_header)) return text(403, "Missing token");

    if (req.path == "/__invoke") return invoke(req);
    if (req.path == "/__events") return events(req);
    if (req.path == "/__window") return window_op(req);
    if (req.path == "/__open_folder") return open_folder(req);
    if (req.path == "/__open_path") return open_path(req);
    if (req.path == "/__tolvaris_host.js") {
      HttpResponse r;
      r.content_type = "text/javascript; charset=utf-8";
      r.body = host_script(token_, app_.last_seq());
      return r;
    }
    if (req.path == "/__tolvaris_test.js") {
      auto body = read_file(test_hook_);
      if (!body) return text(404, "Not found");
      HttpResponse r;
      r.content_type = "text/javascript; charset=utf-8";
      r.body = std::move(*body);
      return r;
    }
    // Browsers ask for an icon on their own; the page has none.
    if (req.path == "/favicon.ico") return text(204, "");
    HttpResponse r = serve_file(req.path);
    if (via_query && r.status == 200) {
      r.headers["Set-Cookie"] = "tolvaris_token=" + token_ + "; Path=/; HttpOnly; SameSite=Strict";
    }
    return r;
  }

 private:
  HttpResponse serve_file(std::string path) {
    if (path == "/") path = "/index.html";
    // Names and sub-folders of plain characters only: no "..", no hidden files.
    static const std::regex safe(R"(^(/[A-Za-z0-9_-]+)+\.(html|js|css|svg)$)");
    if (!std::regex_match(path, safe)) return text(404, "Not found");
    auto body = read_file(join_path(ui_dir_, path.substr(1)));
    if (!body) return text(404, "Not found");
    HttpResponse r;
    std::string ext = path.substr(path.rfind('.') + 1);
    if (ext == "html") {
      r.content_type = "text/html; charset=utf-8";
      // The page interface is in place before the page's own script runs.
      const std::string tag = "<script src=\"/__tolvaris_host.js\"></script>";
      std::size_t head = body->find("<head>");
      if (head != std::string::npos) {
        body->insert(head + 6, tag);
      } else {
        body->insert(0, tag);
      }
      // Module scripts run in document order: the hook's after the page's own, as when the page
      // imported it last.
      const std::string hook = "<script type=\"module\" src=\"/__tolvaris_test.js\"></script>";
      std::size_t head_end = body->find("</head>");
      body->insert(head_end != std::string::npos ? head_end : body->size(), hook);
      if (auto csp = read_file(csp_file_)) {
        std::string line = *csp;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) r.headers["Content-Security-Policy"] = line;
      }
    } else if (ext == "js") {
      r.content_type = "text/javascript; charset=utf-8";
    } else if (ext == "css") {
      r.content_type = "text/css; charset=utf-8";
    } else {
      r.content_type = "image/svg+xml";
    }
    r.body = std::move(*body);
    return r;
  }

  HttpResponse invoke(const HttpRequest& req) {
    if (req.method != "POST") return text(405, "POST only");
    PageMessage parsed = parse_page_message(req.body);
    json& body = parsed.value;
    if (!body.is_object() || !body.contains("command") || !body["command"].is_string()) {
      return text(400, "Malformed call");
    }
    if (parsed.too_deep) return failure(MESSAGE_TOO_DEEP);
    std::string name = body["command"].get<std::string>();
    json args = body.contains("args") ? std::move(body["args"]) : json::object();

    // Test-only: a slow scan on the shared progress state; not one of the program's commands.
    if (name == "e2e_slow_scan") {
      SlowOutcome o = run_slow(slow_from(args));
      return json_answer("{\"done\":" + std::to_string(o.done) +
                         ",\"cancelled\":" + (o.cancelled ? "true" : "false") + "}");
    }
    // Counted while the call is under way, so a test can wait for calls in flight to land.
    {
      std::lock_guard lock(m_);
      auto& count = command_counts_[name];
      count.name = name;
      ++count.asked;
    }
    struct Answered {
      Bridge* self;
      std::string name;
      ~Answered() {
        std::lock_guard lock(self->m_);
        ++self->command_counts_[name].answered;
      }
    } answered{this, name};
    std::optional<SlowPlan> slow;
    std::optional<Canned> canned;
    {
      std::lock_guard lock(m_);
      auto it = slow_commands_.find(name);
      if (it != slow_commands_.end()) slow = it->second;
      auto c = canned_.find(name);
      if (c != canned_.end()) canned = c->second;
    }
    if (slow) run_slow(*slow);
    {
      // A held command waits (on its own connection's thread) until the test releases it.
      std::unique_lock lock(m_);
      held_cv_.wait(lock, [&] { return !held_.contains(name); });
    }
    if (canned) return canned->ok ? json_answer(canned->payload) : failure(canned->payload);

    auto pending = std::make_shared<Pending>();
    auto answer = pending->promise.get_future();
    bool handled;
    {
      auto sentinel = std::make_shared<Sentinel>(pending);
      CommandRequest request{name, std::move(args), [sentinel](bool ok, std::string payload) {
                               sentinel->pending->set(ok, std::move(payload));
                             }};
      // The desktop shell hands calls over from its one event-loop thread; so does the bridge.
      std::lock_guard lock(dispatch_m_);
      handled = dispatcher_.invoke_handler(std::move(request));
    }
    if (!handled) return failure(command_not_found(name));
    auto [ok, payload] = answer.get();
    if (!ok) return failure(payload);
    return json_answer(payload);
  }

  HttpResponse events(const HttpRequest& req) {
    std::uint64_t since = 0;
    if (req.query.count("since")) {
      try {
        since = std::stoull(req.query.at("since"));
      } catch (...) {
        return text(400, "Bad since");
      }
    }
    std::string out = "[";
    bool first = true;
    for (const auto& e : app_.events_after(since, std::chrono::seconds(20))) {
      if (!first) out += ",";
      first = false;
      out += "{\"seq\":" + std::to_string(e.seq) + ",\"event\":" + json_quote(e.event) +
             ",\"payload\":" + (e.json_payload.empty() ? "null" : e.json_payload) + "}";
    }
    out += "]";
    return json_answer(out);
  }

  HttpResponse window_op(const HttpRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("op") || !body["op"].is_string()) {
      return text(400, "Malformed call");
    }
    std::lock_guard lock(m_);
    window_ops_.push_back(body["op"].get<std::string>());
    return json_answer("null");
  }

  HttpResponse open_folder(const HttpRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    std::string title = body.is_object() && body.contains("title") && body["title"].is_string()
                            ? body["title"].get<std::string>()
                            : "";
    std::lock_guard lock(m_);
    folder_titles_.push_back(title);
    if (folder_error_) return failure(*folder_error_);
    return json_answer(folder_answer_ ? json_quote(*folder_answer_) : "null");
  }

  // Opens nothing here: records what the shell would hand to the desktop, under its rule.
  HttpResponse open_path(const HttpRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    std::string path = body.is_object() && body.contains("path") && body["path"].is_string()
                           ? body["path"].get<std::string>()
                           : "";
    if (!is_saved_security_report(path))
      return failure("only a saved security report can be opened");
    std::lock_guard lock(m_);
    opened_paths_.push_back(path);
    return json_answer("null");
  }

  // Test-only controls: {"op":"emit","event":...,"payload":...}; {"op":"folder","path":p|null}
  // or {"op":"folder","error":text}; {"op":"slow","command":name,"steps":n,"step_ms":ms} (steps
  // 0 removes it); {"op":"answer","command":name,"value":json} or {...,"error":text} answers in
  // place of the back end ({...} with neither removes it); {"op":"calls"} answers what the page
  // asked of the shell so far; {"op":"hold","command":name} keeps every call of it waiting
  // before it runs until {"op":"release","command":name}.
  HttpResponse control(const HttpRequest& req) {
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("op") || !body["op"].is_string()) {
      return text(400, "Malformed control");
    }
    std::string op = body["op"].get<std::string>();
    if (op == "emit" && body.contains("event") && body["event"].is_string()) {
      app_.emit(body["event"].get<std::string>(),
                body.contains("payload") ? body["payload"].dump() : "null");
      return json_answer("null");
    }
    if (op == "folder") {
      std::lock_guard lock(m_);
      folder_error_.reset();
      folder_answer_.reset();
      if (body.contains("error") && body["error"].is_string()) {
        folder_error_ = body["error"].get<std::string>();
      } else if (body.contains("path") && body["path"].is_string()) {
        folder_answer_ = body["path"].get<std::string>();
      }
      return json_answer("null");
    }
    if (op == "slow" && body.contains("command") && body["command"].is_string()) {
      SlowPlan s = slow_from(body);
      std::lock_guard lock(m_);
      if (s.steps <= 0) {
        slow_commands_.erase(body["command"].get<std::string>());
      } else {
        slow_commands_[body["command"].get<std::string>()] = s;
      }
      return json_answer("null");
    }
    if ((op == "hold" || op == "release") && body.contains("command") &&
        body["command"].is_string()) {
      {
        std::lock_guard lock(m_);
        if (op == "hold") {
          held_.insert(body["command"].get<std::string>());
        } else {
          held_.erase(body["command"].get<std::string>());
        }
      }
      held_cv_.notify_all();
      return json_answer("null");
    }
    if (op == "answer" && body.contains("command") && body["command"].is_string()) {
      std::string name = body["command"].get<std::string>();
      std::lock_guard lock(m_);
      if (body.contains("error") && body["error"].is_string()) {
        canned_[name] = Canned{false, body["error"].get<std::string>()};
      } else if (body.contains("value")) {
        canned_[name] = Canned{true, body["value"].dump()};
      } else {
        canned_.erase(name);
      }
      return json_answer("null");
    }
    if (op == "calls") {
      std::lock_guard lock(m_);
      JsonOut j;
      j.begin_object();
      j.field("window", window_ops_);
      j.field("folder_titles", folder_titles_);
      j.field("opened_paths", opened_paths_);
      std::vector<CommandCount> counts;
      for (const auto& [command, count] : command_counts_) counts.push_back(count);
      j.field("commands", counts);
      j.field("shown", static_cast<std::uint64_t>(app_.shown_count()));
      j.field("tray_title", app_.tray_title());
      j.field("tray_tooltip", app_.tray_tooltip());
      j.end_object();
      return json_answer(j.text);
    }
    return text(400, "Unknown control");
  }

  std::string ui_dir_, csp_file_, test_hook_, token_, origin_, host_;
  TestApp app_;
  Dispatcher dispatcher_;
  std::mutex dispatch_m_;
  std::mutex m_;
  std::vector<std::string> window_ops_, folder_titles_, opened_paths_;
  std::map<std::string, CommandCount> command_counts_;
  std::optional<std::string> folder_answer_, folder_error_;
  std::map<std::string, SlowPlan> slow_commands_;
  std::map<std::string, Canned> canned_;
  std::set<std::string> held_;
  std::condition_variable held_cv_;
};

}  // namespace
}  // namespace tolvaris::e2e

int main(int argc, char** argv) {
  std::string ui = TOLVARIS_UI_DIR;
  std::string csp = TOLVARIS_CSP_FILE;
  std::string test_hook = TOLVARIS_TEST_HOOK;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--ui" && i + 1 < argc) {
      ui = argv[++i];
    } else if (a == "--csp" && i + 1 < argc) {
      csp = argv[++i];
    } else if (a == "--test-hook" && i + 1 < argc) {
      test_hook = argv[++i];
    } else {
      std::cerr << "usage: tolvaris_test_bridge [--ui DIR] [--csp FILE] [--test-hook FILE]\n";
      return 2;
    }
  }
  try {
    tolvaris::e2e::loopback::start();
    tolvaris::e2e::HttpServer server;
    tolvaris::e2e::Bridge bridge(ui, csp, test_hook, server.port());
    std::cout << "TOLVARIS_BRIDGE_URL " << bridge.url() << std::endl;
    server.serve([&bridge](const tolvaris::e2e::HttpRequest& r) { return bridge.handle(r); });
  } catch (const std::exception& e) {
    std::cerr << "tolvaris_test_bridge: " << e.what() << "\n";
    return 1;
  }
}
