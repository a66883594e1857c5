// The header's three menus and the palette button.
#include "Editor.h"
#include "SessionReport.h"

#include "plugin/Processor.h"
#include "theme/Colours.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

namespace ov
{

namespace
{
// View-menu ids.
constexpr int rowsIds = 10;          // 10 automatic, 11 to 13 one to three rows
// Each id has to stay above 0, since a menu closed without a choice answers 0, and clear of the
// two ranges: rowsIds + 3 ends at 13 and zoomIds + 4 at 44. viewMenuResult() tells the commands
// apart by these numbers alone.
constexpr int glowId = 20;
constexpr int resetOnPlayId = 21;
constexpr int resetNowId = 22;
constexpr int pauseId = 23;
constexpr int exportReportId = 25;
constexpr int resetLayoutId = 30;
constexpr int zoomIds = 40;          // 40 to 44: 100 % to 200 % in steps of 25

// A palette as a gradient strip along its ramp, from the second step to the brightest.
juce::Image swatch (const theme::Palette& palette, int width, int height)
{
    // Cleared to transparent, so the corners outside the rounded strip let the background through.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    // Runs left to right only. The end stops are ramp[1] at 0 and ramp[4] at the full width; the
    // two steps between sit at a third and two thirds, so the four colours are evenly spaced.
    juce::ColourGradient gradient (juce::Colour (palette.ramp[1]), 0.0f, 0.0f, juce::Colour (palette.ramp[4]), (float) width, 0.0f, false);
    gradient.addColour (1.0 / 3.0, juce::Colour (palette.ramp[2]));
    gradient.addColour (2.0 / 3.0, juce::Colour (palette.ramp[3]));
    g.setGradientFill (gradient);
    // The strip is 16 high whatever the height passed in, and both callers pass 16. The radius of
    // 8 is half of that, which makes the ends full half circles.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, 16.0f, 8.0f);
    return image;
}
} // namespace

//==============================================================================

PaletteButton::PaletteButton()
    : juce::Button ("Palette")
{
    setTooltip ("Colour palette");
}

void PaletteButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced (0.5f);
    const auto& p = theme::paletteAt (palette);

    g.setColour (theme::colour::lcd.withAlpha (down ? 1.0f : 0.9f));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.25f : 0.12f));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    // Repaints for hover and press reuse the strip; it is drawn again only after the palette
    // changes. The isNull() test covers the first paint even if palette happens to equal the
    // initial -1.
    if (stripPalette != palette || strip.isNull())
    {
        // Twice the 36 by 8 it is drawn at below, so it keeps its detail on a display scaled to
        // 200 %.
        strip = swatch (p, 72, 16);
        stripPalette = palette;
    }

    // Without this the strip would be drawn at the outline's alpha of 0.12 or 0.25.
    g.setOpacity (1.0f); // images take the current colour's alpha
    g.drawImage (strip, { r.getX() + 7.0f, r.getY() + (r.getHeight() - 8.0f) / 2.0f, 36.0f, 8.0f },
                 juce::RectanglePlacement::stretchToFit);

    g.setFont (theme::caption (9.5f));
    g.setColour (theme::colour::text.withAlpha (0.85f));
    // The strip ends 43 from the left edge, so the name starts 7 after it and stops 6 short of the
    // right edge. The two std::max calls keep the width from going negative in a button narrower
    // than 56.
    g.drawText (juce::String (p.name).toUpperCase(),
                juce::Rectangle<float> (r.getX() + 50.0f, r.getY(), std::max (std::max (r.getWidth() - 50.0f, 0.0f) - 6.0f, 0.0f), r.getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================

void Editor::showMenu (const juce::PopupMenu& menu, juce::Component& button, void (Editor::*result) (int))
{
    // The choice arrives after this call has returned, so the callback holds a SafePointer, which
    // turns null when the editor is deleted, and the member function to hand the id to. The result
    // handlers do nothing with 0.
    showMenuAsync (menu, juce::PopupMenu::Options().withTargetComponent (&button),
                   [safe = juce::Component::SafePointer<Editor> (this), result] (int chosen)
                   {
                       // The window may have closed while the menu was open.
                       if (auto* editor = safe.getComponent())
                           (editor->*result) (chosen);
                   });
}

juce::PopupMenu Editor::buildAddMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Add a panel");

    // In a full window the kinds stay listed but disabled, under a second header that says why.
    const bool room = (int) panels.size() < layout::limit::maxPanels;
    if (! room)
        menu.addSectionHeader ("The window is full (" + juce::String (layout::limit::maxPanels)
                               + " panels): close one to add another");

    // Ids are the panel type plus 1, because type 0 would otherwise read as a dismissed menu;
    // addMenuResult() takes the 1 off again.
    for (const auto& kind : panelKinds())
        menu.addItem ((int) kind.type + 1, kind.name, room, false);
    return menu;
}

juce::PopupMenu Editor::buildPaletteMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Colour palette");

    for (int i = 0; i < theme::numPalettes; ++i)
    {
        auto strip = std::make_unique<juce::DrawableImage>();
        strip->setImage (swatch (theme::palettes[i], 64, 16));
        // The id is the palette's index plus 1, undone in paletteMenuResult(). The item takes
        // ownership of the drawable.
        menu.addItem (i + 1, theme::palettes[i].name, true, i == ctx.palette, std::move (strip));
    }
    return menu;
}

