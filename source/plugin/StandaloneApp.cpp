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

#include "plugin/Processor.h"
#include "theme/LookAndFeel.h"

// What JUCE's own standalone app includes before its window class.
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace ov
{

namespace
{
// libjack writes a few lines to the terminal every time it finds no server, and the
// app looks for one every two seconds while none runs. Its messages go nowhere; the
// window, and one line at the start, say what the app waits for.
void silenceJack()
{
    using MessageFunction = void (*) (void (*) (const char*));
    void* jack = dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        return;
    for (const char* name : { "jack_set_error_function", "jack_set_info_function" })
        if (auto* set = reinterpret_cast<MessageFunction> (dlsym (jack, name)))
            set ([] (const char*) {});
}

// SIGINT (Ctrl+C in the terminal) and SIGTERM quit the app as its window's close box
// does, the layout and the window's place saved: the handler only wakes the message
// thread through a pipe, which does the rest.
int quitPipe[2] { -1, -1 };

void quitSignalled (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}

template <typename Quit>
void quitOnSignals (Quit&& quit)
{
    if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [quit] (int fd)
    {
        char bytes[16];
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}
        quit();
    });
    struct sigaction action {};
    action.sa_handler = quitSignalled;
    sigemptyset (&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM })
        sigaction (signal, &action, nullptr);
}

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
        if (devices.getCurrentAudioDevice() == nullptr)
            std::cerr << "Orvane: no audio input is open; waiting for a JACK server"
                         " (or choose a device in Options > Audio/MIDI Settings)" << std::endl;
        startTimer (2000);
    }

    ~DeviceWatch() override { devices.removeChangeListener (this); }

    static constexpr int stripHeight = 28;

    /** The notice's place: a strip along the bottom of the window, below the meters. */
    void layOut (juce::Rectangle<int> windowArea)
    {
        notice.setBounds (windowArea.removeFromBottom (stripHeight).reduced (4, 2));
    }

    /** Whether the strip is shown (and the window keeps room for it). */
    bool showing() const { return notice.isVisible(); }

    /** Called when the strip comes or goes. */
    std::function<void()> onShownOrHidden;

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
        if (notice.isVisible() == open)
        {
            notice.setVisible (! open);
            if (onShownOrHidden)
                onShownOrHidden();
        }
        if (open)
            saveIfOpen (holder);
    }

    juce::StandalonePluginHolder& holder;
    juce::AudioDeviceManager& devices;
    juce::Label notice;
    juce::String lastType;
};

/** JUCE's standalone window with the device notice along its bottom edge, below the
    meters; a window that fits the screen it opens on; and its layout and place saved
    as they change, so that no way of ending the app loses them. */
class OrvaneWindow final : public juce::StandaloneFilterWindow,
                           private juce::Timer
{
public:
    OrvaneWindow (const juce::String& title, juce::Colour background, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title, background, settings, false)
    {
    }

    void startWatching()
    {
        watch = std::make_unique<DeviceWatch> (*pluginHolder, *this);
        // The strip takes room of its own: the window grows or shrinks by it and the
        // meters keep their size.
        watch->onShownOrHidden = [this]
        {
            if (auto* content = getContentComponent())
                childBoundsChanged (content);
            resized();
        };
        watch->onShownOrHidden();
        fitOnScreen();
        rememberState();
        startTimer (1000);
    }

    juce::BorderSize<int> getContentComponentBorder() override
    {
        auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
        if (watch != nullptr && watch->showing())
            border.setBottom (border.getBottom() + DeviceWatch::stripHeight);
        return border;
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        if (watch != nullptr)
            watch->layOut (getLocalBounds());
    }

    /** Writes the layout and the window's place into the settings now, if they changed
        (the settings file itself follows a few seconds later). */
    void rememberState()
    {
        // The document is written out only when an edit installed a new one.
        if (auto* processor = dynamic_cast<Processor*> (getAudioProcessor()))
        {
            if (const int edits = processor->layoutEdits.load(); edits != savedEdits)
            {
                pluginHolder->savePluginState();
                savedEdits = edits;
            }
        }
        if (auto* settings = pluginHolder->settings.get())
        {
            if (settings->getIntValue ("windowX", -100) != getX() || settings->getIntValue ("windowY", -100) != getY())
            {
                settings->setValue ("windowX", getX());
                settings->setValue ("windowY", getY());
            }
        }
    }

private:
    // A window larger than the screen's usable area (the first window is 1288 pixels
    // wide, a screen may be 1024) shrinks to it, and one placed off the screen, by a
    // restored position or by centring, comes back onto it.
    void fitOnScreen()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = displays.getDisplayForRect (getScreenBounds());
        if (display == nullptr)
            display = displays.getPrimaryDisplay();
        if (display == nullptr)
            return;
        const auto area = display->userArea;
        if (getWidth() > area.getWidth() || getHeight() > area.getHeight())
            setSize (std::min (getWidth(), area.getWidth()), std::min (getHeight(), area.getHeight()));
        setTopLeftPosition (getBounds().constrainedWithin (area).getPosition());
    }

    void timerCallback() override { rememberState(); }

    std::unique_ptr<DeviceWatch> watch;
    int savedEdits = -1;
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
        silenceJack();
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
        quitOnSignals ([this] { systemRequestedQuit(); });
    }

    void shutdown() override
    {
        // No signal reaches the app once it is going.
        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);

        // The window stores its position and the holder the device state on the way
        // out, the latter whether or not a device is open; a setup that never opened
        // must not replace the last one that did (or, at first start, none at all).
        if (window != nullptr)
        {
            window->rememberState();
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
