#include "FileDigest.h"
#include "FileNames.h"

#include <openssl/evp.h>

#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return result;
    }

    // OpenSSL's digest uses the processor's SHA instructions where it has them, and
    // reads the file where it lies in the page cache (mapped, not copied): a ten-minute
    // stereo WAV hashes in a fraction of the time it takes to measure.
    const std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = context != nullptr && EVP_DigestInit_ex (context.get(), EVP_sha256(), nullptr) == 1;
    const auto size = (size_t) info.st_size;
    if (ok && size > 0)
    {
        void* mapped = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped == MAP_FAILED)
        {
            ok = false;
        }
        else
        {
            ::madvise (mapped, size, MADV_SEQUENTIAL);
            ok = EVP_DigestUpdate (context.get(), mapped, size) == 1;
            ::munmap (mapped, size);
        }
    }
    ::close (fd);

    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (! ok || EVP_DigestFinal_ex (context.get(), hash, &length) != 1)
        return result;
    result.bytes = (juce::int64) size;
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
