/*
 * Holds back the converted files of an album until its last conversion is settled, then tags each
 * with the album gain and commits it. Settle must be called once for every conversion of an album,
 * with a null member for one that has no output to finish, or the album never completes. The call
 * that completes it returns the members' results; the others return none. The lock stays held
 * while an album is finished.
 */
#include "host/convert/album_finisher.h"

#include "host/convert/stop_request.h"
#include "host/loudness/replay_gain_tags.h"

// m_albums is sized from m_groups, since the parameter has been moved from; m_groups must
// therefore be declared first.
CAlbumFinisher::CAlbumFinisher(CAlbumGroups groups) : m_groups(std::move(groups)), m_albums(m_groups.members.size()) {}

std::vector<CConversionResult> CAlbumFinisher::Settle(size_t nConversion, std::unique_ptr<CAlbumMember> pMember)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The conversion must belong to an album, as the entry is dereferenced unchecked.
    const size_t nAlbum = *m_groups.albumOf[nConversion];
    CAlbum &album = m_albums[nAlbum];
    ++album.nSettled;
    if (pMember) {
        album.done.push_back(std::move(pMember));
    }
    // After a stop signal no album is finished; its members stay uncommitted and are counted by
    // Held.
    if (album.nSettled < m_groups.members[nAlbum].size() || StopSignal() != 0) {
        return {};
    }
    return Finish(album);
}

std::vector<CConversionResult> CAlbumFinisher::Finish(CAlbum &album)
{
    std::vector<const CLoudnessMeter *> meters;
    for (const std::unique_ptr<CAlbumMember> &pMember : album.done) {
        meters.push_back(pMember->pMeter.get());
    }
    const CLoudness together = CLoudnessMeter::Together(meters);
    // With 3 settled and 2 done, 1 file is left out of the gain.
    const size_t nLeftOut = album.nSettled - album.done.size();
    std::vector<CConversionResult> results;
    for (std::unique_ptr<CAlbumMember> &pMember : album.done) {
        FinishMember(*pMember, together, nLeftOut);
        results.push_back(std::move(pMember->result));
    }
    album.done.clear();
    return results;
}

void CAlbumFinisher::FinishMember(CAlbumMember &member, const CLoudness &together, size_t nLeftOut)
{
    CConversionResult &result = member.result;
    SetAlbumGainFields(member.tags, together);
    std::string error;
    std::vector<std::string> leftOut;
    // Tags go in before Commit, so a failed write returns with the output uncommitted.
    if (member.bHostTags && WriteFileTags(member.pOutput->ConverterPath(), member.tags, member.writeOptions, error,
                                          leftOut) == ETagWrite::Failed) {
        result.bSucceeded = false;
        result.error =
            result.output + ": cannot write the album's tags into the file: " + error + "; nothing was written";
        return;
    }
    if (!member.pOutput->Commit(member.bReplace, member.bDurable)) {
        result.bSucceeded = false;
        result.error = result.output + ": " + member.pOutput->Error();
        return;
    }
    if (together.HasLoudness()) {
        result.albumLoudnessLufs = together.dIntegratedLufs;
    }
    if (nLeftOut > 0) {
        result.warnings.push_back("the album gain leaves out " + std::to_string(nLeftOut) +
                                  " file(s) of the album that were not converted");
    }
}

size_t CAlbumFinisher::Held()
{
    std::lock_guard<std::mutex> guard(m_lock);
    size_t nHeld = 0;
    for (const CAlbum &album : m_albums) {
        nHeld += album.done.size();
    }
    return nHeld;
}
