// The picture types of ID3v2 APIC frames and FLAC PICTURE blocks (the same
// table): 3 is the front cover, 4 the back cover, 5 a leaflet (booklet) page, ...
#pragma once

// "front cover", "back cover", ...; "picture" for a type outside the table.
const char *PictureTypeName(int nType);
