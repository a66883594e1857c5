#pragma once

#include <cstddef>

namespace ov::test
{

/** Counts heap allocations and mutex locks made by the current thread while alive.
    The test executable replaces operator new, malloc and pthread_mutex_lock to do so. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t allocations() const;
    std::size_t locks() const;
};

} // namespace ov::test
