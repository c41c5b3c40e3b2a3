// A converted file of an album whose other files are not all done: its
// output still a hidden temporary file, its tags written but for the album's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/convert/conversion_result.h"
#include "host/convert/pending_output.h"
#include "host/loudness/loudness_meter.h"
#include "host/tags/tag_file_writer.h"
#include "host/tags/tag_set.h"

struct CAlbumMember {
    std::unique_ptr<CPendingOutput> pOutput;
    std::unique_ptr<CLoudnessMeter> pMeter; // what the output got
    CTagSet tags;
    CTagWriteOptions writeOptions;
    bool bHostTags = true; // the host writes its tags (not the encoder, which stored them before the album's gain)
    bool bReplace = false; // -y: the output may replace a file
    bool bDurable = false; // --fsync: it reaches the disk before it is moved into place
    CConversionResult result;
};
