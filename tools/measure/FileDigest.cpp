#include "FileDigest.h"
#include "FileDescriptors.h"
#include "FileNames.h"

#include <openssl/evp.h>

#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace ov::measure
{

namespace
{
FileDigest::Result hashFile (const std::string& path)
{
    FileDigest::Result result;
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat info {};
    const bool regular = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);

    // OpenSSL's digest uses the processor's SHA instructions where it has them: a
    // ten-minute stereo WAV hashes in well under the time it takes to measure.
    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = regular && context != nullptr && EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<char> block (1 << 20);
    juce::int64 total = 0;
    while (ok)
    {
        errno = 0;
        const auto got = readFully (fd, block.data(), block.size());
        if (got == 0 && errno != 0)
            ok = false;
        else if (got > 0)
            ok = EVP_DigestUpdate (context.get(), block.data(), got) == 1;
        total += (juce::int64) got;
        if (got < block.size())
            break;
    }
    ::close (fd);

    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (! ok || EVP_DigestFinal_ex (context.get(), hash, &length) != 1)
        return result;
    result.bytes = total;
    result.sha256 = juce::String::toHexString (hash, (int) length, 0);
    return result;
}
} // namespace

FileDigest::FileDigest (const juce::String& name)
{
    if (name.isEmpty() || name == "-")
        return;
    worker = std::thread ([this, path = bytesOfName (name)] { digest = hashFile (path); });
}

FileDigest::~FileDigest()
{
    if (worker.joinable())
        worker.join();
}

FileDigest::Result FileDigest::result()
{
    if (worker.joinable())
        worker.join();
    return digest;
}

} // namespace ov::measure
