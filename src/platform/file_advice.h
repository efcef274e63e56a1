// How an open file is about to be read, so the system sizes its read-ahead to it. Advice only:
// a system that ignores it reads the same bytes, at its own pace.
#pragma once

namespace tolvaris {

enum class ReadPattern {
  Pieces,  // a few small reads (a head, a tail): read exactly what is asked, no read-ahead
  Whole,   // front to back: the system's normal read-ahead
};

// Advises the system on the reads of the open file `fd` (this open file only: another
// descriptor of the same file keeps its own pattern). Failures are ignored.
void advise_reads(int fd, ReadPattern pattern);

}  // namespace tolvaris
