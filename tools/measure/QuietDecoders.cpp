// The MP3 decoder under libsndfile (libmpg123) writes its own notes to standard error
// as it probes and decodes ("Note: Illegal Audio-MPEG-Header ...", "[src/libmpg123/
// parse.c:...] error: ..."), in the middle of the tool's rows and without its name.
// What is wrong with a file the tool says itself, in its report; so every decoder
// handle the library makes is told to keep quiet. This definition stands in front of
// libmpg123's own (the program's symbols come first), which it calls.

#include <dlfcn.h>
#include <mpg123.h>

extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    using New = mpg123_handle* (*) (const char*, int*);
    using Param = int (*) (mpg123_handle*, enum mpg123_parms, long, double);
    static const auto make = reinterpret_cast<New> (dlsym (RTLD_NEXT, "mpg123_new"));
    static const auto param = reinterpret_cast<Param> (dlsym (RTLD_NEXT, "mpg123_param2"));
    if (make == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;
        return nullptr;
    }
    auto* handle = make (decoder, error);
    if (handle != nullptr && param != nullptr)
        param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}
