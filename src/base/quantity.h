// Numbers that say what they count: a size, a moment and a duration are different types, so
// passing one for another, or a bare number for any of them, does not compile.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace tolvaris {

// A count of `Tag`'s unit held in a `Rep`. Made from a plain number only by naming the type
// (`Bytes{n}`), and never turned back into one, nor into another quantity, without `count()`.
// Tags that set `summed` add and subtract (sizes do; moments do not).
template <class Tag, class Rep = std::uint64_t>
class Quantity {
 public:
  using rep = Rep;
  constexpr Quantity() = default;
  constexpr explicit Quantity(Rep v) : v_(v) {}
  constexpr Rep count() const { return v_; }
  constexpr auto operator<=>(const Quantity&) const = default;

  constexpr Quantity& operator+=(Quantity o) requires Tag::summed {
    v_ += o.v_;
    return *this;
  }
  constexpr Quantity& operator-=(Quantity o) requires Tag::summed {
    v_ -= o.v_;
    return *this;
  }
  friend constexpr Quantity operator+(Quantity a, Quantity b) requires Tag::summed {
    return a += b;
  }
  friend constexpr Quantity operator-(Quantity a, Quantity b) requires Tag::summed {
    return a -= b;
  }
  // So many times the quantity (n equal files waste n times one's length).
  friend constexpr Quantity operator*(Quantity a, Rep n) requires Tag::summed {
    return Quantity(a.v_ * n);
  }
  // A sum that stops at the largest count rather than wrapping round (a total of sizes).
  friend constexpr Quantity add_capped(Quantity a, Quantity b) requires Tag::summed {
    constexpr Rep most = std::numeric_limits<Rep>::max();
    return a.v_ > most - b.v_ ? Quantity(most) : a + b;
  }

 private:
  Rep v_{};
};

struct BytesTag {
  static constexpr bool summed = true;
};
struct UnixSecondsTag {
  static constexpr bool summed = false;
};
struct MillisecondsTag {
  static constexpr bool summed = false;
};

using Bytes = Quantity<BytesTag>;                // a size in bytes
using UnixSeconds = Quantity<UnixSecondsTag>;    // whole seconds since the Unix epoch
using Milliseconds = Quantity<MillisecondsTag>;  // a duration in milliseconds

}  // namespace tolvaris
