#pragma once

#include "Gui.h"

#include <gtest/gtest.h>

namespace ov::test
{

/** A processor, the context panels share, and panels of any kind made on it. */
struct PanelTest : testing::Test
{
    Processor processor;
    PanelCommands commands { processor };
    Context ctx { processor.meters, &commands };

    /** A panel of a kind with the given options, at (0, 0) and the given size. */
    template <typename Kind>
    std::unique_ptr<Kind> make (PanelType type, int width, int height,
                                std::initializer_list<std::pair<const char*, int>> options = {})
    {
        auto node = ov::layout::makePanel (type, 1.0);
        for (const auto& [key, value] : options)
            setOption (node, key, value);
        auto panel = std::make_unique<Kind> (ctx, node);
        panel->setBounds (0, 0, width, height);
        return panel;
    }
};

} // namespace ov::test
