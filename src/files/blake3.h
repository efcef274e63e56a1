// BLAKE3 (unkeyed, 32-byte output), streaming. Whole chunks are compressed side by side, 16,
// 8 or 4 at a time, so the compiler can use the vector unit; on x86-64 the paths are also built
// for AVX2 and AVX-512, picked once from what the processor reports.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaris {

// A 32-byte digest.
struct Hash256 {
  std::array<std::uint8_t, 32> bytes{};
  // Lower-case hexadecimal, 64 characters.
  std::string hex() const;
  bool operator==(const Hash256&) const = default;
};

class Blake3 {
 public:
  Blake3();
  void update(const void* data, std::size_t len);
  void update(std::string_view s) { update(s.data(), s.size()); }
  // Digest of everything fed so far; the hasher is unchanged and can be fed further.
  Hash256 digest() const;
  // Bytes fed so far.
  std::uint64_t length() const { return chunk_counter_ * 1024 + chunk_len_; }

 private:
  void push_chunk_cv(const std::uint32_t cv[8], std::uint64_t total_chunks);
  void compress_chunk_block(const std::uint8_t* block, bool last_block);

  // Partial chunk.
  std::uint32_t chunk_cv_[8];
  std::uint8_t buf_[64];
  std::uint8_t buf_len_ = 0;
  std::uint8_t blocks_done_ = 0;  // blocks of the current chunk already compressed
  std::uint32_t chunk_len_ = 0;   // bytes of the current chunk taken in
  std::uint64_t chunk_counter_ = 0;
  // Chaining values of completed subtrees, largest first.
  std::uint32_t stack_[54][8];
  std::uint8_t stack_len_ = 0;
  // The end of a wide batch that ended the input so far: its last chunk's chaining value, or
  // the two halves of its subtree. Pushed (and merged) only once more input shows it is not
  // the end, since the last merge may be the root.
  enum class Pending : std::uint8_t { None, Chunk, Subtree };
  std::uint32_t pending_cv_[2][8];
  Pending pending_ = Pending::None;
  std::uint8_t pending_chunks_ = 0;  // chunks under a pending subtree
};

Hash256 blake3(std::string_view data);

}  // namespace tolvaris
