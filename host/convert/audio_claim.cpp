#include "host/convert/audio_claim.h"

#include <fcntl.h>
#include <magic.h>
#include <strings.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>

namespace {

// Extensions of audio files, the formats quarnel reads and the common others.
constexpr const char *kAudioExtensions[] = {
    "wav",  "wave", "bwf", "w64", "rf64", "aif", "aiff", "aifc", "caf", "flac", "oga", "ogg",
    "opus", "spx",  "mp3", "mp2", "mpa",  "m4a", "m4b",  "aac",  "wma", "mka",  "wv",  "ape",
    "mpc",  "ac3",  "dts", "amr", "au",   "snd", "tta",  "voc",  "dsf", "dff",
};

struct CMagicClose {
    void operator()(magic_t cookie) const { magic_close(cookie); }
};

// The content recogniser, loaded on first use: only the database's patterns,
// none of libmagic's built-in parsers (compressed, archive, text and others).
class CContentTypes {
public:
    static CContentTypes &Instance()
    {
        static CContentTypes types;
        return types;
    }

    // The MIME type of what fd holds; empty when it cannot be told.
    std::string TypeOf(int fd)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const char *pszType = m_pCookie ? magic_descriptor(m_pCookie.get(), fd) : nullptr;
        return pszType != nullptr ? pszType : "";
    }

private:
    CContentTypes() : m_pCookie(magic_open(MAGIC_MIME_TYPE | MAGIC_NO_CHECK_BUILTIN))
    {
        if (m_pCookie && magic_load(m_pCookie.get(), nullptr) != 0) {
            m_pCookie.reset();
        }
    }

    std::mutex m_lock;
    std::unique_ptr<struct magic_set, CMagicClose> m_pCookie;
};

} // namespace

bool HasAudioExtension(const std::string &path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() < 2) {
        return false;
    }
    for (const char *pszAudio : kAudioExtensions) {
        if (strcasecmp(extension.c_str() + 1, pszAudio) == 0) {
            return true;
        }
    }
    return false;
}

bool ContentClaimsAudio(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return true;
    }
    const std::string type = CContentTypes::Instance().TypeOf(fd);
    close(fd);
    return type.rfind("audio/", 0) == 0 || type == "application/ogg";
}
