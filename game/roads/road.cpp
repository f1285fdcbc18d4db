// CRoad: per-point lookups along the road, side vectors and end planes, the V coordinate table and lanes.
#include "game/roads/road.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "libs/corelibs/base/assert.h"

namespace
{
constexpr f32 DEFAULT_WIDTH_SCALE = 1.0f;
constexpr f32 DEFAULT_LAYER2 = 0.2f;
constexpr f32 DEFAULT_LAYER3 = 0.4f;
constexpr f32 DEFAULT_NORMAL_INTENSITY = 1.0f;

template <class T>
f32 ElementOr(const std::vector<T>& values, i32 index, f32 fallback)
{
    return index >= 0 && size_t(index) < values.size() ? f32(values[size_t(index)]) : fallback;
}
} // namespace

CRoad::CRoad()
{
    m_Bounds.SetEmpty();
}

void CRoad::SetControlPoints(const std::vector<SCardinalControlPoint>& points)
{
    m_Spline.ClearControlPoints();
    for (const SCardinalControlPoint& p : points)
        m_Spline.AddControlPoint(p);
}

void CRoad::UpdateBounds()
{
    m_Bounds.SetEmpty();
    const u32 count = m_Spline.Size();
    for (u32 i = 1; i + 1 < count; ++i)
    {
        m_Bounds.AddPoint(m_Spline.GetControlPoint(i)->GetControlPoint());
    }
}

void CRoad::SetType(u8 type)
{
    m_Type = type;
    if (type == 0 || type == 6 || type == 11)
        m_Flags |= FLAG_ACTIVE;
    else
        m_Flags &= u8(~FLAG_ACTIVE);
}

void CRoad::SetLaneCount(u32 lane_count)
{
    VD_ASSERT(lane_count != 0 && "A road must have at least one lane");
    m_NumLanes = lane_count;
    m_LaneWidth = (m_Radius - m_RunoffWidth) * 2.0f / f32(lane_count);
    VD_ASSERT(m_LaneWidth != 0.f && "Invalid lane width");
}

bool CRoad::FindSegment(f32 t, i32& index, f32& u) const
{
    const i32 count = i32(m_Spline.Size());
    if (count < 4)
        return false;
    const f32 x = std::clamp(t, 0.0f, 1.0f) * f32(count - 3) + 1.0f;
    if (x >= f32(count - 2))
    {
        index = count - 3;
        u = 1.0f;
    }
    else
    {
        index = std::clamp(i32(std::floor(x)), 1, count - 3);
        u = std::clamp(x - f32(index), 0.0f, 1.0f);
    }
    VD_ASSERT(index > 0 && "out_cp_index > 0");
    VD_ASSERT(u >= 0.0f && "out_time >= 0");
    return true;
}

f32 CRoad::BlendChannel(const std::vector<f32>& values, f32 fallback, f32 t) const
{
    i32 i = 0;
    f32 u = 0.0f;
    if (!FindSegment(t, i, u))
        return fallback;
    return (1.0f - u) * ElementOr(values, i - 1, fallback) + u * ElementOr(values, i, fallback);
}

f32 CRoad::GetWidthScale(f32 t) const { return BlendChannel(m_WidthScale, DEFAULT_WIDTH_SCALE, t); }
f32 CRoad::GetLayer2(f32 t) const { return BlendChannel(m_Layer2, DEFAULT_LAYER2, t); }
f32 CRoad::GetLayer3(f32 t) const { return BlendChannel(m_Layer3, DEFAULT_LAYER3, t); }
f32 CRoad::GetLayer4(f32 t) const { return BlendChannel(m_Layer4, 0.0f, t); }
f32 CRoad::GetNormalIntensity(f32 t) const { return BlendChannel(m_NormalIntensity, DEFAULT_NORMAL_INTENSITY, t); }
f32 CRoad::GetPrototype0(f32 t) const { return BlendChannel(m_Prototype0, 0.0f, t); }
f32 CRoad::GetPrototype1(f32 t) const { return BlendChannel(m_Prototype1, 0.0f, t); }
f32 CRoad::GetBanking(f32 t) const { return BlendChannel(m_Banking, 0.0f, t); }

