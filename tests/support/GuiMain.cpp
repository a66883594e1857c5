// One JUCE GUI initialiser for the whole run: components, fonts and the message
// queue work without a display (and with one, under a virtual X server).
#include "HostX11.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    ov::test::handleXErrorsAsAHostDoes();
    return RUN_ALL_TESTS();
}
