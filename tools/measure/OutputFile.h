#pragma once

#include <juce_core/juce_core.h>

namespace ov::measure
{

/** Writes what the tool makes (the hop list, the window's picture) to the path the
    user named, destroying nothing but the file it replaces. A regular file, or one
    that does not exist yet, is replaced whole through a temporary file renamed over
    it, so no reader ever sees half of it and a failed write leaves the old one; a
    symbolic link has its target written the same way (the link stays a link); a
    FIFO, a device or a standard stream (/dev/stdout, /dev/fd/N) is written into as a
    stream. Returns an empty string, or why it could not be written. */
juce::String writeOutput (const juce::String& path, const void* data, size_t size);

} // namespace ov::measure
