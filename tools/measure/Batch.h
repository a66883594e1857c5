#pragma once

#include "CommandLine.h"

namespace ov::measure
{

/** Measures every file of the options, several at once on worker threads (each file
    is independent, and memory grows only with the number measured at once), and
    prints each file's report in the order given as soon as those before it are
    done. One file that cannot be measured is reported and the others still are.
    On a terminal, and not with --json, a progress line on standard error keeps a
    long run company. Returns the exit status. */
int measureFiles (const Options& options);

/** Measures one programme (the file, or the built-in demo without one) on this
    thread, with the outputs only a single measurement has: the loudness history
    as CSV and the picture of the window. Output paths are checked before any audio
    plays. Returns the exit status. */
int measureOne (const Options& options);

} // namespace ov::measure
