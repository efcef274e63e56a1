// The two JSON readers on hostile sizes, each beside a plain nlohmann parse of the same bytes:
// a page message whose arguments are many empty objects, and a cleanup history of many
// entries, and the shell's refusal of a message without its token. The size in bytes is the
// benchmark's argument.
// Usage: json_read_bench [--benchmark flags]
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "cleanup/histories.h"
#include "commands/page_message.h"

namespace {

const std::string TOKEN(64, 'a');

// {"token":…,"kind":"invoke","command":"delete_paths","raw":false,"args":{"paths":[{},{},…]}}
// as the page interface writes it, about `size` bytes long.
std::string message_of(std::size_t size, const std::string& token) {
  std::string text =
      R"({"token":")" + token +
      R"(","kind":"invoke","command":"delete_paths","raw":false,"args":{"paths":[{})";
  while (text.size() + 4 < size) text += ",{}";
  return text + "]}}";
}

// [{"ts":1700000000,"bytes":123456},…] about `size` bytes long.
std::string history_of(std::size_t size) {
  std::string text = "[";
  for (unsigned i = 0; text.size() + 40 < size; ++i) {
    if (i > 0) text += ',';
    text += R"({"ts":)" + std::to_string(1'700'000'000 + i) + R"(,"bytes":)" +
            std::to_string(123'456 + i) + "}";
  }
  return text + "]";
}

// The first reading in a process pays the page faults of fresh memory: each benchmark takes
// that cost before it is timed, so the one that runs first is not the slower for it.
void warm_up(const std::string& text) {
  auto v = nlohmann::json::parse(text, nullptr, false);
  benchmark::DoNotOptimize(v);
}

void count_bytes(benchmark::State& state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_PageMessage_Ours(benchmark::State& state) {
  const std::string text = message_of(static_cast<std::size_t>(state.range(0)), TOKEN);
  warm_up(text);
  for (auto _ : state) {
    auto m = tolvaris::parse_page_message(text);
    benchmark::DoNotOptimize(m.value);
  }
  count_bytes(state, text.size());
}

void BM_PageMessage_Plain(benchmark::State& state) {
  const std::string text = message_of(static_cast<std::size_t>(state.range(0)), TOKEN);
  warm_up(text);
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(v);
  }
  count_bytes(state, text.size());
}

// What the shell spends on a message that does not hold its token.
void BM_PageMessage_WrongToken(benchmark::State& state) {
  const std::string text =
      message_of(static_cast<std::size_t>(state.range(0)), std::string(64, 'b'));
  for (auto _ : state) {
    auto m = tolvaris::read_message_with_token(text, TOKEN);
    benchmark::DoNotOptimize(m);
    if (m) state.SkipWithError("a wrong token was taken");
  }
  count_bytes(state, text.size());
}

void BM_History_Ours(benchmark::State& state) {
  const std::string text = history_of(static_cast<std::size_t>(state.range(0)));
  warm_up(text);
  for (auto _ : state) {
    auto events = tolvaris::parse_cleanups(text);
    benchmark::DoNotOptimize(events.data());
    if (events.empty()) state.SkipWithError("the history read as empty");
  }
  count_bytes(state, text.size());
}

void BM_History_Plain(benchmark::State& state) {
  const std::string text = history_of(static_cast<std::size_t>(state.range(0)));
  warm_up(text);
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text, nullptr, false);
    benchmark::DoNotOptimize(v);
  }
  count_bytes(state, text.size());
}

constexpr std::int64_t MB = 1'000'000;

}  // namespace

BENCHMARK(BM_PageMessage_Ours)->Arg(1 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageMessage_Plain)->Arg(1 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageMessage_WrongToken)->Arg(1 * MB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_History_Ours)->Arg(10 * MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_History_Plain)->Arg(10 * MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
