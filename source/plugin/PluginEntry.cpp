/*
 * Creates the main edition, offering a stereo bus, for JUCE's wrapper to own.
 */
#include "plugin/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ov::Processor();
}
