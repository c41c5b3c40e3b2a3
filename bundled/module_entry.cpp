// The bundled components' module: its class table and its four entry points.
#include <qrt/com.h>
#include <quarnel/components.h>

#include <array>

#include "bundled/common/component_module.h"
#include "bundled/common/module_entry_points.h"
#include "bundled/id3_tag_writer.h"
#include "bundled/tamo_encoder.h"
#include "bundled/vexa_writer.h"
#include "bundled/wave_tag_writer.h"

namespace {

// Each row ties a class id to a name and a Create function. The row count is part of the type, so
// raise it when adding a row.
const std::array<CComponentClass, 4> kClasses = {{
    {&CLSID_VexaWriter, u"Quarnel Ogg Vorbis writer", CVexaWriter::Create},
    {&CLSID_TamoEncoder, u"Quarnel Ogg Opus encoder", CTamoEncoder::Create},
    {&CLSID_TagWriter1002, u"Quarnel WAVE tag writer", CWaveTagWriter::Create},
    {&CLSID_TagWriter1001, u"Quarnel ID3v2 tag writer", CId3TagWriter::Create},
}};

} // namespace

// Expanded outside the unnamed namespace, whose internal linkage would keep the entry points from
// being exported.
QUARNEL_COMPONENT_MODULE_ENTRY_POINTS(kClasses)
