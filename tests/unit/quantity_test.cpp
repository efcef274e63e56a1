// Sizes, moments and durations are kept apart by type, and still written as plain numbers.
#include "base/quantity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "lib/json.h"
#include "cleanup/histories.h"
#include "lib/scan_state.h"

using namespace tolvaris;

// Passing one for another, a bare number for one, or one as a bare number, does not compile.
static_assert(!std::is_convertible_v<Bytes, UnixSeconds>);
static_assert(!std::is_convertible_v<UnixSeconds, Bytes>);
static_assert(!std::is_convertible_v<Milliseconds, UnixSeconds>);
static_assert(!std::is_convertible_v<Bytes, Milliseconds>);
static_assert(!std::is_convertible_v<Bytes, std::uint64_t>);
static_assert(!std::is_constructible_v<std::uint64_t, UnixSeconds>);
static_assert(!std::is_convertible_v<std::uint64_t, Bytes>);
static_assert(!std::is_convertible_v<int, UnixSeconds>);
// Sizes add up; moments do not.
template <class A, class B>
concept Addable = requires(A a, B b) {
  a + b;
};
static_assert(Addable<Bytes, Bytes>);
static_assert(!Addable<UnixSeconds, UnixSeconds>);
static_assert(!Addable<Bytes, UnixSeconds>);

TEST(Quantity, SizesSumAndCompareAsTheirNumbers) {
  Bytes total{0};
  for (Bytes b : {Bytes{4000}, Bytes{96}}) total += b;
  EXPECT_EQ(total.count(), 4096u);
  EXPECT_EQ((total - Bytes{96}).count(), 4000u);
  EXPECT_EQ((Bytes{10} * 3).count(), 30u);
  EXPECT_LT(Bytes{1}, Bytes{2});
  EXPECT_EQ(UnixSeconds{7}, UnixSeconds{7});
  // A total of sizes stops at the largest one instead of wrapping round to a small number.
  constexpr Bytes most{UINT64_MAX};
  EXPECT_EQ(add_capped(Bytes{2}, Bytes{3}), Bytes{5});
  EXPECT_EQ(add_capped(most - Bytes{1}, Bytes{1}), most);
  EXPECT_EQ(add_capped(most, Bytes{1}), most);
  EXPECT_EQ(add_capped(Bytes{5}, most), most);
}

TEST(Quantity, WrittenAsThePlainNumber) {
  EXPECT_EQ(to_json_text(CleanupEvent{UnixSeconds{1700000000}, Bytes{18446744073709551615ull}}),
            "{\"ts\":1700000000,\"bytes\":18446744073709551615}");
  EXPECT_EQ(to_json_text(ScanProgress{1, 2, Milliseconds{0}}),
            "{\"done\":1,\"total\":2,\"elapsed_ms\":0}");
}
