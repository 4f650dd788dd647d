#include "platform/sys/HeapTuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kp::sys {

void TuneHeap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

}  // namespace kp::sys
