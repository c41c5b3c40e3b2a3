// Holds the converted files of each album until every file of it is settled,
// then writes the album's gain (its files measured as played one after
// another) into each and moves them into place. An album left incomplete (a
// stop signal) is discarded whole: no output of it appears.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "host/convert/album_groups.h"
#include "host/convert/album_member.h"

class CAlbumFinisher {
public:
    explicit CAlbumFinisher(CAlbumGroups groups);

    bool IsMember(size_t nConversion) const
    {
        return nConversion < m_groups.albumOf.size() && m_groups.albumOf[nConversion].has_value();
    }

    // A conversion of an album ended: pMember is its converted file, or null
    // when it failed or was stopped. Returns the results of the album's files
    // once it is complete (finished, or failed when writing the album's tags
    // or moving the file failed); nothing before. Safe from any thread.
    std::vector<CConversionResult> Settle(size_t nConversion, std::unique_ptr<CAlbumMember> pMember);

    // The converted files held for albums not complete: discarded with the finisher.
    size_t Held();

private:
    struct CAlbum {
        size_t nSettled = 0;
        std::vector<std::unique_ptr<CAlbumMember>> done;
    };

    std::vector<CConversionResult> Finish(CAlbum &album);
    static void FinishMember(CAlbumMember &member, const CLoudness &together, size_t nLeftOut);

    const CAlbumGroups m_groups;
    std::vector<CAlbum> m_albums;
    std::mutex m_lock;
};
