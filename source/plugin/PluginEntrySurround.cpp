// "Orvane Surround": the same plug-in with a 9.1.6 bus offered to the host, built as
// a VST3 of its own (its own name and class id) from the one shared library.
#include "plugin/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ov::Processor (ov::Processor::Edition::surround);
}
