// Memory habits of a process that serves one request and exits.
#pragma once
#include <cstddef>

namespace sys {

// Maps in at once the pages a short-lived process would otherwise fault in
// one at a time: the program's code (read from the page cache) and the next
// heap_bytes of its heap. On a virtual machine a page fault can cost ten
// times what mapping the same page in a batch costs. Best effort: true when
// both were mapped; a kernel without the means (before 5.14) leaves the
// process as it was. Call it once, early, after the allocator's settings.
bool PrefaultShortRun(std::size_t heap_bytes);

}  // namespace sys
