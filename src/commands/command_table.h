// The command table: one row per command with its name, its kind (quick or long-running), its
// argument keys in declaration order, and its work. The argument kinds and the answer type are
// taken from the work's signature, so a row cannot disagree with the function it runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/args.h"
#include "commands/frame.h"
#include "tray/app_handle.h"
#include "lib/json.h"
#include "base/quantity.h"
#include "base/result.h"

namespace tolvaris {

inline constexpr std::uint32_t THUMB_MAX_DEFAULT = 160;
inline constexpr std::uint32_t SIMILAR_THRESHOLD_DEFAULT = 10;

enum class CommandKind { Quick, Long };

// One declared argument; the application handle has an empty key.
struct ArgDecl {
  std::string_view key;
  ArgKind kind;
  std::optional<std::uint32_t> default_value;
};

// A key as written in a row: "path", or with_default("max", THUMB_MAX_DEFAULT).
struct Key {
  constexpr Key(const char* k) : name(k) {}  // NOLINT: implicit so rows read {"path", "max"}
  constexpr Key(std::string_view k, std::uint32_t d) : name(k), default_value(d) {}
  std::string_view name;
  std::optional<std::uint32_t> default_value;
};
constexpr Key with_default(std::string_view key, std::uint32_t value) { return Key(key, value); }

// What a row's runner gets: the request's argument body and the application.
struct CommandCall {
  std::string_view name;
  const ArgBody& body;
  AppHandle& app;
};

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  std::vector<ArgDecl> args;
  // Reads the arguments in order, runs the work and gives the answer; none for a command that
  // does not answer (relaunch, when the restart goes ahead).
  std::function<std::optional<Answer>(const CommandCall&)> run;
  // A long-running command whose answer is fixed: given inside the dispatcher's call, with no
  // worker thread (install_clamav).
  bool answered_at_once = false;
};

class CommandTable {
 public:
  explicit CommandTable(std::vector<CommandRow> rows);
  // The row of exactly this name (bytes compared as they are, 6 to 25 of them); else null.
  const CommandRow* find(std::string_view name) const;
  const std::vector<CommandRow>& rows() const { return rows_; }

 private:
  std::vector<CommandRow> rows_;
  std::array<std::vector<std::size_t>, 26> by_length_;
};

// All 110 commands of the program (command_table.cpp).
const CommandTable& command_table();

namespace table_detail {

template <class T>
inline constexpr bool dependent_false = false;

template <class T>
inline constexpr bool is_quantity = false;
template <class Tag, class Rep>
inline constexpr bool is_quantity<Quantity<Tag, Rep>> = true;

template <class P>
constexpr ArgKind kind_of() {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<T, AppHandle>) {
    static_assert(std::is_lvalue_reference_v<P>, "take the application as AppHandle&");
    return ArgKind::App;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return ArgKind::Text;
  } else if constexpr (std::is_same_v<T, bool>) {
    return ArgKind::Flag;
  } else if constexpr (std::is_same_v<T, std::uint64_t> || is_quantity<T>) {
    return ArgKind::U64;
  } else if constexpr (std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::optional<std::uint32_t>>) {
    return ArgKind::OptU32;
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return ArgKind::TextList;
  } else if constexpr (std::is_same_v<T, std::vector<std::uint32_t>>) {
    return ArgKind::U32List;
  } else {
    static_assert(
        dependent_false<P>,
        "argument types: std::string (or std::string_view), bool, std::uint64_t (or a Quantity), std::uint32_t (with a "
        "default), std::optional<std::uint32_t>, std::vector<std::string>, "
        "std::vector<std::uint32_t>, AppHandle&");
  }
}

template <class... A>
constexpr std::size_t key_count() {
  return (std::size_t{0} + ... + (kind_of<A>() == ArgKind::App ? 0 : 1));
}

// Pairs the work's parameters with the row's keys; the application handle takes no key.
// A plain std::uint32_t parameter needs its default in the row (a mistake found when the
// table is built, which the table test does).
template <class... A>
std::vector<ArgDecl> specs_for(std::string_view command, const Key* keys) {
  std::vector<ArgDecl> out;
  std::size_t k = 0;
  constexpr std::array<ArgKind, sizeof...(A)> kinds{kind_of<A>()...};
  constexpr std::array<bool, sizeof...(A)> needs_default{
      std::is_same_v<std::remove_cvref_t<A>, std::uint32_t>...};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == ArgKind::App) {
      out.push_back({"", kinds[i], std::nullopt});
      continue;
    }
    if (needs_default[i] && !keys[k].default_value) {
      throw std::logic_error("command " + std::string(command) + ": key " +
                             std::string(keys[k].name) + " takes a std::uint32_t and needs " +
                             "with_default(...)");
    }
    out.push_back({keys[k].name, kinds[i], keys[k].default_value});
    ++k;
  }
  return out;
}

// Where a decoded argument waits for the call (a text is owned here even when the work takes a
// std::string_view).
template <class P>
using Slot = std::conditional_t<
    kind_of<P>() == ArgKind::App, AppHandle*,
    std::conditional_t<kind_of<P>() == ArgKind::Text, std::string, std::remove_cvref_t<P>>>;

