// Allocator settings of the program, made once at start-up before any thread runs.
#pragma once

namespace kp::sys {

// Worker threads (list loaders, exports) build many small texts that the interface thread keeps; with
// glibc's default top pad their arenas grow in 128 KB steps, which costs more than the reading itself
// for a large list. A 64 MB pad costs address space only; pages are touched when used.
// Blocks below 32 MB come from the arenas, as glibc's sliding threshold would give them.
void TuneHeap();

}  // namespace kp::sys
