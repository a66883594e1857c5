// The standalone app: JUCE's standalone window around the plug-in, set up for a meter.
//
// A meter must see its input from the first start, and the risk of a feedback loop
// lies in the output, not the input: at first start the input is metered and no
// output channel is open, so nothing is heard until the user opens outputs in
// "Options > Audio/MIDI Settings" (monitoring). Where a JACK server runs (JACK or
// PipeWire's JACK), the app joins it at first start, as Linux audio applications do;
// otherwise ALSA. The audio settings dialog and every other window take Orvane's look.
// Later starts restore the devices, channels and window position the user left.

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

void setUpFirstStart (juce::StandalonePluginHolder& holder)
{
    auto& devices = holder.deviceManager;
    if (jackServerRunning (devices))
        devices.setCurrentAudioDeviceType ("JACK", true);

    // Inputs as the device opened them, outputs closed: metering without monitoring.
    auto setup = devices.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    devices.setAudioDeviceSetup (setup, true);

    holder.getMuteInputValue().setValue (false);
    holder.saveAudioDeviceState();
}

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

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(), lookAndFeel->findColour (juce::ResizableWindow::backgroundColourId), settings, false);

        if (fresh)
            setUpFirstStart (*window->pluginHolder);

        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window stores its position and the holder the device state on the way out.
        if (window != nullptr)
            window->pluginHolder->saveAudioDeviceState();
        window = nullptr;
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
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

} // namespace ov

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ov::StandaloneApp();
}
