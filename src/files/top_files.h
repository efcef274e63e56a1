// The "largest N files" lists of the scans: a bounded heap, so a walk over millions of files
// holds N items and never sorts them all. Equal sizes keep the order in which the files were
// found, which is what a stable sort of every file cut to N would give.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "lib/file_item.h"

namespace tolvaris {

// Files listed per category of the folder and library scans, largest first.
inline constexpr std::size_t SCAN_TOP_FILES = 50;

// The largest files, equal sizes ranked by `Order` (smaller first): the offer order for one
// walk, the walk key when several threads find the files.
template <class Order>
class RankedFiles {
 public:
  explicit RankedFiles(std::size_t limit) : limit_(limit) {
    heap_.reserve(limit < 256 ? limit : 256);
  }

  // False when a file of `size` bytes cannot be kept whatever its order; lets a caller skip
  // building the item.
  bool may_admit(Bytes size) const {
    if (heap_.size() < limit_) return true;
    return limit_ > 0 && size >= heap_.front().item.size;
  }

  void offer(FileItem item, Order order) {
    if (limit_ == 0) return;
    Slot s{std::move(item), std::move(order)};
    if (heap_.size() == limit_) {
      if (!ranks_before(s, heap_.front())) return;
      std::pop_heap(heap_.begin(), heap_.end(), ranks_before);
      heap_.pop_back();
    }
    heap_.push_back(std::move(s));
    std::push_heap(heap_.begin(), heap_.end(), ranks_before);
  }

  // Offers every file kept by `other` (left empty) with its order.
  void merge(RankedFiles&& other) {
    for (Slot& s : other.heap_) offer(std::move(s.item), std::move(s.order));
    other.heap_.clear();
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
    Order order;  // the tie-break
  };
  // Larger first, then earlier first. As the heap's order this puts the weakest kept file at
  // the front, the one a better newcomer replaces.
  static bool ranks_before(const Slot& a, const Slot& b) {
    return a.item.size != b.item.size ? a.item.size > b.item.size : a.order < b.order;
  }

  std::size_t limit_;
  std::vector<Slot> heap_;
};

// The largest files of one sequential walk, ranked by the order they were offered in.
class TopFiles {
 public:
  explicit TopFiles(std::size_t limit) : files_(limit) {}

  // False when a file of `size` bytes would not be kept; lets a caller skip building the item.
  bool admits(Bytes size) const { return files_.may_admit(size); }
  void offer(FileItem item) { files_.offer(std::move(item), seq_++); }
  std::vector<FileItem> take() { return files_.take(); }

 private:
  RankedFiles<std::uint64_t> files_;
  std::uint64_t seq_ = 0;
};

}  // namespace tolvaris
