#include "files/blake3.h"

#include <algorithm>
#include <cstring>

namespace tolvaris {

namespace {

constexpr std::uint32_t IV[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                 0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr std::uint32_t CHUNK_START = 1, CHUNK_END = 2, PARENT = 4, ROOT = 8;
constexpr std::size_t CHUNK_LEN = 1024;
constexpr std::size_t LANES = 8;
constexpr std::size_t MAX_LANES = 16;

// Message word order of each of the seven rounds: the identity, then permuted once per round.
struct Schedule {
  std::uint8_t s[7][16];
};
constexpr Schedule make_schedule() {
  constexpr std::uint8_t perm[16] = {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8};
  Schedule out{};
  for (int i = 0; i < 16; ++i) out.s[0][i] = static_cast<std::uint8_t>(i);
  for (int r = 1; r < 7; ++r) {
    for (int i = 0; i < 16; ++i) out.s[r][i] = out.s[r - 1][perm[i]];
  }
  return out;
}
constexpr Schedule SCHED = make_schedule();

inline std::uint32_t load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// One quarter-round on words of any lane width (scalar or vector).
template <class W>
__attribute__((always_inline)) inline void g(W* v, int a, int b, int c, int d, const W& x,
                                             const W& y) {
  v[a] = v[a] + v[b] + x;
  v[d] = v[d] ^ v[a];
  v[d] = (v[d] >> 16) | (v[d] << 16);
  v[c] = v[c] + v[d];
  v[b] = v[b] ^ v[c];
  v[b] = (v[b] >> 12) | (v[b] << 20);
  v[a] = v[a] + v[b] + y;
  v[d] = v[d] ^ v[a];
  v[d] = (v[d] >> 8) | (v[d] << 24);
  v[c] = v[c] + v[d];
  v[b] = v[b] ^ v[c];
  v[b] = (v[b] >> 7) | (v[b] << 25);
}

template <class W>
__attribute__((always_inline)) inline void rounds(W* v, const W* m) {
#pragma GCC unroll 7
  for (int r = 0; r < 7; ++r) {
    const std::uint8_t* s = SCHED.s[r];
    g(v, 0, 4, 8, 12, m[s[0]], m[s[1]]);
    g(v, 1, 5, 9, 13, m[s[2]], m[s[3]]);
    g(v, 2, 6, 10, 14, m[s[4]], m[s[5]]);
    g(v, 3, 7, 11, 15, m[s[6]], m[s[7]]);
    g(v, 0, 5, 10, 15, m[s[8]], m[s[9]]);
    g(v, 1, 6, 11, 12, m[s[10]], m[s[11]]);
    g(v, 2, 7, 8, 13, m[s[12]], m[s[13]]);
    g(v, 3, 4, 9, 14, m[s[14]], m[s[15]]);
  }
}

// The compression function; `out` gets the first eight words of the output (the chaining value
// or the 32-byte digest).
void compress(const std::uint32_t cv[8], const std::uint8_t block[64], std::uint32_t block_len,
              std::uint64_t counter, std::uint32_t flags, std::uint32_t out[8]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = load32(block + 4 * i);
  std::uint32_t v[16] = {cv[0],
                         cv[1],
                         cv[2],
                         cv[3],
                         cv[4],
                         cv[5],
                         cv[6],
                         cv[7],
                         IV[0],
                         IV[1],
                         IV[2],
                         IV[3],
                         static_cast<std::uint32_t>(counter),
                         static_cast<std::uint32_t>(counter >> 32),
                         block_len,
                         flags};
  rounds(v, m);
  for (int i = 0; i < 8; ++i) out[i] = v[i] ^ v[i + 8];
}

void parent_cv(const std::uint32_t left[8], const std::uint32_t right[8], std::uint32_t flags,
               std::uint32_t out[8]) {
  std::uint8_t block[64];
  for (int i = 0; i < 8; ++i) {
    store32(block + 4 * i, left[i]);
    store32(block + 32 + 4 * i, right[i]);
  }
  compress(IV, block, 64, 0, PARENT | flags, out);
}

// Eight whole, non-final chunks side by side, one per vector lane.
typedef std::uint32_t u32x8 __attribute__((vector_size(32)));
typedef std::int32_t i32x8 __attribute__((vector_size(32)));

// m[w] = word w of the 32 bytes at `p` in each of the eight chunks.
__attribute__((always_inline)) inline void load_transposed(const std::uint8_t* p, u32x8 m[8]) {
#if (defined(__GNUC__) || defined(__clang__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  u32x8 r[8];
  for (std::size_t l = 0; l < LANES; ++l) std::memcpy(&r[l], p + l * CHUNK_LEN, 32);
#if defined(__clang__)
#define SHUF(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUF(a, b, ...) __builtin_shuffle(a, b, i32x8{__VA_ARGS__})
#endif
  // 8x8 transpose: 32-bit, then 64-bit interleaves inside each 128-bit half, then the halves.
  u32x8 t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i] = SHUF(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i + 1] = SHUF(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int i = 0; i < 8; i += 4) {
    u[i] = SHUF(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 1] = SHUF(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    u[i + 2] = SHUF(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[i + 3] = SHUF(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  for (int w = 0; w < 4; ++w) {
    m[w] = SHUF(u[w], u[w + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    m[w + 4] = SHUF(u[w], u[w + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
#undef SHUF
#else
  for (std::size_t l = 0; l < LANES; ++l) {
    for (int w = 0; w < 8; ++w) m[w][l] = load32(p + l * CHUNK_LEN + 4 * w);
  }
#endif
}

// The 8-lane message block loader for the generic chunk code below.
__attribute__((always_inline)) inline void load_block(const std::uint8_t* p, u32x8 m[16]) {
  load_transposed(p, m);
  load_transposed(p + 32, m + 8);
}

// Four chunks side by side, for what is left after the wider batches.
typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::int32_t i32x4 __attribute__((vector_size(16)));

// m[w] = word w of the 64-byte block at `p` in each of the four chunks: a 4x4 transpose of
// each 16-byte quarter.
__attribute__((always_inline)) inline void load_block(const std::uint8_t* p, u32x4 m[16]) {
#if (defined(__GNUC__) || defined(__clang__)) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#if defined(__clang__)
#define SHUF4(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUF4(a, b, ...) __builtin_shuffle(a, b, i32x4{__VA_ARGS__})
#endif
  for (int q = 0; q < 4; ++q) {
    u32x4 r[4];
    for (int l = 0; l < 4; ++l) std::memcpy(&r[l], p + l * CHUNK_LEN + 16 * q, 16);
    u32x4 t0 = SHUF4(r[0], r[1], 0, 4, 1, 5), t1 = SHUF4(r[0], r[1], 2, 6, 3, 7);
    u32x4 t2 = SHUF4(r[2], r[3], 0, 4, 1, 5), t3 = SHUF4(r[2], r[3], 2, 6, 3, 7);
    m[4 * q] = SHUF4(t0, t2, 0, 1, 4, 5);
    m[4 * q + 1] = SHUF4(t0, t2, 2, 3, 6, 7);
    m[4 * q + 2] = SHUF4(t1, t3, 0, 1, 4, 5);
    m[4 * q + 3] = SHUF4(t1, t3, 2, 3, 6, 7);
  }
#undef SHUF4
#else
  for (std::size_t l = 0; l < 4; ++l) {
    for (int w = 0; w < 16; ++w) m[w][l] = load32(p + l * CHUNK_LEN + 4 * w);
  }
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen chunks side by side for 512-bit registers.
typedef std::uint32_t u32x16 __attribute__((vector_size(64)));
typedef std::int32_t i32x16 __attribute__((vector_size(64)));

// m[w] = word w of the 64-byte block at `p` in each of the sixteen chunks: a 16x16 transpose
// in four rounds of block swaps (8, 4, 2 and 1 words).
__attribute__((always_inline)) inline void load_block(const std::uint8_t* p, u32x16 m[16]) {
#if defined(__clang__)
#define SHUF16(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define SHUF16(a, b, ...) __builtin_shuffle(a, b, i32x16{__VA_ARGS__})
#endif
  for (int l = 0; l < 16; ++l) std::memcpy(&m[l], p + l * CHUNK_LEN, 64);
  u32x16 t[16];
  for (int r = 0; r < 16; ++r) {
    if (r & 8) continue;
    t[r] = SHUF16(m[r], m[r + 8], 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23);
    t[r + 8] = SHUF16(m[r], m[r + 8], 8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31);
  }
  for (int r = 0; r < 16; ++r) {
    if (r & 4) continue;
    m[r] = SHUF16(t[r], t[r + 4], 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    m[r + 4] = SHUF16(t[r], t[r + 4], 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
  }
  for (int r = 0; r < 16; ++r) {
    if (r & 2) continue;
    t[r] = SHUF16(m[r], m[r + 2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    t[r + 2] = SHUF16(m[r], m[r + 2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
  }
  for (int r = 0; r < 16; r += 2) {
    m[r] = SHUF16(t[r], t[r + 1], 0, 16, 2, 18, 4, 20, 6, 22, 8, 24, 10, 26, 12, 28, 14, 30);
    m[r + 1] = SHUF16(t[r], t[r + 1], 1, 17, 3, 19, 5, 21, 7, 23, 9, 25, 11, 27, 13, 29, 15, 31);
  }
#undef SHUF16
}

#endif

// Chaining values of N whole, non-final chunks side by side: h[i][l] is word i of chunk l's.
template <class V, std::size_t N>
__attribute__((always_inline)) inline void chunk_cvs(const std::uint8_t* in, std::uint64_t counter,
                                                     V h[8]) {
  for (int i = 0; i < 8; ++i) h[i] = V{} + IV[i];
  V lo, hi;
  for (std::size_t l = 0; l < N; ++l) {
    lo[l] = static_cast<std::uint32_t>(counter + l);
    hi[l] = static_cast<std::uint32_t>((counter + l) >> 32);
  }
  for (std::size_t b = 0; b < CHUNK_LEN / 64; ++b) {
    V m[16];
    load_block(in + b * 64, m);
    std::uint32_t flags = (b == 0 ? CHUNK_START : 0) | (b == 15 ? CHUNK_END : 0);
    V v[16] = {h[0], h[1], h[2],        h[3],        h[4],        h[5],
               h[6], h[7], V{} + IV[0], V{} + IV[1], V{} + IV[2], V{} + IV[3],
               lo,   hi,   V{} + 64u,   V{} + flags};
    rounds(v, m);
    for (int i = 0; i < 8; ++i) h[i] = v[i] ^ v[i + 8];
  }
}

template <class V, std::size_t N>
__attribute__((always_inline)) inline void store_cvs(const V h[8], std::uint32_t (*out)[8]) {
  for (std::size_t l = 0; l < N; ++l) {
    for (int i = 0; i < 8; ++i) out[l][i] = h[i][l];
  }
}

// Merges the N chunk chaining values pairwise, a level at a time in the vector lanes, down to
// the two halves of their subtree (out[0] left, out[1] right). The last merge is left to the
// caller, since it may be the root.
template <class V, std::size_t N>
__attribute__((always_inline)) inline void subtree_halves(V h[8], std::uint32_t (*out)[8]) {
  for (std::size_t n = N; n > 2; n /= 2) {
    V m[16] = {};
    for (int w = 0; w < 8; ++w) {
      for (std::size_t l = 0; l < n / 2; ++l) {
        m[w][l] = h[w][2 * l];
        m[8 + w][l] = h[w][2 * l + 1];
      }
    }
    V v[16] = {V{} + IV[0], V{} + IV[1], V{} + IV[2], V{} + IV[3], V{} + IV[4], V{} + IV[5],
               V{} + IV[6], V{} + IV[7], V{} + IV[0], V{} + IV[1], V{} + IV[2], V{} + IV[3],
               V{},         V{},         V{} + 64u,   V{} + PARENT};
    rounds(v, m);
    for (int i = 0; i < 8; ++i) h[i] = v[i] ^ v[i + 8];
  }
  for (int i = 0; i < 8; ++i) {
    out[0][i] = h[i][0];
    out[1][i] = h[i][1];
  }
}

// A wide path: how many chunks it takes at once; `cvs` gives each chunk's chaining value,
// `tree` (for a batch that starts on a multiple of `lanes` chunks) the two halves of their
// subtree.
using WideFn = void (*)(const std::uint8_t* in, std::uint64_t counter, std::uint32_t (*out)[8]);
struct WidePath {
  std::size_t lanes;  // 0: none
  WideFn cvs;
  WideFn tree;
};
// The widest path first, then narrower ones for what does not fill it (a 12 KiB input is one
// batch of eight and one of four).
struct Wide {
  WidePath paths[3];
};

#define TOLVARIS_WIDE_PAIR(NAME, ATTR, V, N)                                                     \
  ATTR void NAME##_cvs(const std::uint8_t* in, std::uint64_t counter, std::uint32_t(*out)[8]) {  \
    V h[8];                                                                                      \
    chunk_cvs<V, N>(in, counter, h);                                                             \
    store_cvs<V, N>(h, out);                                                                     \
  }                                                                                              \
  ATTR void NAME##_tree(const std::uint8_t* in, std::uint64_t counter, std::uint32_t(*out)[8]) { \
    V h[8];                                                                                      \
    chunk_cvs<V, N>(in, counter, h);                                                             \
    subtree_halves<V, N>(h, out);                                                                \
  }

TOLVARIS_WIDE_PAIR(wide8_base, , u32x8, 8)
TOLVARIS_WIDE_PAIR(wide4_base, , u32x4, 4)

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same code built for wider vector units, picked once by what the processor reports. With
// AVX-512VL the narrower batches get its single-instruction rotates too.
TOLVARIS_WIDE_PAIR(wide8_avx2, __attribute__((target("avx2"))), u32x8, 8)
TOLVARIS_WIDE_PAIR(wide4_avx2, __attribute__((target("avx2"))), u32x4, 4)
TOLVARIS_WIDE_PAIR(wide16_avx512, __attribute__((target("avx512f"))), u32x16, 16)
TOLVARIS_WIDE_PAIR(wide8_avx512vl, __attribute__((target("avx512f,avx512vl"))), u32x8, 8)
TOLVARIS_WIDE_PAIR(wide4_avx512vl, __attribute__((target("avx512f,avx512vl"))), u32x4, 4)

Wide pick_wide() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx2")) {
    return {{{16, wide16_avx512_cvs, wide16_avx512_tree},
             {8, wide8_avx512vl_cvs, wide8_avx512vl_tree},
             {4, wide4_avx512vl_cvs, wide4_avx512vl_tree}}};
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2")) {
    return {{{16, wide16_avx512_cvs, wide16_avx512_tree},
             {8, wide8_avx2_cvs, wide8_avx2_tree},
             {4, wide4_avx2_cvs, wide4_avx2_tree}}};
  }
  if (__builtin_cpu_supports("avx2")) {
    return {{{8, wide8_avx2_cvs, wide8_avx2_tree}, {4, wide4_avx2_cvs, wide4_avx2_tree}, {}}};
  }
  return {{{8, wide8_base_cvs, wide8_base_tree}, {4, wide4_base_cvs, wide4_base_tree}, {}}};
}
#else
Wide pick_wide() {
  return {{{8, wide8_base_cvs, wide8_base_tree}, {4, wide4_base_cvs, wide4_base_tree}, {}}};
}
#endif

const Wide& wide() {
  static const Wide w = pick_wide();
  return w;
}

}  // namespace

std::string Hash256::hex() const {
  static const char* digits = "0123456789abcdef";
  std::string s(64, '0');
  for (std::size_t i = 0; i < 32; ++i) {
    s[2 * i] = digits[bytes[i] >> 4];
    s[2 * i + 1] = digits[bytes[i] & 15];
  }
  return s;
}

Blake3::Blake3() { std::memcpy(chunk_cv_, IV, sizeof IV); }

void Blake3::compress_chunk_block(const std::uint8_t* block, bool last_block) {
  std::uint32_t flags = (blocks_done_ == 0 ? CHUNK_START : 0) | (last_block ? CHUNK_END : 0);
  std::uint32_t out[8];
  compress(chunk_cv_, block, 64, chunk_counter_, flags, out);
  std::memcpy(chunk_cv_, out, sizeof out);
  ++blocks_done_;
}

void Blake3::push_chunk_cv(const std::uint32_t cv_in[8], std::uint64_t total_chunks) {
  std::uint32_t cv[8];
  std::memcpy(cv, cv_in, sizeof cv);
  // Every completed subtree below the new chunk is merged now: more input is known to follow.
  while ((total_chunks & 1) == 0) {
    --stack_len_;
    parent_cv(stack_[stack_len_], cv, 0, cv);
    total_chunks >>= 1;
  }
  std::memcpy(stack_[stack_len_], cv, sizeof cv);
  ++stack_len_;
}

void Blake3::update(const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (len > 0) {
    if (pending_ == Pending::Chunk) {
      push_chunk_cv(pending_cv_[0], chunk_counter_);
    } else if (pending_ == Pending::Subtree) {
      std::uint32_t cv[8];
      parent_cv(pending_cv_[0], pending_cv_[1], 0, cv);
      push_chunk_cv(cv, chunk_counter_ / pending_chunks_);
    }
    pending_ = Pending::None;
    if (chunk_len_ == CHUNK_LEN) {
      // The chunk is full and more input follows, so it is not the last one.
      compress_chunk_block(buf_, true);
      push_chunk_cv(chunk_cv_, chunk_counter_ + 1);
      ++chunk_counter_;
      std::memcpy(chunk_cv_, IV, sizeof IV);
      buf_len_ = 0;
      blocks_done_ = 0;
      chunk_len_ = 0;
    }
    const WidePath* wp = nullptr;
    if (chunk_len_ == 0) {
      for (const WidePath& path : wide().paths) {
        if (path.lanes != 0 && len >= path.lanes * CHUNK_LEN) {
          wp = &path;
          break;
        }
      }
    }
    if (wp != nullptr) {
      const WidePath& w = *wp;
      std::uint32_t cvs[MAX_LANES][8];
      if (chunk_counter_ % w.lanes == 0) {
        // A whole aligned subtree: merged in the vector lanes down to its two halves.
        w.tree(p, chunk_counter_, cvs);
        std::memcpy(pending_cv_, cvs, sizeof pending_cv_);
        pending_ = Pending::Subtree;
        pending_chunks_ = w.lanes;
      } else {
        w.cvs(p, chunk_counter_, cvs);
        for (std::size_t l = 0; l + 1 < w.lanes; ++l) push_chunk_cv(cvs[l], chunk_counter_ + l + 1);
        std::memcpy(pending_cv_[0], cvs[w.lanes - 1], sizeof pending_cv_[0]);
        pending_ = Pending::Chunk;
      }
      chunk_counter_ += w.lanes;
      p += w.lanes * CHUNK_LEN;
      len -= w.lanes * CHUNK_LEN;
      continue;
    }
    std::size_t take = std::min<std::size_t>(len, CHUNK_LEN - chunk_len_);
    chunk_len_ += static_cast<std::uint32_t>(take);
    len -= take;
    // Whole blocks straight from the input, always keeping the chunk's last block back.
    while (take > 0) {
      if (buf_len_ == 64) {
        compress_chunk_block(buf_, false);
        buf_len_ = 0;
      }
      if (buf_len_ == 0) {
        while (take > 64) {
          compress_chunk_block(p, false);
          p += 64;
          take -= 64;
        }
      }
      std::size_t t = std::min<std::size_t>(take, 64 - buf_len_);
      std::memcpy(buf_ + buf_len_, p, t);
      buf_len_ = static_cast<std::uint8_t>(buf_len_ + t);
      p += t;
      take -= t;
    }
  }
}

Hash256 Blake3::digest() const {
  std::uint32_t out[8];
  if (pending_ != Pending::None) {
    // Input ended on a wide batch. Its last chunk, or its subtree, is the rightmost node; with
    // at least four chunks the root is a parent node.
    if (pending_ == Pending::Chunk) {
      std::memcpy(out, pending_cv_[0], sizeof out);
    } else {
      parent_cv(pending_cv_[0], pending_cv_[1], stack_len_ == 0 ? ROOT : 0, out);
    }
    if (stack_len_ > 0) {
      for (int i = stack_len_ - 1; i > 0; --i) parent_cv(stack_[i], out, 0, out);
      parent_cv(stack_[0], out, ROOT, out);
    }
    Hash256 h;
    for (int i = 0; i < 8; ++i) store32(h.bytes.data() + 4 * i, out[i]);
    return h;
  }
  std::uint8_t block[64] = {};
  std::memcpy(block, buf_, buf_len_);
  std::uint32_t flags = (blocks_done_ == 0 ? CHUNK_START : 0) | CHUNK_END;
  if (stack_len_ == 0) {
    compress(chunk_cv_, block, buf_len_, chunk_counter_, flags | ROOT, out);
  } else {
    compress(chunk_cv_, block, buf_len_, chunk_counter_, flags, out);
    for (int i = stack_len_ - 1; i > 0; --i) parent_cv(stack_[i], out, 0, out);
    parent_cv(stack_[0], out, ROOT, out);
  }
  Hash256 h;
  for (int i = 0; i < 8; ++i) store32(h.bytes.data() + 4 * i, out[i]);
  return h;
}

Hash256 blake3(std::string_view data) {
  Blake3 h;
  h.update(data);
  return h.digest();
}

}  // namespace tolvaris
