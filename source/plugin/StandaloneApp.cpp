// The standalone app: JUCE's standalone window around the plug-in, set up for a meter.
//
// A meter must see its input from the first start, and the risk of a feedback loop
// lies in the output, not the input: at first start the input is metered and no
// output channel is open, so nothing is heard until the user opens outputs in
// "Options > Audio/MIDI Settings" (monitoring). Where a JACK server runs (JACK or
// PipeWire's JACK), the app joins it at first start, as Linux audio applications do;
// otherwise ALSA. The audio settings dialog and every other window take Orvane's look.
// Later starts restore the devices, channels and window position the user left.
//
// A setup that did not open is never saved, so a first start without any working
// device stays a first start. While no device is open the window says so and how to
// choose one, and the app looks for a JACK server now and then and joins it when one
// appears. Switching to another kind of device (JACK chosen by hand, say) opens it
// with its outputs closed, as at first start: JACK would otherwise connect them to
// the system's playback and the input would be heard.

#include "theme/LookAndFeel.h"

// What JUCE's own standalone app includes before its window class.
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace ov
{

namespace
{
// True when the settings hold no audio setup yet: the app has never run for this user.
bool firstStart (juce::PropertySet& settings)
{
    return ! settings.containsKey ("audioSetup");
}

bool jackServerRunning (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != "JACK")
            continue;

        type->scanForDevices();
        return ! type->getDeviceNames (true).isEmpty();
    }
    return false;
}

// Inputs as the device opened them, outputs closed: metering without monitoring.
void closeOutputs (juce::AudioDeviceManager& devices)
{
    auto setup = devices.getAudioDeviceSetup();
    if (setup.outputChannels.isZero() && ! setup.useDefaultOutputChannels)
        return;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    devices.setAudioDeviceSetup (setup, true);
}

// Saves the device setup only when a device is open: a failed setup saved would be
// restored, and fail, at every later start.
void saveIfOpen (juce::StandalonePluginHolder& holder)
{
    if (holder.deviceManager.getCurrentAudioDevice() != nullptr)
        holder.saveAudioDeviceState();
}

void setUpFirstStart (juce::StandalonePluginHolder& holder)
{
    auto& devices = holder.deviceManager;
    if (jackServerRunning (devices))
        devices.setCurrentAudioDeviceType ("JACK", true);

    closeOutputs (devices);
    holder.getMuteInputValue().setValue (false);
    saveIfOpen (holder);
}

/** Watches the audio device for the window: a notice while none is open, a JACK
    server joined when one appears, and outputs closed whenever another kind of
    device is opened. */
class DeviceWatch final : private juce::ChangeListener,
                          private juce::Timer
{
public:
    // (Component here is JUCE's own macro for juce::Component, from its standalone headers.)
    DeviceWatch (juce::StandalonePluginHolder& holderToWatch, Component& window)
        : holder (holderToWatch), devices (holderToWatch.deviceManager)
    {
        notice.setText ("No audio input is open: choose a device in Options > Audio/MIDI Settings,"
                        " or start a JACK server and Orvane joins it.",
                        juce::dontSendNotification);
        notice.setJustificationType (juce::Justification::centred);
        notice.setColour (juce::Label::backgroundColourId, juce::Colour (0xe0201810));
        notice.setColour (juce::Label::textColourId, juce::Colour (0xffffc34d));
        window.addChildComponent (notice);
        lastType = currentType();
        devices.addChangeListener (this);
        update();
        startTimer (2000);
    }

    ~DeviceWatch() override { devices.removeChangeListener (this); }

    /** The notice's place: a strip along the bottom of the window. */
    void layOut (juce::Rectangle<int> windowArea)
    {
        notice.setBounds (windowArea.removeFromBottom (28).reduced (4, 2));
    }

private:
    juce::String currentType() const
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr ? device->getTypeName() : juce::String();
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        const auto type = currentType();
        if (type.isNotEmpty() && type != lastType)
        {
            lastType = type;
            closeOutputs (devices); // sends another change, with the type unchanged
        }
        update();
    }

    void timerCallback() override
    {
        // A server started after the app: the device list only learns of it by a scan.
        if (devices.getCurrentAudioDevice() == nullptr && jackServerRunning (devices))
        {
            devices.setCurrentAudioDeviceType ("JACK", true);
            closeOutputs (devices);
        }
        update();
    }

    void update()
    {
        const bool open = devices.getCurrentAudioDevice() != nullptr;
        notice.setVisible (! open);
        if (open)
            saveIfOpen (holder);
    }

    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceManager& devices;
    juce::Label notice;
    juce::String lastType;
};

/** JUCE's standalone window with the device notice along its bottom edge. */
class OrvaneWindow final : public juce::StandaloneFilterWindow
{
public:
    OrvaneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, background, settings, false)
    {
    }

    void startWatching() { watch = std::make_unique<DeviceWatch> (*pluginHolder, *this); resized(); }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        if (watch != nullptr)
            watch->layOut (getLocalBounds());
    }

private:
    std::unique_ptr<DeviceWatch> watch;
};

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        lookAndFeel = std::make_unique<theme::LookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

        auto* settings = properties.getUserSettings();
        const bool fresh = firstStart (*settings);

        window = std::make_unique<OrvaneWindow> (getApplicationName(),
                                                 lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), settings);

        if (fresh)
            setUpFirstStart (*window->pluginHolder);

        window->startWatching();
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window stores its position and the holder the device state on the way
        // out, the latter whether or not a device is open; a setup that never opened
        // must not replace the last one that did (or, at first start, none at all).
        if (window != nullptr)
        {
            auto* settings = properties.getUserSettings();
            const bool open = window->pluginHolder->deviceManager.getCurrentAudioDevice() != nullptr;
            const auto lastWorking = settings->getXmlValue ("audioSetup");
            window = nullptr;
            if (! open)
            {
                if (lastWorking != nullptr)
                    settings->setValue ("audioSetup", lastWorking.get());
                else
                    settings->removeValue ("audioSetup");
            }
        }
        properties.saveIfNeeded();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] { if (auto* app = JUCEApplicationBase::getInstance()) app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    std::unique_ptr<theme::LookAndFeel> lookAndFeel;
    juce::ApplicationProperties properties;
    std::unique_ptr<OrvaneWindow> window;
};
} // namespace

} // namespace ov

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ov::StandaloneApp();
}
