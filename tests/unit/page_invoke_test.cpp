// The page's calls against the command table: every invoke('name', {keys}) in the page's modules
// with a literal name names a command, gives only keys that command declares, and gives every key it
// requires. A renamed command or argument key on either side fails here, not in the browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "support/page_scripts.h"

namespace tolvaris {
namespace {

struct PageCall {
  std::size_t line;
  std::string command;
  std::vector<std::string> keys;
  bool
      keys_known;  // false when the arguments are not a plain object literal (a variable, a spread)
};

// A small scanner over the page's script: finds invoke( outside strings, regular expressions and
// comments, with a literal command name, and the top-level keys of an object literal that follows
// it.
class ScriptScanner {
 public:
  explicit ScriptScanner(std::string_view text) : s_(text) {}

  std::vector<PageCall> calls() {
    std::vector<PageCall> out;
    while (pos_ < s_.size()) {
      if (skip_comment() || skip_string() || skip_regex()) continue;
      if (at_word("invoke") && !preceded_by_member_or_name()) {
        std::size_t start = pos_;
        pos_ += 6;
        if (auto call = read_call(start)) out.push_back(*std::move(call));
        pos_ = start + 6;
        continue;
      }
      ++pos_;
    }
    return out;
  }

 private:
  std::size_t line_at(std::size_t p) const {
    return 1 + static_cast<std::size_t>(std::count(s_.begin(), s_.begin() + p, '\n'));
  }
  static bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  }
  bool at_word(std::string_view w) const {
    return s_.compare(pos_, w.size(), w) == 0 &&
           (pos_ + w.size() >= s_.size() || !name_char(s_[pos_ + w.size()]));
  }
  // HOST.invoke( is the host's own call, and `function invoke(` is the wrapper itself.
  bool preceded_by_member_or_name() const {
    std::size_t p = pos_;
    if (p > 0 && (name_char(s_[p - 1]) || s_[p - 1] == '.')) return true;
    while (p > 0 && std::isspace(static_cast<unsigned char>(s_[p - 1]))) --p;
    return p >= 8 && s_.compare(p - 8, 8, "function") == 0;
  }
  void skip_space() {
    while (pos_ < s_.size()) {
      if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        ++pos_;
      } else if (!skip_comment()) {
        return;
      }
    }
  }
  bool skip_comment() {
    if (s_.compare(pos_, 2, "//") == 0) {
      std::size_t end = s_.find('\n', pos_);
      pos_ = end == std::string_view::npos ? s_.size() : end;
      return true;
    }
    if (s_.compare(pos_, 2, "/*") == 0) {
      std::size_t end = s_.find("*/", pos_ + 2);
      pos_ = end == std::string_view::npos ? s_.size() : end + 2;
      return true;
    }
    return false;
  }
  // Skips a quoted or template text; its contents, when it has no substitution, go to *text.
  bool skip_string(std::string* text = nullptr, bool* plain = nullptr) {
    if (pos_ >= s_.size()) return false;
    char q = s_[pos_];
    if (q != '\'' && q != '"' && q != '`') return false;
    std::string content;
    bool substituted = false;
    for (++pos_; pos_ < s_.size() && s_[pos_] != q; ++pos_) {
      if (s_[pos_] == '\\' && pos_ + 1 < s_.size()) {
        content.push_back(s_[++pos_]);
      } else if (q == '`' && s_.compare(pos_, 2, "${") == 0) {
        substituted = true;
        pos_ += 2;
        skip_balanced('}');
        --pos_;
      } else {
        content.push_back(s_[pos_]);
      }
    }
    ++pos_;
    if (text) *text = std::move(content);
    if (plain) *plain = !substituted;
    return true;
  }
  // A '/' that starts a regular expression: where a value is expected, i.e. after an operator,
  // an opening bracket, a separator or a keyword such as `return`, not after a name, a number or
  // a closing bracket (a division). Skips the whole literal, flags included. A quote inside one
  // (/'/g) would otherwise start a string and hide the calls after it.
  bool skip_regex() {
    if (pos_ >= s_.size() || s_[pos_] != '/' || s_.compare(pos_, 2, "//") == 0 ||
        s_.compare(pos_, 2, "/*") == 0 || !value_expected()) {
      return false;
    }
    bool in_class = false;
    for (std::size_t p = pos_ + 1; p < s_.size() && s_[p] != '\n'; ++p) {
      char c = s_[p];
      if (c == '\\') {
        ++p;
      } else if (c == '[') {
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        pos_ = p + 1;
        while (pos_ < s_.size() && name_char(s_[pos_])) ++pos_;
        return true;
      }
    }
    return false;  // no closing '/' on the line: not a regular expression
  }
  bool value_expected() const {
    std::size_t p = pos_;
    while (p > 0 && std::isspace(static_cast<unsigned char>(s_[p - 1]))) --p;
    if (p == 0) return true;
    char c = s_[p - 1];
    if (c == ')' || c == ']' || c == '}' || c == '\'' || c == '"' || c == '`') return false;
    if (!name_char(c)) return true;
    std::size_t start = p;
    while (start > 0 && name_char(s_[start - 1])) --start;
    const std::string_view word = s_.substr(start, p - start);
    for (std::string_view k : {"return", "typeof", "case", "do", "else", "in", "of", "new",
                               "delete", "void", "throw", "instanceof", "yield", "await"}) {
      if (word == k) return true;
    }
    return false;
  }
  // Moves past the closer that ends the current nesting level.
  void skip_balanced(char closer) {
    int depth = 0;
    while (pos_ < s_.size()) {
      if (skip_comment() || skip_string() || skip_regex()) continue;
      char c = s_[pos_++];
      if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if (c == ')' || c == ']' || c == '}') {
        if (depth == 0 && c == closer) return;
        --depth;
      }
    }
  }
  // Moves to the next ',' or '}' at this level of an object literal (not past it).
  void skip_value() {
    while (pos_ < s_.size()) {
      if (skip_comment() || skip_string() || skip_regex()) continue;
      char c = s_[pos_];
      if (c == ',' || c == '}') return;
      ++pos_;
      if (c == '(') skip_balanced(')');
      if (c == '[') skip_balanced(']');
      if (c == '{') skip_balanced('}');
    }
  }

