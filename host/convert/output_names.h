// Naming the outputs of a plan made with -o DIR or by sync: the path below the
// output folder, from the input's own path or from its tags (--name), made
// portable when asked; and the names taken so far, so that a second input
// mapping to a taken name is found (or, with --rename-collisions, numbered).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/library/name_template.h"
#include "host/options/convert_options.h"

class COutputNamer {
public:
    // bPortable: --portable-names, or an output folder on FAT or exFAT.
    COutputNamer(const CConvertOptions &options, bool bPortable);

    // The path below the output folder of the input at path (relative: its path
    // below its input root), ending in extension (".flac"). With --name the
    // input's tags are read, as the output gets them.
    std::string OutputOf(const std::string &path, const std::string &relative, std::string_view extension) const;
    // A file kept under its own name (a copy), only made portable.
    std::string KeptName(const std::string &relative) const;
    bool Portable() const { return m_bPortable; }

private:
    const CConvertOptions &m_options;
    std::optional<CNameTemplate> m_template;
    bool m_bPortable;
};

// The output paths of a run and who claimed them. Paths compare as the file
// system would: "./" aside, and case aside on FAT and exFAT and with portable
// names, where "Song.mp3" and "song.mp3" are one file.
class COutputNameClaims {
public:
    explicit COutputNameClaims(bool bCaseless) : m_bCaseless(bCaseless) {}

    // The latest claimant of path before nClaimant, none when it was free; nClaimant is now the latest.
    std::optional<size_t> Claim(const std::string &path, size_t nClaimant);
    // A path no one claimed for nClaimant: path itself, else "NAME (2).EXT", "NAME (3).EXT", ...
    std::string ClaimNumbered(const std::string &path, size_t nClaimant);

private:
    std::string Key(const std::string &path) const;

    bool m_bCaseless;
    std::map<std::string, size_t> m_holders;
};
