// The spline-road render block's layer count.
#include "game/roads/renderblocksplineroad.h"

#include "libs/corelibs/base/assert.h"

namespace NGraphicsEngine
{
void CRenderBlockSplineRoad::SetLayerCount(u32 layers)
{
    // The block holds four layers; a larger count from a settings file is reported and clamped so that
    // nothing reads or writes past them.
    VD_ASSERT(layers <= s_MaxRoadLayers && "(m_LayerCount = layers) <= CRenderBlockTypeSplineRoad::s_MaxRoadLayers");
    m_LayerCount = u8(layers <= s_MaxRoadLayers ? layers : s_MaxRoadLayers);
}
} // namespace NGraphicsEngine