  std::optional<PageCall> read_call(std::size_t start) {
    skip_space();
    if (pos_ >= s_.size() || s_[pos_] != '(') return std::nullopt;
    ++pos_;
    skip_space();
    PageCall call{line_at(start), {}, {}, false};
    bool plain = false;
    if (!skip_string(&call.command, &plain) || !plain) return std::nullopt;
    skip_space();
    if (pos_ >= s_.size()) return std::nullopt;
    if (s_[pos_] == ')') {
      call.keys_known = true;
      return call;
    }
    if (s_[pos_] != ',') return std::nullopt;  // 'a' + b, a ternary: not a literal name
    ++pos_;
    skip_space();
    if (pos_ < s_.size() && s_[pos_] == '{') {
      ++pos_;
      call.keys_known = read_keys(call.keys);
    }
    return call;
  }
  // The keys of an object literal, after its '{'; false when one is computed or spread.
  bool read_keys(std::vector<std::string>& keys) {
    bool known = true;
    while (true) {
      skip_space();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == '}') return known;
      std::string key;
      bool plain = true;
      if (s_.compare(pos_, 3, "...") == 0 || s_[pos_] == '[') {
        known = false;
      } else if (skip_string(&key, &plain)) {
        known = known && plain;
      } else {
        while (pos_ < s_.size() && name_char(s_[pos_])) key.push_back(s_[pos_++]);
        if (key.empty()) return false;
      }
      if (!key.empty()) keys.push_back(key);
      skip_value();
      if (pos_ < s_.size() && s_[pos_] == ',') ++pos_;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

std::vector<PageCall> scan(std::string_view script) { return ScriptScanner(script).calls(); }

// Every fault of the page's calls in `file` against the real command table, one line each.
std::vector<std::string> faults(const std::string& file, const std::vector<PageCall>& calls) {
  std::vector<std::string> out;
  for (const auto& call : calls) {
    std::string where = file + ":" + std::to_string(call.line) + " " + call.command;
    const CommandRow* row = command_table().find(call.command);
    if (row == nullptr) {
      out.push_back(where + ": no such command");
      continue;
    }
    for (const auto& key : call.keys) {
      bool declared = false;
      for (const auto& a : row->args)
        declared = declared || (a.kind != ArgKind::App && a.key == key);
      if (!declared) out.push_back(where + ": undeclared key " + key);
    }
    if (!call.keys_known) continue;
    for (const auto& a : row->args) {
      bool required = a.kind != ArgKind::App && a.kind != ArgKind::OptU32 && !a.default_value;
      bool given = std::find(call.keys.begin(), call.keys.end(), a.key) != call.keys.end();
      if (required && !given) out.push_back(where + ": missing key " + std::string(a.key));
    }
  }
  return out;
}

TEST(PageInvoke, TheScannerReadsNamesAndKeysOfEveryLiteralCall) {
  const auto calls = scan(R"js(
    import { x } from './x.js';
    export async function f() {
      await invoke('scan_folder', { path });
      invoke("image_thumb", {
        path: f.path,   // a comment, with invoke('nothing')
        max: Math.min(480, sizes[0]),
      }).then((v) => v);
      invoke(`delete_paths`, { 'paths': [a, { b: 1 }].map((p) => `${p}`) });
      const s = "invoke('in_a_string')";
      /* invoke('in_a_block') */
      HOST.invoke('host_call');
      invoke(on ? 'enable_weekly_check' : 'disable_weekly_check');
      invoke(command, args);
      invoke('log_error', { ...base, context: 'promise' });
      invoke('run_tool', args);
      const safe = String(s).replace(/'/g, '&#39;').replace(/"/g, '&quot;');
      const half = total / 2, rate = done / elapsed; // a division, not a pattern: 'x'
      if (/^[/']+$/.test(safe)) return invoke('move_to_trash', { paths: [safe] });
      invoke('scan_cleanup');
    }
    function invoke(command, args) {}
  )js");
  struct Want {
    const char* command;
    std::vector<std::string> keys;
    bool keys_known;
  };
  const Want want[] = {
      {"scan_folder", {"path"}, true},   {"image_thumb", {"path", "max"}, true},
      {"delete_paths", {"paths"}, true}, {"log_error", {"context"}, false},
      {"run_tool", {}, false},           {"move_to_trash", {"paths"}, true},
      {"scan_cleanup", {}, true},
  };
  ASSERT_EQ(calls.size(), std::size(want));
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(want[i].command);
    EXPECT_EQ(calls[i].command, want[i].command);
    EXPECT_EQ(calls[i].keys, want[i].keys);
    EXPECT_EQ(calls[i].keys_known, want[i].keys_known);
  }
}

TEST(PageInvoke, FaultsAreFoundInAPageThatCallsWrongly) {
  const auto found = faults("main.js", scan(R"js(
    invoke('scan_foldr', { path });
    invoke('scan_folder', { folder });
    invoke('app_leftovers', { appPath, name });
    invoke('image_thumb', { path });
    invoke('find_similar_images', { path, threshold: 10 });
  )js"));
  const std::vector<std::string> expected = {
      "main.js:2 scan_foldr: no such command",
      "main.js:3 scan_folder: undeclared key folder",
      "main.js:3 scan_folder: missing key path",
      "main.js:4 app_leftovers: missing key bundleId",
  };
  EXPECT_EQ(found, expected);
}

// The lines on which invoke( with a quoted name plainly starts, found line by line without the
// scanner (comment lines left out): a scanner that lost its place would miss some of them.
std::vector<std::size_t> lines_with_literal_calls(const std::string& script) {
  std::vector<std::size_t> out;
  std::istringstream in(script);
  std::string line;
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line[first] == '*')
      continue;
    for (std::size_t at = line.find("invoke("); at != std::string::npos;
         at = line.find("invoke(", at + 1)) {
      char before = at > 0 ? line[at - 1] : ' ';
      char quote = at + 7 < line.size() ? line[at + 7] : ' ';
      if (std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.')
        continue;
      if (quote == '\'' || quote == '"' || quote == '`') {
        out.push_back(n);
        break;
      }
    }
  }
  return out;
}

TEST(PageInvoke, EveryCallOfThePageMatchesTheCommandTable) {
  const auto scripts = test::page_scripts(TOLVARIS_UI_DIR);
  std::size_t literal_calls = 0;
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.path);
    const auto calls = scan(script.text);
    literal_calls += calls.size();
    std::vector<std::size_t> found;
    for (const auto& call : calls) found.push_back(call.line);
    for (std::size_t line : lines_with_literal_calls(script.text)) {
      EXPECT_NE(std::find(found.begin(), found.end(), line), found.end())
          << script.path << ":" << line << ": a call the scanner did not read";
    }
    for (const auto& fault : faults(script.path, calls)) ADD_FAILURE() << fault;
  }
  ASSERT_NE(literal_calls, 0u) << "no literal invoke( found: the scanner no longer reads the page";
}

}  // namespace
}  // namespace tolvaris
