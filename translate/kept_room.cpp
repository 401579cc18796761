/*
 * Populates a block's whole pages with one kernel request, or does nothing where the headers lack
 * it.
 */
#include "translate/kept_room.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tessik::exact {

void prefault(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    // Rounds inward to whole pages: with 4096-byte pages, start 5000 and size 10000 give 8192 to
    // 12288; a small block can leave end below first.
    const std::uintptr_t first = (start + page - 1) / page * page, end = (start + size) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)size;
#endif
}

}  // namespace tessik::exact
