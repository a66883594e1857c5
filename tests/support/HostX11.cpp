#include "HostX11.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <X11/Xlib.h>

#include <iostream>

namespace ov::test
{

namespace
{
int reportXError (Display*, XErrorEvent* event)
{
    std::cerr << "X error " << (int) event->error_code << " for request " << (int) event->request_code << "\n";
    return 0;
}
} // namespace

void handleXErrorsAsAHostDoes()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // JUCE loads Xlib itself; the handler is set in that same library.
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (reportXError);
}

} // namespace ov::test
