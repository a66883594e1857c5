#pragma once

namespace ov::test
{

/** Under a real X server a test program stands where a host stands: JUCE inside a
    plug-in leaves Xlib's error handler to the host, and Xlib's default ends the
    process at the first error. Like a host, report X errors and carry on. Does
    nothing without a display; call it after JUCE's GUI is initialised. */
void handleXErrorsAsAHostDoes();

} // namespace ov::test
