// Large zero-filled tables (the report's hash tables): at 4 MiB and more
// the memory is mapped on its own, in huge pages where the kernel offers
// them on request, and faulted in at once; a table probed at random then
// misses the TLB far less, and filling it costs a few faults, not one per
// 4 KiB page. Smaller tables come from the heap.
#pragma once
#include <cstddef>

namespace platform {

// `bytes` of zeroed memory aligned to 64 bytes; null when there is none
// (the address-space limit included), errno set.
void* table_alloc(size_t bytes);
// Gives back a table of table_alloc with the same `bytes`; null is ignored.
void table_free(void* table, size_t bytes);

}  // namespace platform
