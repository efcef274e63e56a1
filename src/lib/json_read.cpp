#include "lib/json_read.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tolvaris {

namespace {

using nlohmann::json;

// nlohmann's SAX events in, the value out. The parser keeps its own place on the heap; the
// value's open containers are a stack of pointers here, so no step recurses and none looks
// back at what it built.
class Builder {
 public:
  Builder(JsonRead& out, const JsonReadRules& rules)
      : out_(out), rules_(rules), seen_(rules.once_keys.size()) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(json::number_integer_t v) { return put(v); }
  bool number_unsigned(json::number_unsigned_t v) { return put(v); }
  bool number_float(json::number_float_t v, const json::string_t&) { return put(v); }
  // The parser hands over its own buffer, which it clears before the next token.
  bool string(json::string_t& v) { return put(std::move(v)); }
  bool binary(json::binary_t&) { return false; }  // JSON text holds none

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    if (skipped_ > 0) return true;
    if (level() == rules_.once_depth && !seen_.empty()) {
      auto it = std::find(rules_.once_keys.begin(), rules_.once_keys.end(), k);
      if (it != rules_.once_keys.end()) {
        auto i = static_cast<std::size_t>(it - rules_.once_keys.begin());
        if (seen_[i]) {
          out_.repeated = true;
          return false;
        }
        seen_[i] = true;
      }
    }
    // A repeat of any other key keeps its place and takes the later value.
    member_ = open_.back()->get_ref<json::object_t&>().try_emplace(k).first;
    return true;
  }

  template <class E>
  bool parse_error(std::size_t, const std::string&, const E&) {
    return false;
  }

 private:
  // The level of the innermost open container.
  int level() const { return static_cast<int>(open_.size()) - 1; }

  template <class V>
  bool put(V&& v) {
    if (skipped_ > 0) return true;
    placed_ = place(json(std::forward<V>(v)));
    return true;
  }

  json* place(json&& v) {
    if (open_.empty()) {
      out_.value = std::move(v);
      return &out_.value;
    }
    json& top = *open_.back();
    if (top.is_array()) {
      auto& items = top.get_ref<json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    member_->second = std::move(v);
    return &member_->second;
  }

  bool open(json::value_t kind) {
    bool deep = rules_.max_depth > 0 && static_cast<int>(open_.size()) >= rules_.max_depth;
    if (skipped_ > 0 || deep) {
      // The member that would hold it goes too: nothing half-read stays in the value.
      if (skipped_++ == 0 && !open_.empty() && open_.back()->is_object()) {
        open_.back()->get_ref<json::object_t&>().erase(member_);
      }
      out_.too_deep = true;
      return true;
    }
    put(kind);
    open_.push_back(placed_);
    if (kind == json::value_t::object && level() == rules_.once_depth) {
      std::fill(seen_.begin(), seen_.end(), false);
    }
    return true;
  }

  bool close() {
    if (skipped_ > 0) {
      --skipped_;
    } else {
      open_.pop_back();
    }
    return true;
  }

  JsonRead& out_;
  const JsonReadRules& rules_;
  std::vector<json*> open_;          // the containers being filled, outermost first
  json::object_t::iterator member_;  // the member whose value comes next
  json* placed_ = nullptr;           // the value placed last
  std::size_t skipped_ = 0;          // levels open inside a container left out
  std::vector<bool> seen_;           // which once_keys the object at once_depth has given
};

}  // namespace

JsonRead read_json(std::string_view text, const JsonReadRules& rules) {
  JsonRead out;
  Builder builder(out, rules);
  if (!json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                       /*strict=*/true, /*ignore_comments=*/false)) {
    out.value = json(json::value_t::discarded);
  }
  return out;
}

}  // namespace tolvaris
