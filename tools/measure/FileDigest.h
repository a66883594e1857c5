#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <thread>

namespace ov::measure
{

/** The size of a file and the SHA-256 of its bytes, for the report a delivery travels
    with. Hashing starts on a thread of its own as soon as the digest is made, so it
    runs while the file is measured rather than after it. */
class FileDigest
{
public:
    /** Starts reading the file (a name as the command line gives it); standard input
        ("-") and the demo programme (empty) have no bytes of their own to hash. */
    explicit FileDigest (const juce::String& name);
    ~FileDigest();

    struct Result
    {
        std::optional<juce::int64> bytes;
        juce::String sha256; // lowercase hex; empty where the file could not be read whole
    };

    /** Waits for the hash and gives it. */
    Result result();

private:
    Result digest;
    std::thread worker;

    FileDigest (const FileDigest&) = delete;
    FileDigest& operator= (const FileDigest&) = delete;
};

} // namespace ov::measure
