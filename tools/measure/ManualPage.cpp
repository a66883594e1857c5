// Writes orvane-measure(1) into the file it is given, for the build.
#include "Manual.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2 || ! juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])).replaceWithText (ov::measure::manualPage(), false, false, "\n"))
    {
        std::cerr << "usage: orvane-manual-page FILE (a file that can be written)\n";
        return 1;
    }
    return 0;
}
