// Reads the tags of each input as quarnel does: the bytes are a file in memory,
// opened as an input and read through the read-only descriptor it hands out,
// with the container recognised by content. What the reader returns must then
// pass into the converter's property source. Crashes, undefined behaviour and
// memory errors are the findings.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <taglib/tdebuglistener.h>

#include <qrt/com_ptr.h>

#include "host/input/input_file.h"
#include "host/tags/conversion_tags.h"
#include "host/tags/tag_reader.h"

namespace {

// TagLib reports every malformed structure on stderr; the findings are elsewhere.
class CQuietListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String &) override {}
};

CQuietListener g_quiet;

[[noreturn]] void Finding(const char *pszWhat)
{
    std::fprintf(stderr, "fuzz_tags: %s\n", pszWhat);
    std::abort();
}

bool WriteAll(int fd, const uint8_t *data, size_t size)
{
    while (size > 0) {
        const ssize_t cbWritten = write(fd, data, size);
        if (cbWritten <= 0) {
            return false;
        }
        data += cbWritten;
        size -= static_cast<size_t>(cbWritten);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    TagLib::setDebugListener(&g_quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int fd = memfd_create("fuzz-tags", MFD_CLOEXEC);
    if (fd < 0 || !WriteAll(fd, data, size)) {
        Finding("cannot hold the input in memory");
    }
    CInputFile input;
    if (!input.Open("/proc/self/fd/" + std::to_string(fd))) {
        Finding("cannot open the input");
    }
    CTagSet tags;
    ReadInputTags(input, std::string(), tags);
    CComPtr<ITagProperties> pSource;
    CreateTagPropertySource(tags, pSource.Put());
    close(fd);
    return 0;
}