juce::PopupMenu Editor::buildViewMenu() const
{
    // The stored count doubles as the offset from rowsIds: 0 ticks Automatic, 2 ticks id 12. A
    // layout without the property counts as automatic.
    const int rows = layout.getProperty ("rows", 0);

    juce::PopupMenu rowsMenu;
    const char* const rowNames[] = { "Automatic", "1 row", "2 rows", "3 rows" };
    for (int r = 0; r <= 3; ++r)
        rowsMenu.addItem (rowsIds + r, rowNames[r], true, rows == r);

    const int zoom = zoomPercent();
    juce::PopupMenu zoomMenu;
    // The tick needs an exact match: 125 ticks id 41, and a zoom between two steps would tick
    // none.
    for (int z = 0; z <= 4; ++z)
        zoomMenu.addItem (zoomIds + z, juce::String (100 + 25 * z) + " %", true, zoom == 100 + 25 * z);

    juce::PopupMenu menu;
    menu.addSubMenu ("Rows", rowsMenu, true);
    menu.addSubMenu ("Zoom", zoomMenu, true);
    menu.addItem (glowId, "Glow around the panels", true, (bool) layout.getProperty ("glow", true));
    menu.addSeparator();
    menu.addItem (resetOnPlayId, "Reset loudness when playback starts", true, (bool) layout.getProperty ("resetOnPlay", true));
    menu.addItem (resetNowId, "Reset loudness now", true, false);
    menu.addItem (pauseId, "Pause measurement", true, processor.isPaused());
    // The ellipsis is given as UTF-8 bytes, and juce::String takes a plain char pointer as ASCII,
    // hence the explicit CharPointer_UTF8.
    menu.addItem (exportReportId, juce::String (juce::CharPointer_UTF8 ("Export report\xe2\x80\xa6")), true, false);
    menu.addSeparator();
    menu.addItem (resetLayoutId, "Reset layout", true, false);
    return menu;
}

void Editor::showAddMenu()
{
    showMenu (buildAddMenu(), addButton, &Editor::addMenuResult);
}

void Editor::showPaletteMenu()
{
    showMenu (buildPaletteMenu(), paletteButton, &Editor::paletteMenuResult);
}

void Editor::showViewMenu()
{
    showMenu (buildViewMenu(), viewButton, &Editor::viewMenuResult);
}

void Editor::addMenuResult (int result)
{
    if (result > 0)
        addPanel ((PanelType) (result - 1));
}

void Editor::paletteMenuResult (int result)
{
    if (result > 0)
        setPalette (result - 1);
}

// Undoes the numbering of buildViewMenu(), so an id or range changed there must change here too. A
// dismissed menu's 0 matches no branch.
void Editor::viewMenuResult (int result)
{
    if (result >= rowsIds && result <= rowsIds + 3)
    {
        setRows (result - rowsIds);
    }
    else if (result >= zoomIds && result <= zoomIds + 4)
    {
        // Id 43 gives 100 + 25 * 3 = 175 %.
        setZoom (100 + 25 * (result - zoomIds));
    }
    else if (result == glowId)
    {
        // Flips the value as it is now, not as it was when the menu opened. The fallback of true
        // has to agree with the tick in buildViewMenu(): a layout without the property shows glow
        // on, and choosing the item turns it off.
        setGlow (! (bool) layout.getProperty (ov::layout::key::glow, true));
    }
    else if (result == resetOnPlayId)
    {
        setResetOnPlay (! (bool) layout.getProperty (ov::layout::key::resetOnPlay, true));
    }
    else if (result == resetNowId)
    {
        resetMeasurement();
    }
    else if (result == pauseId)
    {
        setPaused (! isPaused());
    }
    else if (result == exportReportId)
    {
        exportReport();
    }
    else if (result == resetLayoutId)
    {
        restoreDefaultLayout();
    }
}