f32 CRoad::GetOpacity(f32 t) const
{
    i32 i = 0;
    f32 u = 0.0f;
    if (!FindSegment(t, i, u))
        return 255.0f;
    const f32 v = (1.0f - u) * ElementOr(m_Opacity, i - 1, 255.0f) + u * ElementOr(m_Opacity, i, 255.0f);
    return std::clamp(v, 0.0f, 255.0f);
}

i32 CRoad::GetTextureIndex(f32 t) const
{
    i32 i = 0;
    f32 u = 0.0f;
    if (!FindSegment(t, i, u))
        return 1;
    const i32 element = u < 0.5f ? i - 1 : i;
    const i32 stored = i32(ElementOr(m_TextureIndex, element, 1.0f));
    return stored == 0 ? 0 : stored - 1;
}

void CRoad::ComputeTexCoordTable()
{
    const u32 segments = m_Spline.GetNumSegments();
    if (segments == 0)
        return;
    m_TexCoordTable.clear();
    const f32 step = 0.125f / f32(segments);
    f32 sum = 0.0f;
    CVector3f previous = m_Spline.Sample(0.0f);
    for (f32 t = 0.0f;; t = std::min(1.0f, t + step))
    {
        const CVector3f p = m_Spline.Sample(t);
        sum += (p - previous).GetLength() * 0.5f / (GetWidthScale(t) * m_Radius);
        m_TexCoordTable.push_back(sum);
        previous = p;
        if (t >= 1.0f)
            break;
    }
}

f32 CRoad::GetTexCoordV(f32 t) const
{
    if (m_Spline.Size() < 4 || m_TexCoordTable.empty())
        return 1.0f;
    const f32 position = f32(i32(m_TexCoordTable.size()) - 2) * std::clamp(t, 0.0f, 1.0f);
    VD_ASSERT(!std::isnan(position) && "!IsNanf(ret)");
    VD_ASSERT(!std::isinf(position) && "!IsInff(ret)");
    const i32 index = i32(std::floor(position));
    if (index < 0)
        return m_TexCoordTable.front();
    if (size_t(index) + 1 >= m_TexCoordTable.size())
        return m_TexCoordTable.back();
    const f32 u = position - f32(index);
    return (1.0f - u) * m_TexCoordTable[size_t(index)] + u * m_TexCoordTable[size_t(index) + 1];
}

f32 CRoad::GetBankAngle(i32 segment, f32 u) const
{
    if (m_Banking.empty())
        return 0.0f;
    const i32 last = i32(m_Spline.Size()) - 3; // element index of the last curve point
    auto value = [&](i32 element) { return ElementOr(m_Banking, std::clamp(element, 0, last), 0.0f); };
    auto scale = [&](i32 cp) { return m_Spline.GetControlPoint(u32(cp))->m_TangentScale; };
    const i32 e0 = segment - 1;
    const i32 e1 = segment;
    const f32 b0 = value(e0);
    const f32 b1 = value(e1);
    const f32 m0 = (value(e0 + 1) - value(e0 - 1)) * scale(segment);
    const f32 m1 = (value(e1 + 1) - value(e1 - 1)) * scale(segment + 1);
    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * b0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * b1 + (u3 - u2) * m1;
}

CVector3f CRoad::GetSideVector(i32 segment, f32 u) const
{
    CVector3f tangent = m_Spline.SampleTangent(segment, u);
    CVector3f side = CVector3f(0.0f, 1.0f, 0.0f).Cross(tangent);
    side.Normalize();
    const f32 angle = GetBankAngle(segment, u);
    if (angle == 0.0f)
        return side;
    tangent.Normalize();
    return side * std::cos(angle) + tangent.Cross(side) * std::sin(angle);
}

CVector3f CRoad::GetSideVector(f32 t) const
{
    i32 i = 0;
    f32 u = 0.0f;
    if (!FindSegment(t, i, u))
        return CVector3f(0.0f);
    return GetSideVector(i, u);
}

CVector4f CRoad::PlaneAt(u32 control_point, f32 t) const
{
    if (m_Spline.Size() < 4)
        return CVector4f(0.0f, 1.0f, 0.0f, 0.0f);
    CVector3f tangent = m_Spline.SampleTangent(t);
    tangent.Normalize();
    CVector3f normal = tangent.Cross(GetSideVector(t));
    normal.Normalize();
    const CVector3f& p = m_Spline.GetControlPoint(control_point)->GetControlPoint();
    return CVector4f(normal.x, normal.y, normal.z, -normal.Dot(p));
}

