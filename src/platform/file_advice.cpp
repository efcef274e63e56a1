#include "platform/file_advice.h"

#include <fcntl.h>

namespace tolvaris {

void advise_reads(int fd, ReadPattern pattern) {
  // RANDOM turns read-ahead off for this open file (on Linux a 16 KiB read at the start of a file
  // otherwise brings in four times that); NORMAL gives back the device's read-ahead window.
  const int advice = pattern == ReadPattern::Pieces ? POSIX_FADV_RANDOM : POSIX_FADV_NORMAL;
  (void)::posix_fadvise(fd, 0, 0, advice);
}

}  // namespace tolvaris
