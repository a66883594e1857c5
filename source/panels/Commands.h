#pragma once

#include "PanelKinds.h"

namespace ov
{

struct DeliveryStandard;
class Panel;

/** Everything a user can do to the window and to the measurement, one call each.
    The header's menus, the panels' own menus and clicks and the tests all go through
    these; only they write the layout document or hold and restart the meters, and
    each edit reaches the processor (and so the host's project) at once. The editor
    carries them out. Message thread only. */
class Commands
{
public:
    virtual ~Commands() = default;

    // The measurement
    virtual void setPaused (bool paused) = 0;
    virtual bool isPaused() const = 0;
    virtual void resetMeasurement() = 0;
    virtual void setResetOnPlay (bool on) = 0;
    /** Asks where to write the report of the measurement since the last reset (a file
        chooser that never blocks), then writes it there. */
    virtual void exportReport() = 0;

    // The panels
    virtual void addPanel (PanelType type) = 0;
    virtual void removePanel (int index) = 0;
    virtual void movePanel (int from, int to) = 0;
    /** Sets a panel's option to a choice (clamped to the option's choices). */
    virtual void setOption (Panel& panel, const char* key, int choice) = 0;
    /** The delivery standard every loudness panel judges against (null: none). */
    virtual void setStandard (const DeliveryStandard* standard) = 0;

    // The window
    virtual void setRows (int rows) = 0;
    virtual void setPalette (int palette) = 0;
    virtual void setZoom (int percent) = 0;
    virtual void setGlow (bool on) = 0;
    /** Panels, rows, glow and reset-on-play as a new window has them; the palette,
        the zoom, the window's size and a held measurement stay. */
    virtual void restoreDefaultLayout() = 0;
};

} // namespace ov
