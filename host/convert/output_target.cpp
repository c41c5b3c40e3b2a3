/*
 * Guards against writing a format under a name or over a file that belongs to another.
 * OutputFileError compares the extension with the format value first and looks at the existing
 * file's first bytes only when the name does not settle it. The folder checks deal with -o given
 * something that looks like, or is, a file. An empty string means there is nothing to report.
 */
#include "host/convert/output_target.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <span>
#include <string_view>

#include "host/options/output_formats.h"

namespace {

namespace fs = std::filesystem;

// Extensions of audio formats quarnel does not write: an OUTPUT so named is
// not meant for any format it writes.
constexpr std::array<const char *, 14> kOtherAudioExtensions = {
    ".aifc", ".wv", ".ape", ".wma", ".mka", ".tta", ".au", ".mp2", ".ac3", ".dts", ".spx", ".mpc", ".amr", ".dsf",
};

std::string LowerExtension(const std::string &path)
{
    // "Song.FLAC" gives ".flac", and a name without an extension gives an empty string.
    std::string extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return extension;
}

bool HasOtherAudioExtension(const std::string &path)
{
    const std::string extension = LowerExtension(path);
    return std::find(kOtherAudioExtensions.begin(), kOtherAudioExtensions.end(), extension) !=
           kOtherAudioExtensions.end();
}

// Whether OUTPUT's name is the one the format value writes: the format's own
// extension, or for a value quarnel has no name for, an extension of a format
// with the same format code.
bool NameFitsFormat(const std::string &output, DWORD dwFormatValue)
{
    const COutputFormat *named = FindFormatByExtension(output);
    if (const COutputFormat *written = FindFormatByValue(dwFormatValue)) {
        const std::string extension = LowerExtension(output);
        // Entries of the extension list may be null, so each is tested before it is compared.
        const auto isExtension = [&extension](const char *psz) { return psz != nullptr && extension == psz; };
        return named != nullptr && std::any_of(written->extensions.begin(), written->extensions.end(), isExtension);
    }
    return named != nullptr && FileKindOfValue(named->dwValue) == FileKindOfValue(dwFormatValue);
}

// Past an ID3v2 tag, which MP3, FLAC and ADTS files may start with.
std::string HeadAfterId3(std::ifstream &in)
{
    constexpr size_t kHead = 64;
    constexpr size_t kId3Header = 10;
    std::string head(kHead, '\0');
    in.read(head.data(), kHead);
    // A short or unreadable file gives fewer bytes, even none; trimming keeps the padding zeros
    // from passing as content.
    head.resize(static_cast<size_t>(in.gcount()));
    if (head.size() < kId3Header || head.compare(0, 3, "ID3") != 0) {
        return head;
    }
    uint32_t nSize = 0;
    // Bytes 6 to 9 hold the tag size, seven bits in each, high part first: 00 00 02 01 gives 2 *
    // 128 + 1 = 257, so the audio starts at 267. The total is at most 28 bits and cannot overflow.
    for (size_t i = 6; i < kId3Header; ++i) {
        nSize = (nSize << 7) | (static_cast<unsigned char>(head[i]) & 0x7Fu);
    }
    // A file shorter than 64 bytes has set the fail state, and seekg would do nothing until it is
    // cleared.
    in.clear();
    in.seekg(static_cast<std::streamoff>(kId3Header + nSize));
    head.assign(kHead, '\0');
    in.read(head.data(), kHead);
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

// A regular file with something in it (a link's target counts).
bool HoldsData(const std::string &path)
{
    std::error_code error;
    // file_size returns a huge value on failure, so the error is tested last, after both calls.
    return fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
}

// The name to suggest: OUTPUT with the extension of the format written, or of
// a known format with the same format code.
std::string RenamedTo(const std::string &output, DWORD dwFormatValue)
{
    const COutputFormat *written = FindFormatByValue(dwFormatValue);
    const std::span<const COutputFormat> formats = KnownOutputFormats();
    const auto sameKind = std::find_if(formats.begin(), formats.end(), [dwFormatValue](const COutputFormat &format) {
        return FileKindOfValue(format.dwValue) == FileKindOfValue(dwFormatValue);
    });
    // A value with its own row keeps that row's extension; only an unnamed value borrows the first
    // known format of the same kind.
    if (written == nullptr && sameKind != formats.end()) {
        written = &*sameKind;
    }
    if (written == nullptr) {
        return "give it a name that is not another format's";
    }
    return "name it " + fs::path(output).replace_extension(written->Extension()).string();
}

std::string ContradictionError(const std::string &output, DWORD dwFormatValue)
{
    // This is null when the name carries one of kOtherAudioExtensions, which has no row to
    // describe it.
    const COutputFormat *named = FindFormatByExtension(output);
    const std::string namedFor = named != nullptr ? std::string(named->pszName) + " output"
                                                  : "another audio format (" + LowerExtension(output) + ")";
    std::string error = "OUTPUT " + output + " has the extension of " + namedFor + ", but -f gives " +
                        DescribeFormat(dwFormatValue) + ": " + RenamedTo(output, dwFormatValue) + ", or leave out -f";
    // Data already at OUTPUT suggests that the path was meant as a second input, hence the hint.
    if (HoldsData(output)) {
        error += " (" + output + " exists; to convert several files, use -o DIR)";
    }
    return error;
}

std::string ExistingFileError(const std::string &output, DWORD dwFormatValue)
{
    const COutputFormat *content = ContentOf(output);
    // Content of the same kind may be replaced whatever the name. Content that is not recognized
    // is refused like that of another format.
    if (content != nullptr && FileKindOfValue(content->dwValue) == FileKindOfValue(dwFormatValue)) {
        return {};
    }
    const std::string contentName = content != nullptr ? content->pszKind + std::string(" audio") : "another format";
    return "OUTPUT " + output + " is an existing file of " + contentName + ", and -f gives " +
           DescribeFormat(dwFormatValue) +
           ": it is replaced only under a name of that format: " + RenamedTo(output, dwFormatValue) +
           " (to convert several files, use -o DIR)";
}

} // namespace

std::string FileHead(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return HeadAfterId3(in);
}

const COutputFormat *ContentOf(const std::string &path) { return FindFormatByContent(FileHead(path)); }

std::string OutputFileError(const std::string &output, DWORD dwFormatValue)
{
    if (output == "-" || NameFitsFormat(output, dwFormatValue)) {
        return {};
    }
    // An extension of another audio format is refused even when no such file exists. Any other
    // name, such as "out.bin", is refused only if a file with data is there and its content does
    // not match.
    if (FindFormatByExtension(output) != nullptr || HasOtherAudioExtension(output)) {
        return ContradictionError(output, dwFormatValue);
    }
    return HoldsData(output) ? ExistingFileError(output, dwFormatValue) : std::string();
}

std::string OutputFolderError(const std::string &folder)
{
    std::error_code error;
    // A missing path passes, since the folder is created later; only something that exists and is
    // not a folder is an error.
    if (!fs::exists(folder, error) || fs::is_directory(folder, error)) {
        return {};
    }
    return "-o " + folder + ": '" + folder +
           "' is a file, not a folder: give a folder (it is created when missing), "
           "or convert one file as INPUT OUTPUT";
}

std::string OutputFolderWarning(const std::string &folder)
{
    std::error_code error;
    const bool bAudioName = FindFormatByExtension(folder) != nullptr || HasOtherAudioExtension(folder);
    // symlink_status does not follow links, so even a link that leads nowhere counts as existing
    // and silences the warning.
    if (!bAudioName || fs::exists(fs::symlink_status(folder, error))) {
        return {};
    }
    return "-o " + folder + " makes a folder named " + folder +
           "; to write one file of that name, give it as OUTPUT: "
           "quarnel convert INPUT " +
           folder;
}
