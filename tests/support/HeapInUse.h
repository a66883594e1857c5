#pragma once

#include <cstddef>

#include <malloc.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define ORVANE_SANITIZER_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define ORVANE_SANITIZER_HEAP 1
#endif
#if ORVANE_SANITIZER_HEAP
 #include <sanitizer/allocator_interface.h>
#endif

namespace ov::test
{

/** Bytes of heap in use by the whole process: glibc's count, or the sanitizer's
    when a sanitizer owns the heap. glibc counts the freed blocks in its per-thread
    cache as in use, so tests that compare this run with the cache off
    (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, set by tests/CMakeLists.txt). */
inline std::size_t heapInUse()
{
#if ORVANE_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace ov::test
