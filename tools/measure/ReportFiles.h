#pragma once

#include "CommandLine.h"
#include "Reports.h"

#include <vector>

namespace ov::measure
{

/** Where --report writes the loudness report a delivery travels with: for one file a
    page (FILE.html) with its JSON twin beside it (FILE.json); for a folder (DIR/) a page and a twin per file, named after the file, and index.html.
    Pages are written as each file is measured, so a long batch keeps no loudness
    curve longer than it needs it; the index when all are done. */
class ReportFiles
{
public:
    explicit ReportFiles (const Options& options);

    /** Why the reports cannot be written (an empty string when they can), checked
        before anything is measured; a folder that does not exist yet is made here. */
    juce::String problem() const;

    /** The page and its twin of the file given index-th; returns why they could not
        be written, or an empty string. */
    juce::String write (int index, const FileResult& result) const;

    /** In a folder, the index of every file; returns why it could not be written. */
    juce::String writeIndex (const std::vector<FileResult>& results) const;

    /** Whether the reports go to a folder. */
    bool toFolder() const noexcept { return folder; }

private:
    const DeliveryStandard* standard;
    bool folder;
    juce::File where;              // the page, or the folder
    juce::StringArray pageNames;   // in a folder, each file's page
};

/** Whether --report names a folder: it ends with / or is one (with several files the
    command line asks for one). */
bool reportIsFolder (const Options& options);

/** Whether a path the command line gives names a folder: it ends with / or is one. */
bool namesFolder (const juce::String& path);

/** Where --bands writes each file's long-term third-octave spectrum as CSV: the file
    named (or standard output, "-", written by the caller), or in a folder (DIR/) one
    per file, named after it. */
class BandsFiles
{
public:
    explicit BandsFiles (const Options& options);

    /** Why the files cannot be written (empty when they can); a folder is made here. */
    juce::String problem() const;

    /** The CSV of the file given index-th; returns why it could not be written. */
    juce::String write (int index, const FileResult& result) const;

private:
    bool folder;
    juce::String path;
    juce::StringArray names;
};

} // namespace ov::measure
