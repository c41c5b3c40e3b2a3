// The metadata a core writes into its stream's header: text comments
// (key=value, as Vorbis comments hold them) and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CCodecPicture {
    uint32_t nType = 3; // the ID3v2/FLAC picture type: 3 front cover
    std::string mimeType;
    std::string description; // UTF-8
    std::vector<uint8_t> data;
    // 0 when not known. Opus reads the MIME type and these from the image itself (PNG, JPEG or GIF).
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    uint32_t nDepth = 0;
    uint32_t nColours = 0;
};

struct CCodecTags {
    std::vector<std::pair<std::string, std::string>> comments; // key (ASCII), value (UTF-8)
    std::vector<CCodecPicture> pictures;
};
