/*
 * Turns a folder SRC into a list of work for DST: it finds the sources, names an output for each,
 * and sorts them into up to date, to be made and to be removed. One planner object runs the steps
 * in a fixed order, each filling members that the next ones read: record, sources, audio names,
 * copy names, collisions, settling, verdicts. Sources of other parts are named and checked for
 * collisions too, but only this part's become items. The first error stops the planning and is
 * left in the plan for the caller to look at. Apart from settling, which can write to the record
 * and delete files, planning only reads.
 */
#include "host/sync/sync_plan.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "host/convert/audio_claim.h"
#include "host/convert/input_walk.h"
#include "host/convert/output_names.h"
#include "host/library/file_list.h"
#include "host/library/input_shard.h"
#include "host/library/portable_name.h"
#include "host/options/format_options.h"
#include "host/options/output_formats.h"
#include "host/sync/sync_settings.h"

namespace {

namespace fs = std::filesystem;

// A file below SRC that sync makes an output of, in any part.
struct CSource {
    std::string relative; // below SRC
    std::string path;
    bool bMine = false; // in this run's part
    bool bCopy = false; // --copy names it
    ESyncAction eAction = ESyncAction::Convert;
    // Null until the name or -f gives a format, and for a file --copy names.
    const COutputFormat *pFormat = nullptr; // of the output, for audio
    CSourceKind kind;
    // Empty when the file could not be read for its stamp; such a source never matches the record,
    // so it is named afresh.
    std::optional<CFileStamp> stamp;
    // The options that shape this output, as text. It is compared with the recorded text, so a
    // difference makes the recorded name unusable.
    std::string settings;
    std::string output; // below DST; empty when it gets none
    // Set when no output can be planned. The source still becomes an item, so that the run reports
    // it.
    std::string error;
};

// A pattern with a '/' is matched against the path below SRC, any other against the file's name.
bool MatchesCopyGlob(const std::vector<std::string> &globs, const std::string &relative)
{
    const std::string name = fs::path(relative).filename().string();
    for (const std::string &glob : globs) {
        const bool bPath = glob.find('/') != std::string::npos;
        if (fnmatch(glob.c_str(), bPath ? relative.c_str() : name.c_str(), bPath ? FNM_PATHNAME : 0) == 0) {
            return true;
        }
    }
    return false;
}

// Uses lstat, so a link whose target is missing still counts as something standing at the path.
bool Exists(const std::string &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Removes a file (or a link) an earlier sync made; a folder is never removed here.
bool RemoveMadeFile(const std::string &path)
{
    // False comes only from a failed unlink, so errno then holds the reason and the caller can
    // print it. A path with nothing at it counts as removed.
    struct stat info {};
    return lstat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || unlink(path.c_str()) == 0;
}

class CSyncPlanner {
public:
    // The inputs must not be empty, as the first one is taken as SRC. The options, the record and
    // the plan are held by reference or pointer and have to outlive the planner.
    CSyncPlanner(const CConvertOptions &options, CSyncRecord *pRecord, CSyncPlan &plan)
        : m_options(options), m_pRecord(pRecord), m_plan(plan), m_shard{options.nShardIndex, options.nShardCount},
          m_bOnFat(IsOnFatFileSystem(options.outputDir)), m_namer(options, options.bPortableNames || m_bOnFat)
    {
        m_plan.src = options.inputs.front();
        m_plan.dst = options.outputDir;
    }

    // Fills the plan, or stops at the first error with usageError or error set. A null record
    // means that nothing was synced before: nothing is settled, each source of this part that has
    // an output counts as not recorded, and no removals are listed.
    void Plan(bool bSettle)
    {
        std::vector<CFoundFile> found;
        m_plan.usageError = SyncFolderError(m_options);
        if (m_plan.usageError.empty()) {
            m_plan.usageError = FindFiles(found);
        }
        if (!m_plan.usageError.empty()) {
            return;
        }
        m_plan.error = LoadRecord();
        if (!m_plan.error.empty()) {
            return;
        }
        Classify(found);
        NameCopies();
        // The formats in use are known only after the sources are classified, so the options can
        // be checked against them no earlier. It comes before settling, so that a usage error
        // leaves DST and the record untouched.
        if ((m_plan.usageError = RefuseUnusedOptions()).empty()) {
            ResolveCollisions();
            // Settling needs the final names, to tell an output of this run from a leftover, and
            // has to come before Decide so that the record is asked with the settled entries in
            // it.
            m_plan.error = bSettle && m_pRecord != nullptr ? Settle() : std::string();
        }
        if (m_plan.usageError.empty() && m_plan.error.empty()) {
            m_plan.error = Decide();
        }
    }

private:
    // Gives the whole walk of SRC, or only what --files-from lists. A listed folder is walked in
    // turn, and a listed file is taken without a check that it exists.
    std::string FindFiles(std::vector<CFoundFile> &found)
    {
        const std::optional<CFolderIdentity> dst = CFolderIdentity::Of(m_plan.dst);
        if (m_options.filesFrom.empty()) {
            WalkFolder(m_plan.src, "", dst, found);
            return {};
        }
        std::vector<std::string> names;
        std::string error;
        if (!ReadFileList(m_options.filesFrom, m_options.bFilesFromNul, names, error)) {
            return error;
        }
        const fs::path src = fs::absolute(m_plan.src).lexically_normal();
        std::set<std::string> seen;
        for (const std::string &name : names) {
            const fs::path listed(name);
            // A relative name is taken below SRC, not below the working directory, and an absolute
            // one is made relative to SRC. With SRC /m, "/m/a/../b.flac" becomes "b.flac", while
            // "a/../../x" becomes "../x" and is refused. The comparison is by text alone, so links
            // are not followed.
            const std::string relative =
                (listed.is_absolute() ? listed.lexically_normal().lexically_relative(src) : listed.lexically_normal())
                    .generic_string();
            if (relative.empty() || relative == ".." || relative.starts_with("../")) {
                return "--files-from: '" + name + "' is not below SRC " + m_plan.src +
                       " (sync takes the paths of the list below SRC)";
            }
            // "." is SRC itself, which is then walked with an empty prefix, as without a list.
            const std::string path = relative == "." ? m_plan.src : (fs::path(m_plan.src) / relative).string();
            std::vector<CFoundFile> files;
            std::error_code notFolder;
            if (fs::is_directory(path, notFolder)) {
                WalkFolder(path, relative == "." ? "" : relative, dst, files);
            } else {
                files.push_back({path, relative, ""});
            }
            for (CFoundFile &file : files) {
                // A file that is listed twice, or listed by itself and again through its folder,
                // is taken once.
                if (seen.insert(file.relative).second) {
                    found.push_back(std::move(file));
                }
            }
        }
        // The order of the list must not matter: collisions go to the first source, and the first
        // audio file of a folder decides where its copies go.
        std::sort(found.begin(), found.end(),
                  [](const CFoundFile &a, const CFoundFile &b) { return a.relative < b.relative; });
        return {};
    }

    // Loads the entries and the reservations of every part, not only this one, since the checks on
    // outputs need to know what other parts made.
    std::string LoadRecord()
    {
        if (m_pRecord == nullptr) {
            return {};
        }
        std::vector<CSyncEntry> entries;
        if (std::string error = m_pRecord->List(entries); !error.empty()) {
            return error;
        }
        for (CSyncEntry &entry : entries) {
            // The outputs are noted before the entry is moved into the map, which may leave its
            // strings empty.
            m_recordedOutputs.insert(entry.output);
            m_ours.insert(entry.output);
            m_recorded.emplace(entry.source, std::move(entry));
        }
        std::string error = m_pRecord->ListReserved(m_reservations);
        for (const CSyncReservation &reservation : m_reservations) {
            m_ours.insert(reservation.output);
        }
        return error;
    }

    // Audio by its extension, else by its content (only in this part: telling
    // takes a reading); other files only when --copy names them.
    void Classify(const std::vector<CFoundFile> &found)
    {
        for (const CFoundFile &file : found) {
            if (!file.skipReason.empty()) {
                continue;
            }
            CSource source;
            source.relative = file.relative;
            source.path = file.input;
            // Other parts' sources are kept as well, for names and collisions; Decide leaves them
            // out later.
            source.bMine = m_shard.Contains(file.relative);
            bool bAudio = HasAudioExtension(file.input);
            // An audio extension wins over --copy: a .mp3 file that a pattern matches is still
            // handled as audio.
            source.bCopy = !bAudio && MatchesCopyGlob(m_options.sync.copyGlobs, file.relative);
            if (!bAudio && !source.bCopy) {
                bAudio = source.bMine && ContentClaimsAudio(file.input);
            }
            if (!bAudio && !source.bCopy) {
                continue;
            }
            // Stamped before NameAudio reads the content. If the source changes after this, the
            // record gets the older stamp, and the next sync sees the difference.
            source.stamp = StatFileStamp(file.input);
            if (bAudio) {
                NameAudio(source);
            }
            // An index rather than a pointer, because m_sources still grows and may move its
            // elements.
            m_index.emplace(source.relative, m_sources.size());
            m_sources.push_back(std::move(source));
        }
    }

    // The recorded output while the source and the settings are as they were,
    // so that an unchanged library is named without reading a tag.
    std::optional<std::string> RecordedOutput(const CSource &source) const
    {
        const auto recorded = m_recorded.find(source.relative);
        if (recorded == m_recorded.end() || recorded->second.settings != source.settings || !source.stamp ||
            *source.stamp != recorded->second.sourceStamp) {
            return std::nullopt;
        }
        return recorded->second.output;
    }

    // Works out the format, the action, the settings and then the output. The settings must be set
    // before RecordedOutput is asked, as it compares them. A source that gets an error or is
    // skipped keeps an empty output.
    void NameAudio(CSource &source)
    {
        const std::optional<DWORD> &format = m_options.formatValue;
        // Without -f each source keeps the format its own extension names, so one sync can write
        // several formats.
        source.pFormat = format ? FindFormatByValue(*format) : FindFormatByExtension(source.path);
        if (source.pFormat == nullptr) {
            source.error =
                source.path + ": cannot tell the output format from its name: give -f (" + KnownFormatNamesText() + ")";
            return;
        }
        source.kind = ReadSourceKind(source.path);
        // --lossy-source matters only between two different lossy formats. With -f mp3, an Ogg
        // Vorbis source is subject to it, but an MP3 source is not and stays Convert, to be copied
        // later if nothing about it has to change.
        if (source.kind.bLossy && IsLossyFormat(*source.pFormat) && !IsInFormat(source.kind, *source.pFormat)) {
            const ELossySource eChoice = m_options.sync.lossySource;
            source.eAction = eChoice == ELossySource::Copy   ? ESyncAction::CopyLossy
                             : eChoice == ELossySource::Skip ? ESyncAction::SkipLossy
                                                             : ESyncAction::Convert;
        }
        source.settings = AudioSettings(m_options, m_namer.Portable(), *source.pFormat, source.kind);
        if (source.eAction == ESyncAction::SkipLossy) {
            return;
        }
        // A lossy source copied as it is keeps its own extension, since its content does not
        // become the output format.
        const std::string extension = source.eAction == ESyncAction::CopyLossy
                                          ? fs::path(source.relative).extension().string()
                                          : std::string(source.pFormat->Extension());
        const std::optional<std::string> recorded = RecordedOutput(source);
        source.output = recorded ? *recorded : m_namer.OutputOf(source.path, source.relative, extension);
    }

    // The folder below DST where the outputs of a folder below SRC went: that
    // of its first audio file's output, else its parent's, followed by its own name.
    std::string OutputFolderOf(const std::string &folder, const std::map<std::string, std::string> &audioFolders) const
    {
        // SRC itself maps to DST itself, which also ends the recursion.
        if (folder.empty()) {
            return {};
        }
        if (const auto it = audioFolders.find(folder); it != audioFolders.end()) {
            return it->second;
        }
        const fs::path path(folder);
        const std::string parent = OutputFolderOf(path.parent_path().generic_string(), audioFolders);
        // Suppose Rock/Album has its audio outputs in R/A and Rock/Album/Scans has no audio: the
        // parent gives R/A, so the scans go to R/A/Scans, if KeptName leaves that name alone.
        return (fs::path(parent) / m_namer.KeptName(path.filename().string())).generic_string();
    }

    // Copies go beside the outputs of the audio files of their folder.
    void NameCopies()
    {
        // Has to run after all audio is named. emplace keeps the first entry of a folder, so when
        // --name spreads one folder's files over several, the copies follow its first audio file.
        std::map<std::string, std::string> audioFolders;
        for (const CSource &source : m_sources) {
            if (!source.bCopy && !source.output.empty()) {
                audioFolders.emplace(fs::path(source.relative).parent_path().generic_string(),
                                     fs::path(source.output).parent_path().generic_string());
            }
        }
        const std::string settings = CopySettings(m_options, m_namer.Portable());
        for (CSource &source : m_sources) {
            if (source.bCopy) {
                source.eAction = ESyncAction::CopyOther;
                source.settings = settings;
                const fs::path relative(source.relative);
                const std::string folder = OutputFolderOf(relative.parent_path().generic_string(), audioFolders);
                const std::optional<std::string> recorded = RecordedOutput(source);
                source.output =
                    recorded ? *recorded
                             : (fs::path(folder) / m_namer.KeptName(relative.filename().string())).generic_string();
            }
        }
    }

    // Checks the options once for each output format in use, and returns the first error, empty
    // when there is none.
    std::string RefuseUnusedOptions() const
    {
        std::set<DWORD> checked;
        for (const CSource &source : m_sources) {
            if (source.pFormat != nullptr && checked.insert(source.pFormat->dwValue).second) {
                if (std::string error = FormatOptionsError(m_options, source.pFormat->dwValue); !error.empty()) {
                    return error;
                }
            }
        }
        return {};
    }

    // Over every part's sources in SRC's order, so that each part decides alike.
    void ResolveCollisions()
    {
        // If two sources both come out as a/b.mp3, the first one keeps the name. The second gets a
        // numbered name with --rename-collisions, else an error that names the first.
        COutputNameClaims claims(m_namer.Portable() || m_bOnFat);
        for (size_t i = 0; i < m_sources.size(); ++i) {
            CSource &source = m_sources[i];
            if (source.output.empty() || !source.error.empty()) {
                continue;
            }
            if (m_options.bRenameCollisions) {
                source.output = claims.ClaimNumbered(source.output, i);
            } else if (const std::optional<size_t> holder = claims.Claim(source.output, i)) {
                source.error = source.path + ": not synced: " + DstPath(source.output) + " is already the output of " +
                               m_sources[*holder].path +
                               "; tell them apart with --name (such as {disc}-{track:02} {title}), or give "
                               "--rename-collisions";
                continue;
            }
            // Filled before anything is settled or removed, because it protects a path from
            // deletion: a file that is an output of this run is not treated as a leftover or as an
            // old name.
            m_planned.insert(source.output);
        }
    }

    // With --files-from, only reservations of listed sources are settled; of the others this run
    // does not know what their output would be now.
    bool IsMine(const std::string &source) const
    {
        return m_shard.Contains(source) && (m_options.filesFrom.empty() || m_index.count(source) != 0);
    }

    // A complete output of a run killed before it recorded it is recorded now;
    // what else such a run reserved is removed, unless it is an output now.
    std::string Settle()
    {
        // Example: a run renaming a source's output from x to y was killed. If the record still
        // names x, x is kept and only its reservation goes. If the record already names y, x is
        // neither planned nor recorded and is deleted.
        for (const CSyncReservation &reservation : m_reservations) {
            if (!IsMine(reservation.source)) {
                continue;
            }
            std::string error;
            if (IsComplete(reservation)) {
                // Recorded first and released after, so that a kill between the two still leaves
                // the file known as sync's own.
                error = m_pRecord->Record({reservation.source, reservation.output, reservation.sourceStamp,
                                           reservation.settings, reservation.kind});
            } else if (m_planned.count(reservation.output) == 0 && m_recordedOutputs.count(reservation.output) == 0) {
                if (!RemoveMadeFile(DstPath(reservation.output))) {
                    return "cannot remove " + DstPath(reservation.output) +
                           ", which an earlier sync left: " + std::strerror(errno);
                }
                RemoveEmptyFolders(m_plan.dst, reservation.output);
            }
            if (error.empty()) {
                error = m_pRecord->Release(reservation.output);
            }
            if (!error.empty()) {
                return error;
            }
        }
        return {};
    }

    // The output was moved into place after it was reserved, and it is still
    // what this run would make.
    bool IsComplete(const CSyncReservation &reservation) const
    {
        const auto index = m_index.find(reservation.source);
        if (index == m_index.end()) {
            return false;
        }
        const CSource &source = m_sources[index->second];
        const std::optional<CFileStamp> output = StatFileStamp(DstPath(reservation.output));
        // The stamp must differ from the one taken when reserving. No file then and one now is a
        // difference; the same stamp as before means the old file was never replaced, so the
        // output is not complete. A changed source or changed settings also rule it out.
        return source.output == reservation.output && source.settings == reservation.settings &&
               source.stamp == reservation.sourceStamp && output && output != reservation.priorOutput;
    }

    std::string Decide()
    {
        // candidates and checked grow together, so that verdict i belongs to candidate i. The
        // pointers stay valid because m_sources no longer grows.
        std::vector<const CSource *> candidates;
        std::vector<CSyncCandidate> checked;
        for (const CSource &source : m_sources) {
            if (!source.bMine) {
                continue;
            }
            if (source.output.empty() || !source.error.empty()) {
                // Sources with an error or without an output are not asked of the record and come
                // first in the items.
                m_plan.items.push_back(ItemOf(source, ESyncVerdict::NotRecorded));
            } else {
                candidates.push_back(&source);
                checked.push_back({source.relative, source.output, source.settings});
            }
        }
        std::vector<ESyncVerdict> verdicts(checked.size(), ESyncVerdict::NotRecorded);
        if (m_pRecord != nullptr) {
            if (std::string error = m_pRecord->Check(checked, verdicts); !error.empty()) {
                return error;
            }
        }
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (verdicts[i] == ESyncVerdict::UpToDate) {
                ++m_plan.nUpToDate;
            } else {
                m_plan.items.push_back(ItemOf(*candidates[i], verdicts[i]));
            }
        }
        return m_options.sync.bDeleteGone && m_pRecord != nullptr ? ListRemovals() : std::string();
    }

    // Builds the item for the run, and adds two findings: an old output to remove, and a foreign
    // file standing where the output should go.
    CSyncItem ItemOf(const CSource &source, ESyncVerdict verdict) const
    {
        CSyncItem item;
        item.source = source.relative;
        item.output = source.output;
        item.eAction = source.eAction;
        item.dwFormatValue = source.pFormat != nullptr ? source.pFormat->dwValue : 0;
        item.kind = source.kind;
        item.sourceStamp = source.stamp.value_or(CFileStamp{});
        item.settings = source.settings;
        item.verdict = verdict;
        item.error = source.error;
        // The source was recorded under another name. That file is left out when it is now the
        // planned output of some source, as removing it would destroy that one.
        if (const auto recorded = m_recorded.find(source.relative); recorded != m_recorded.end() &&
                                                                    recorded->second.output != source.output &&
                                                                    m_planned.count(recorded->second.output) == 0) {
            item.oldOutput = recorded->second.output;
        }
        // Only a path that no record and no reservation names counts as foreign. The run
        // overwrites without asking, so this check is what keeps a user's own file in DST from
        // being replaced.
        if (item.error.empty() && !item.output.empty() && m_ours.count(item.output) == 0 &&
            Exists(DstPath(item.output))) {
            item.error = DstPath(item.output) + " is in the way of " + source.path +
                         "'s output: quarnel sync did not make it, so it leaves it alone; move it away, then sync "
                         "again";
        }
        return item;
    }

    std::string ListRemovals()
    {
        std::vector<CSyncEntry> gone;
        if (std::string error = m_pRecord->ListSourceGone(gone); !error.empty()) {
            return error;
        }
        for (CSyncEntry &entry : gone) {
            if (m_shard.Contains(entry.source)) {
                // Worked out before the entry is moved from. When another source now has this
                // output, only the record is to go and the file stays.
                const bool bKeep = m_planned.count(entry.output) != 0;
                m_plan.removals.push_back({std::move(entry), bKeep});
            }
        }
        return {};
    }

    std::string DstPath(const std::string &output) const { return (fs::path(m_plan.dst) / output).string(); }

    const CConvertOptions &m_options;
    CSyncRecord *m_pRecord;
    CSyncPlan &m_plan;
    CInputShard m_shard;
    // Has to stay declared before m_namer, whose constructor argument reads it: members are
    // initialised in the order of declaration.
    bool m_bOnFat;
    COutputNamer m_namer;
    std::vector<CSource> m_sources;               // in SRC's order
    std::map<std::string, size_t> m_index;        // source below SRC -> m_sources
    std::map<std::string, CSyncEntry> m_recorded; // by source
    std::vector<CSyncReservation> m_reservations;
    // As loaded at the start; entries that Settle records are not added.
    std::set<std::string> m_recordedOutputs;
    std::set<std::string> m_ours;    // outputs a sync recorded or reserved
    std::set<std::string> m_planned; // the outputs of every part's sources
};

} // namespace

