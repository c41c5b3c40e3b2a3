// The AAC encoder's module: a module of its own, so that conversions to the other
// bundled formats and the tag writers never load the codec libraries it needs.
#include <qrt/com.h>
#include <quarnel/components.h>

#include <array>

#include "bundled/common/component_module.h"
#include "bundled/common/module_entry_points.h"
#include "bundled/mp4/mp4_encoder.h"

namespace {

const std::array<CComponentClass, 1> kClasses = {{
    {&CLSID_Mp4Encoder, u"Quarnel AAC encoder", CMp4Encoder::Create},
}};

} // namespace

QUARNEL_COMPONENT_MODULE_ENTRY_POINTS(kClasses)