template <class P>
bool read_into(const CommandCall& call, const ArgDecl& decl, Slot<P>& slot, std::string& error) {
  using T = std::remove_cvref_t<P>;
  if constexpr (kind_of<P>() == ArgKind::App) {
    slot = &call.app;
    return true;
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    auto r = read_arg<std::optional<std::uint32_t>>(call.name, decl.key, call.body);
    if (!r) {
      error = r.error();
      return false;
    }
    slot = r.value().value_or(decl.default_value.value_or(0));
    return true;
  } else if constexpr (is_quantity<T>) {
    auto r = read_arg<typename T::rep>(call.name, decl.key, call.body);
    if (!r) {
      error = r.error();
      return false;
    }
    slot = T(r.value());
    return true;
  } else {
    auto r = read_arg<Slot<P>>(call.name, decl.key, call.body);
    if (!r) {
      error = r.error();
      return false;
    }
    slot = std::move(r).value();
    return true;
  }
}

template <class P>
decltype(auto) pass(Slot<P>& slot) {
  if constexpr (kind_of<P>() == ArgKind::App) {
    return static_cast<AppHandle&>(*slot);
  } else {
    return std::move(slot);
  }
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class R>
Answer to_answer(R&& out) {
  if constexpr (IsResult<std::remove_cvref_t<R>>::value) {
    if (!out.ok()) return {false, out.error()};
    return {true, to_json_text(out.value())};
  } else {
    return {true, to_json_text(out)};
  }
}

// Reads every argument in declaration order, stopping at the first failure; then `finish`
// gets the decoded arguments as a tuple of slots.
template <class... A, class Finish, std::size_t... I>
std::optional<Answer> read_then(const CommandCall& call, const std::vector<ArgDecl>& decls,
                                Finish&& finish, std::index_sequence<I...>) {
  std::tuple<Slot<A>...> slots;
  std::string error;
  bool ok = (read_into<A>(call, decls[I], std::get<I>(slots), error) && ...);
  if (!ok) return Answer{false, std::move(error)};
  return finish(slots);
}

enum class Answers { Always, OnlyOnFailure };

template <class R, class... A, class F>
CommandRow make_row(std::string_view name, CommandKind kind, const Key* keys, F work,
                    Answers answers = Answers::Always) {
  static_assert(!std::is_void_v<R>, "a work returns its value, Nothing, or Result<...>");
  CommandRow row{name, kind, specs_for<A...>(name, keys), {}};
  row.run = [name, decls = row.args, work = std::move(work),
             answers](const CommandCall& call) -> std::optional<Answer> {
    return read_then<A...>(
        call, decls,
        [&](std::tuple<Slot<A>...>& slots) -> std::optional<Answer> {
          return std::apply(
              [&](Slot<A>&... s) -> std::optional<Answer> {
                Answer a = to_answer(work(pass<A>(s)...));
                if (answers == Answers::OnlyOnFailure && a.ok) return std::nullopt;
                return a;
              },
              slots);
        },
        std::index_sequence_for<A...>{});
  };
  return row;
}

template <class Sig>
struct Signature;
template <class R, class... A>
struct Signature<R(A...)> {
  template <class F>
  static CommandRow row(std::string_view name, CommandKind kind, const Key* keys, F work,
                        Answers answers) {
    return make_row<R, A...>(name, kind, keys, std::move(work), answers);
  }
  static constexpr std::size_t keys = key_count<A...>();
};

// The call signature of a work: a function (pointer) or a lambda.
template <class F>
struct SigOf : SigOf<decltype(&F::operator())> {};
template <class R, class... A>
struct SigOf<R (*)(A...)> {
  using type = R(A...);
};
template <class R, class... A>
struct SigOf<R (*)(A...) noexcept> {
  using type = R(A...);
};
template <class R, class... A>
struct SigOf<R(A...)> {
  using type = R(A...);
};
template <class C, class R, class... A>
struct SigOf<R (C::*)(A...) const> {
  using type = R(A...);
};
template <class C, class R, class... A>
struct SigOf<R (C::*)(A...)> {
  using type = R(A...);
};
template <std::size_t N, class F>
CommandRow build(std::string_view name, CommandKind kind, const Key* keys, F work,
                 Answers answers = Answers::Always) {
  using S = Signature<typename SigOf<std::remove_cvref_t<F>>::type>;
  static_assert(S::keys == N, "the row must name one key per argument (the AppHandle& takes none)");
  return S::row(name, kind, keys, std::move(work), answers);
}

}  // namespace table_detail

// Row builders. A quick command runs on the caller's thread; a long-running one on the frame.
template <class F>
CommandRow quick_cmd(std::string_view name, F work) {
  return table_detail::build<0>(name, CommandKind::Quick, nullptr, std::move(work));
}
template <std::size_t N, class F>
CommandRow quick_cmd(std::string_view name, const Key (&keys)[N], F work) {
  return table_detail::build<N>(name, CommandKind::Quick, keys, std::move(work));
}
template <class F>
CommandRow long_cmd(std::string_view name, F work) {
  return table_detail::build<0>(name, CommandKind::Long, nullptr, std::move(work));
}
template <std::size_t N, class F>
CommandRow long_cmd(std::string_view name, const Key (&keys)[N], F work) {
  return table_detail::build<N>(name, CommandKind::Long, keys, std::move(work));
}
// A long-running command with a fixed answer, given at once without a worker thread.
template <class F>
CommandRow long_cmd_answered_at_once(std::string_view name, F work) {
  CommandRow row = table_detail::build<0>(name, CommandKind::Long, nullptr, std::move(work));
  row.answered_at_once = true;
  return row;
}
// A quick command that answers only when its work fails (relaunch: success ends the process).
template <class F>
CommandRow quick_cmd_answering_failure(std::string_view name, F work) {
  return table_detail::build<0>(name, CommandKind::Quick, nullptr, std::move(work),
                                table_detail::Answers::OnlyOnFailure);
}

}  // namespace tolvaris
