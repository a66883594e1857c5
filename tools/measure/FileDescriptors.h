#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace ov::measure
{

/** Reads up to n bytes from a descriptor, fewer only at its end (or on an error);
    a signal that interrupts the read does not end it. */
inline size_t readFully (int fd, char* into, size_t n)
{
    size_t got = 0;
    while (got < n)
    {
        const auto r = ::read (fd, into + got, n - got);
        if (r > 0)
            got += (size_t) r;
        else if (r == 0 || errno != EINTR)
            break;
    }
    return got;
}

/** Writes all n bytes to a descriptor; false when it cannot take them all. */
inline bool writeFully (int fd, const char* from, size_t n)
{
    while (n > 0)
    {
        const auto w = ::write (fd, from, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        from += w;
        n -= (size_t) w;
    }
    return true;
}

} // namespace ov::measure