//==============================================================================
// The commands that are not the grid's

void Editor::setPaused (bool paused)
{
    // Stored with the layout; installing it holds or resumes the meters.
    layout.setProperty (ov::layout::key::paused, paused, nullptr);
    save();
    repaint();
}

bool Editor::isPaused() const
{
    return processor.isPaused();
}

void Editor::exportReport()
{
    // This title only names the file on offer. exportReportTo() takes the time and the readings
    // afresh once a file is chosen, so what is measured while the dialog is open is in the report.
    const auto title = sessionReportTitle (processor, juce::Time::getCurrentTime());
    reportChooser = std::make_unique<juce::FileChooser> ("Export the loudness report", sessionReportFile (title), "*.html");
    // Asynchronous: no host thread waits on the dialog. The chooser is the editor's, so
    // its answer never outlives the window.
    reportChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting,
                                [this] (const juce::FileChooser& chooser)
                                {
                                    const auto page = chooser.getResult();
                                    // An empty file means the dialog was cancelled.
                                    if (page == juce::File())
                                        return;
                                    // A name ending in .html or .htm is kept and any other gets
                                    // .html: "mix" becomes mix.html. The page therefore never
                                    // takes the .json name of its twin.
                                    if (const auto problem = exportReportTo (page.hasFileExtension (".html;.htm") ? page : page.withFileExtension (".html"));
                                        problem.isNotEmpty())
                                        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "The report was not written", problem);
                                });
}

juce::String Editor::exportReportTo (const juce::File& page)
{
    // Read once, so the title and the page's date give the same moment.
    const auto now = juce::Time::getCurrentTime();
    const report::PageFacts facts { sessionReportTitle (processor, now), JucePlugin_VersionString, now,
                                    ov::layout::standardOf (ov::layout::documentLoudnessPanel (layout)) };
    return writeSessionReport (page, sessionReport (processor), facts);
}

void Editor::resetMeasurement()
{
    // The audio thread clears the meters at its next block.
    processor.requestReset();
}

void Editor::setResetOnPlay (bool on)
{
    layout.setProperty (ov::layout::key::resetOnPlay, on, nullptr);
    save();
}

void Editor::setGlow (bool on)
{
    layout.setProperty (ov::layout::key::glow, on, nullptr);
    save();
    repaint();
}

void Editor::setOption (Panel& panel, const char* key, int choice)
{
    // A key that this kind of panel does not have changes nothing and saves nothing.
    if (const auto* option = findOption (panel.getType(), key))
    {
        ov::layout::writeOption (panel.node, *option, choice);
        panel.optionsChanged();
        panel.repaint();
        save();
    }
}

void Editor::setStandard (const DeliveryStandard* standard)
{
    // Writes the choice to every loudness panel in the document, null meaning the first choice,
    // "None"; so each loudness panel on screen is then told, not just one.
    ov::layout::setStandard (layout, standard);
    for (auto& panel : panels)
        if (panel->getType() == PanelType::loudness)
            panel->optionsChanged();
    save();
}

void Editor::restoreDefaultLayout()
{
    // Panels, rows, glow and reset-on-play return to their defaults; the palette
    // and a held measurement stay, and save() keeps the window's size.
    auto fresh = ov::layout::defaults();
    fresh.setProperty (ov::layout::key::palette, layout.getProperty (ov::layout::key::palette, 0), nullptr);
    // The defaults are running and at the smallest zoom, so without these two lines a reset would
    // resume a held measurement and shrink a zoomed window.
    fresh.setProperty (ov::layout::key::paused, processor.isPaused(), nullptr);
    fresh.setProperty (ov::layout::key::zoom, zoomPercent(), nullptr);
    layout = fresh;
    applyLayout();
    save();
}

} // namespace ov