CVector4f CRoad::GetStartPlane() const { return PlaneAt(1, 0.0f); }
CVector4f CRoad::GetEndPlane() const { return PlaneAt(m_Spline.Size() >= 2 ? m_Spline.Size() - 2 : 0, 1.0f); }

// Lanes ---------------------------------------------------------------------------------------------------

namespace
{
f32 LaneCentre(i32 lane, f32 width, u32 lanes)
{
    if (lanes == 1)
        return 0.0f;
    return f32(lane) * width + width * (lane > 0 ? -0.5f : 0.5f);
}
} // namespace

i32 CRoad::GetLaneFromOffset(f32 offset) const
{
    if (offset == 0.0f)
        return 1;
    const f32 n = f32(m_NumLanes);
    const f32 x = std::clamp(offset / m_LaneWidth, -n, n);
    return i32(x > 0.0f ? std::ceil(x) : std::floor(x));
}

f32 CRoad::GetLaneCenterOffset(f32 offset) const
{
    return LaneCentre(GetLaneFromOffset(offset), m_LaneWidth, m_NumLanes);
}

i32 CRoad::GetLaneIndex(f32 offset) const
{
    const i32 l = GetLaneFromOffset(offset);
    const i32 half = i32(m_NumLanes) / 2;
    switch (m_TraverseType)
    {
    case 0: return l < 1 ? l + half : l - 1;
    case 1:
    case 2: return l + half - (l >= 1 ? 1 : 0);
    default: VD_ASSERT(false && "Unknown traverse type"); return 0;
    }
}

i32 CRoad::GetReversedLaneIndex(f32 offset) const
{
    const i32 l = GetLaneFromOffset(offset);
    const i32 half = i32(m_NumLanes) / 2;
    switch (m_TraverseType)
    {
    case 0: return l < 1 ? std::abs(l) - 1 : half - l;
    case 1:
    case 2: return half - (l < 1 ? 1 : 0) - l;
    default: VD_ASSERT(false && "Unknown traverse type"); return 0;
    }
}

bool CRoad::MoveOffsetOneLanePositive(f32& offset) const
{
    f32 c = offset + m_LaneWidth;
    if (offset < 0.0f && c > 0.0f)
        c = m_LaneWidth * 0.5f;
    const f32 moved = GetLaneCenterOffset(c);
    const bool changed = moved != offset;
    offset = moved;
    return changed;
}

bool CRoad::MoveOffsetOneLaneNegative(f32& offset) const
{
    f32 c = offset - m_LaneWidth;
    if (offset > 0.0f && c < 0.0f)
        c = -m_LaneWidth * 0.5f;
    const f32 moved = GetLaneCenterOffset(c);
    const bool changed = moved != offset;
    offset = moved;
    return changed;
}

bool CRoad::StepOffsetTowardsCentre(f32& offset) const
{
    i32 c = GetLaneFromOffset(offset);
    bool changed = false;
    if (m_TraverseType > 2)
        return false;
    if (m_TraverseType == 1 && c > 1)
    {
        --c;
        changed = true;
    }
    if (m_TraverseType != 0 && c < -1)
    {
        ++c;
        changed = true;
    }
    if (std::abs(c) > 1)
    {
        c -= c > 0 ? 1 : -1;
        changed = true;
    }
    if (!changed)
        return false;
    offset = LaneCentre(c, m_LaneWidth, m_NumLanes);
    return true;
}

bool CRoad::StepOffsetTowardsEdge(f32& offset) const
{
    const i32 e = i32(m_NumLanes) / 2;
    i32 c = GetLaneFromOffset(offset);
    bool changed = false;
    if (m_TraverseType > 2)
        return false;
    if (m_TraverseType == 1 && c < e)
    {
        ++c;
        changed = true;
    }
    if (m_TraverseType != 0 && c > -e)
    {
        --c;
        changed = true;
    }
    if (std::abs(c) < e)
    {
        c += c > 0 ? 1 : (c < 0 ? -1 : 0);
        changed = true;
    }
    if (!changed)
        return false;
    offset = LaneCentre(c, m_LaneWidth, m_NumLanes);
    return true;
}
