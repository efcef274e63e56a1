// The "largest N files" lists of the scans: a bounded heap, so a walk over millions of files
// holds N items and never sorts them all. Equal sizes keep the order in which the files were
// offered, which is what a stable sort of every file cut to N would give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lib/records.h"

namespace tolvaris {

// Files listed per category of the folder and library scans, largest first.
inline constexpr std::size_t SCAN_TOP_FILES = 50;

class TopFiles {
 public:
  explicit TopFiles(std::size_t limit) : limit_(limit) { heap_.reserve(limit < 256 ? limit : 256); }

  // True when a file of `size` bytes would be kept now; lets a caller skip building the item.
  bool admits(std::uint64_t size) const {
    if (heap_.size() < limit_) return true;
    return limit_ > 0 && size > heap_.front().item.size;
  }

  void offer(FileItem item) {
    if (!admits(item.size)) return;
    if (heap_.size() == limit_) {
      std::pop_heap(heap_.begin(), heap_.end(), ranks_before);
      heap_.pop_back();
    }
    heap_.push_back(Slot{std::move(item), seq_++});
    std::push_heap(heap_.begin(), heap_.end(), ranks_before);
  }

  // The kept files, largest first; leaves the list empty.
  std::vector<FileItem> take() {
    std::sort_heap(heap_.begin(), heap_.end(), ranks_before);
    std::vector<FileItem> out;
    out.reserve(heap_.size());
    for (Slot& s : heap_) out.push_back(std::move(s.item));
    heap_.clear();
    return out;
  }

 private:
  struct Slot {
    FileItem item;
    std::uint64_t seq;  // offer order, the tie-break
  };
  // Larger first, then earlier first. As the heap's order this puts the weakest kept file at
  // the front, the one a better newcomer replaces.
  static bool ranks_before(const Slot& a, const Slot& b) {
    return a.item.size != b.item.size ? a.item.size > b.item.size : a.seq < b.seq;
  }

  std::size_t limit_;
  std::uint64_t seq_ = 0;
  std::vector<Slot> heap_;
};

}  // namespace tolvaris