// Needs at least one input. The checks that ask the file system take an error code, so a failed
// query does not throw.
std::string SyncFolderError(const CConvertOptions &options)
{
    const std::string &src = options.inputs.front();
    const std::string &dst = options.outputDir;
    std::error_code error;
    if (!fs::is_directory(src, error)) {
        return "SRC '" + src + "' is not a folder: sync mirrors a folder of audio files (convert -o DIR takes files)";
    }
    if (fs::exists(dst, error) && !fs::is_directory(dst, error)) {
        return "DST '" + dst + "' is a file, not a folder: give the folder to keep in step with SRC";
    }
    // When DST does not exist yet this gives false rather than an error, so a first sync passes.
    if (fs::equivalent(src, dst, error)) {
        return "SRC and DST are the same folder: give another DST, such as " + src + ".mp3";
    }
    if (options.formatValue && FindFormatByValue(*options.formatValue) == nullptr) {
        return "sync names its outputs, so it needs a format quarnel has an extension for (" + KnownFormatNamesText() +
               ")";
    }
    return {};
}

// The planner writes straight into plan, so after an error the plan may be partly filled;
// usageError and error have to be checked before its lists are used.
CSyncPlan MakeSyncPlan(const CConvertOptions &options, CSyncRecord *pRecord, bool bSettle)
{
    CSyncPlan plan;
    CSyncPlanner(options, pRecord, plan).Plan(bSettle);
    return plan;
}

// output must be relative to DST. For a/b/c.mp3 it tries DST/a/b, then DST/a, and ends when no
// parent is left. rmdir refuses a folder that still holds something, which stops the climb without
// looking inside.
void RemoveEmptyFolders(const std::string &dst, const std::string &output)
{
    for (fs::path folder = fs::path(output).parent_path(); !folder.empty(); folder = folder.parent_path()) {
        if (rmdir((fs::path(dst) / folder).c_str()) != 0) {
            return;
        }
    }
}
