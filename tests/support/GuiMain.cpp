// One JUCE GUI initialiser for the whole run: components, fonts and the message
// queue work without a display.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <X11/Xlib.h>

namespace
{
// Under a real X server the test program stands where a host stands: a plug-in's
// JUCE leaves Xlib's error handler to the host, and Xlib's own default ends the
// process. Like a host, report the error and carry on.
int reportXError (Display*, XErrorEvent* event)
{
    std::cerr << "X error " << (int) event->error_code << " for request " << (int) event->request_code << "\n";
    return 0;
}

void handleXErrorsAsAHostDoes()
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
            setHandler (reportXError);
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    handleXErrorsAsAHostDoes();
    return RUN_ALL_TESTS();
}
