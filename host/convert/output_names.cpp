/*
 * Decides where each output goes and detects inputs that land on the same path. COutputNamer
 * builds the path, from the template when there is one and otherwise from the input's own path;
 * COutputNameClaims then records it under a normalized key.
 */
#include "host/convert/output_names.h"

#include <cctype>
#include <filesystem>
#include <utility>

#include "host/convert/name_source.h"
#include "host/library/output_name.h"
#include "host/library/portable_name.h"

namespace {

namespace fs = std::filesystem;

std::string ReplacedExtension(const std::string &relative, std::string_view extension)
{
    // Only the last extension is replaced: "live.2001.wav" with ".flac" gives "live.2001.flac".
    return fs::path(relative).replace_extension(extension).generic_string();
}

} // namespace

// The options are held by reference, so they must outlive the namer.
COutputNamer::COutputNamer(const CConvertOptions &options, bool bPortable) : m_options(options), m_bPortable(bPortable)
{
    std::string ignored; // the command line has checked the template
    if (!options.nameTemplate.empty()) {
        m_template = CNameTemplate::Parse(options.nameTemplate, ignored);
    }
}

std::string COutputNamer::OutputOf(const std::string &path, const std::string &relative,
                                   std::string_view extension) const
{
    if (m_template) {
        return m_template->Render(NameSourceOf(path, relative, m_options), extension, m_bPortable);
    }
    return KeptName(ReplacedExtension(relative, extension));
}

std::string COutputNamer::KeptName(const std::string &relative) const
{
    return m_bPortable ? PortablePath(relative) : fs::path(relative).lexically_normal().generic_string();
}

std::string COutputNameClaims::Key(const std::string &path) const
{
    std::string key = fs::path(path).lexically_normal().generic_string();
    if (m_bCaseless) {
        for (char &c : key) {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which bytes of non-ASCII names can be.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

std::optional<size_t> COutputNameClaims::Claim(const std::string &path, size_t nClaimant)
{
    const auto [it, bInserted] = m_holders.emplace(Key(path), nClaimant);
    if (bInserted) {
        return std::nullopt;
    }
    // Each claimant learns of the one just before it: if 0, 4 and 7 claim one path in turn, they
    // get none, 0 and 4.
    return std::exchange(it->second, nClaimant);
}

std::string COutputNameClaims::ClaimNumbered(const std::string &path, size_t nClaimant)
{
    const fs::path original(path);
    const std::string stem = original.stem().string();
    const std::string extension = original.extension().string();
    std::string candidate = path;
    // Claim both tests and takes a name, so the candidate that ends the loop already belongs to
    // nClaimant.
    for (int n = 2; Claim(candidate, nClaimant); ++n) {
        const std::string name = FinishOutputName(stem + " (" + std::to_string(n) + ")", extension, false);
        candidate = (original.parent_path() / name).string();
    }
    return candidate;
}
