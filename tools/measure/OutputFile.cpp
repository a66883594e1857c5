#include "OutputFile.h"
#include "CommandLine.h"
#include "FileDescriptors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ov::measure
{

namespace
{
juce::String failure (const char* what)
{
    return juce::String (what) + ": " + juce::String (std::strerror (errno));
}

// Into something that is not a file of its own (a FIFO, a device, a standard stream):
// opened as it is and written front to back; nothing is created or removed.
juce::String writeStream (const std::string& path, const void* data, size_t size)
{
    struct stat st {};
    const bool regular = ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode);
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0)
        return failure ("cannot be opened");
    const bool ok = writeFully (fd, static_cast<const char*> (data), size);
    const auto why = ok ? juce::String() : failure ("cannot be written");
    return ::close (fd) != 0 && ok ? failure ("cannot be written") : why;
}

// A regular file, new or old, replaced by a complete copy: written beside it under a
// temporary name, then renamed over it. An old file keeps its permissions.
juce::String replaceFile (const std::string& path, const void* data, size_t size)
{
    struct stat old {};
    const bool existed = ::stat (path.c_str(), &old) == 0;

    std::string temporary = path + ".orvane-XXXXXX";
    const int fd = ::mkstemp (temporary.data());
    if (fd < 0)
        return failure ("cannot be written");

    mode_t mode = existed ? (old.st_mode & 07777) : 0666;
    if (! existed)
    {
        const mode_t mask = ::umask (0);
        ::umask (mask);
        mode &= ~mask;
    }

    bool ok = ::fchmod (fd, mode) == 0 && writeFully (fd, static_cast<const char*> (data), size);
    auto why = ok ? juce::String() : failure ("cannot be written");
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        why = failure ("cannot be written");
    }
    if (ok && ::rename (temporary.c_str(), path.c_str()) != 0)
    {
        ok = false;
        why = failure ("cannot be written");
    }
    if (! ok)
        ::unlink (temporary.c_str());
    return why;
}

bool isProcessStream (const std::string& path)
{
    return path.rfind ("/proc/", 0) == 0 || path.rfind ("/dev/fd/", 0) == 0;
}
} // namespace

juce::String writeOutput (const juce::String& path, const void* data, size_t size)
{
    namespace fs = std::filesystem;
    std::string target = fileFromArgument (path).getFullPathName().toStdString();

    // Follow links to what they name; a standard stream (/dev/stdout leads to
    // /proc/self/fd/1) is written as the stream it is.
    for (int links = 0; links < 40; ++links)
    {
        if (isProcessStream (target))
            return writeStream (target, data, size);

        struct stat st {};
        if (::lstat (target.c_str(), &st) != 0)
            return errno == ENOENT ? replaceFile (target, data, size) : failure ("cannot be written");

        if (S_ISLNK (st.st_mode))
        {
            std::error_code error;
            const auto link = fs::read_symlink (target, error);
            if (error)
                return "cannot be written: " + juce::String (error.message());
            target = (link.is_absolute() ? link : fs::path (target).parent_path() / link).lexically_normal().string();
            continue;
        }

        return S_ISREG (st.st_mode) ? replaceFile (target, data, size) : writeStream (target, data, size);
    }
    return "cannot be written: too many levels of symbolic links";
}

} // namespace ov::measure
