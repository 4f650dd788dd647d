#include "platform/sys/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kp::sys {

void TuneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 64 << 20);
    // Setting the pad fixes the mmap threshold at its 128 KB start: every text of several megabytes (a
    // large value's statement, its quoting and lifting) would then be mapped afresh and fault its pages
    // in. 32 MB is where glibc's own sliding threshold stops.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
}

}  // namespace kp::sys
