// libFuzzer target for what a host hands back as the plug-in's state: any bytes go
// to setStateInformation, and the same bytes, wrapped as a state's text, to the
// reading and repair of a layout document. Nothing may crash or hang, the document the processor holds
// afterwards must be in its repaired form, and saving it must give it back exactly.
#include "plugin/Processor.h"

#include <cstddef>
#include <cstdint>

namespace
{
void check (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    // One processor for the whole run, as a host keeps one instance and restores into it.
    static ov::Processor processor;
    static ov::Processor copy;

    processor.setStateInformation (data, (int) size);
    const auto document = processor.copyLayout();
    check (document.isEquivalentTo (ov::layout::read (document)));

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    copy.setStateInformation (saved.getData(), (int) saved.getSize());
    check (copy.copyLayout().isEquivalentTo (document));

    // The same bytes as the text inside a well-formed wrapper: the checks on the text
    // and the document's repair, without the wrapper's own early exits.
    juce::MemoryBlock wrapped;
    {
        juce::MemoryOutputStream out (wrapped, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) size);
        out.write (data, size);
        out.writeByte (0);
    }
    if (auto xml = ov::layout::readStateXml (wrapped.getData(), (int) wrapped.getSize()))
    {
        const auto repaired = ov::layout::read (juce::ValueTree::fromXml (*xml));
        check (repaired.isEquivalentTo (ov::layout::read (repaired)));
    }

    return 0;
}
