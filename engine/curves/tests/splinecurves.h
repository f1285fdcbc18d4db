// Splines shared by the curve tests (an evenly spaced straight line and a bending path) and a vector check.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/curves/cardinalspline.h"

/// Points along X at `spacing`, scale 0.5.
inline CCardinalSpline StraightSpline(u32 count, f32 spacing = 2.0f)
{
    std::vector<CVector3f> positions;
    for (u32 i = 0; i < count; ++i)
        positions.push_back(CVector3f(spacing * f32(i), 0.0f, 0.0f));
    return CCardinalSpline(positions);
}

/// Seven points bending through the XZ plane with some height: four segments.
inline CCardinalSpline CurvySpline()
{
    return CCardinalSpline(
        std::vector<CVector3f>{{0, 0, 0}, {4, 1, 0}, {8, 0, 3}, {10, 2, 8}, {8, 1, 13}, {4, 0, 15}, {0, 0, 14}});
}

inline void ExpectNearVector(const CVector3f& actual, const CVector3f& expected, f32 tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
