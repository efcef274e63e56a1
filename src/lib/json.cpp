#include "lib/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "lib/text.h"

namespace tolvaris {

void JsonOut::u64(std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  text.append(buf, r.ptr);
}

void JsonOut::i64(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  text.append(buf, r.ptr);
}

// The shortest digits that read back as the same f32, laid out plainly when the decimal exponent
// is within -6..12 and as d.ddde±x otherwise.
void JsonOut::f32(float v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  bool negative = !sci.empty() && sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  auto e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  if (exp >= -6 && exp <= 12) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    } else {
      auto whole = static_cast<size_t>(exp) + 1;
      if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    out += std::to_string(exp < 0 ? -exp : exp);
  }
  text += out;
}

void JsonOut::string(std::string_view s) {
  std::string fixed;
  if (!is_valid_utf8(s)) {
    fixed = lossy_utf8(s);
    s = fixed;
  }
  static constexpr char hex[] = "0123456789abcdef";
  text.push_back('"');
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case 8: text += "\\b"; break;
      case 9: text += "\\t"; break;
      case 10: text += "\\n"; break;
      case 12: text += "\\f"; break;
      case 13: text += "\\r"; break;
      default:
        if (c < 32) {
          text += "\\u00";
          text.push_back(hex[c >> 4]);
          text.push_back(hex[c & 15]);
        } else {
          text.push_back(ch);
        }
    }
  }
  text.push_back('"');
}

std::string json_quote(std::string_view s) {
  JsonOut j;
  j.string(s);
  return std::move(j.text);
}

}  // namespace tolvaris
