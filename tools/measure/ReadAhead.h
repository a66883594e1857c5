#pragma once

#include "Measurement.h"

namespace ov::measure
{

/** The same programme, decoded on a thread of its own a few blocks ahead of the
    measurement, so that decoding (FLAC, MP3, Ogg) and measuring run on two cores
    at once. Memory stays a fixed handful of blocks whatever the file's length. */
Programme readAhead (Programme programme);

} // namespace ov::measure
