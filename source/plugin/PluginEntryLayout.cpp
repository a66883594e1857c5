// An LV2 of one surround layout ("Orvane 5.1", "Orvane 7.1.4"): a host that takes an
// LV2's width from its description meters that bus with it. The build names the
// layout (ORVANE_PLUGIN_LAYOUT).
#include "plugin/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ov::Processor (ov::Processor::Edition::surround, ov::layoutNamed (ORVANE_PLUGIN_LAYOUT));
}
