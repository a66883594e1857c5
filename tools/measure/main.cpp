// orvane-measure: plays audio files through Orvane's processor exactly as a host
// would and reports what the meters publish at the end, with the plug-in's numbers.

#include "Batch.h"
#include "FileNames.h"

#include <csignal>

int main (int argc, char* argv[])
{
    // A reader that goes away (| head) ends the output, not the program.
    std::signal (SIGPIPE, SIG_IGN);

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (ov::measure::nameFromArgument (argv[i])); // file names need not be UTF-8

    ov::measure::Options options;
    if (const auto code = ov::measure::parseCommandLine (args, options))
        return *code;

    // The history and the picture belong to one measurement; so does the demo.
    const bool one = options.files.isEmpty() || options.hops.isNotEmpty() || options.png.isNotEmpty() || options.bands == "-";
    return one ? ov::measure::measureOne (options) : ov::measure::measureFiles (options);
}
