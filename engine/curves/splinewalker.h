// Moving along a CCardinalSpline by distance: a walker that advances or retreats by arc length, and two
// steppers that traverse a spline in steps of a given length or per segment.
#pragma once

#include "engine/curves/cardinalspline.h"

/// A cursor on a spline that moves by arc length. The spline must outlive the walker and stay unedited
/// (the chord length is taken once, when the walker is made).
class CCardinalSplineWalker
{
public:
    /// Binds the walker to `spline` at parameter t.
    CCardinalSplineWalker(const CCardinalSpline& spline, f32 t);

    /// Moves forward by arc length (a negative distance moves backward), stopping at t = 1.
    CCardinalSplineWalker& Advance(f32 distance);
    /// Moves backward by arc length (a negative distance moves forward), stopping at t = 0.
    CCardinalSplineWalker& Retreat(f32 distance);
    /// A moved copy; this walker is unchanged.
    CCardinalSplineWalker operator+(f32 distance) const;
    CCardinalSplineWalker operator-(f32 distance) const;

    /// Simpson arc length from the walker's t to `target_t`, given the tangent length at the walker.
    f32 GetLengthTo(f32 start_tangent_length, f32 target_t) const;
    f32 GetLengthTo(f32 target_t) const;

    CVector3f Sample() const;
    CVector3f SampleTangent() const;
    CVector3f SampleCurveAcceleration() const;
    SCardinalCurvature SampleCurvature() const;
    CMatrix4f SampleFrame(const CVector3f& up) const;

    f32 GetT() const { return m_T; }
    const SCardinalSplinePos& GetPos() const { return m_Pos; }
    f32 GetChordLength() const { return m_Chord; }

private:
    const CCardinalSpline* m_pSpline;
    SCardinalSplinePos m_Pos;
    f32 m_T;
    f32 m_Chord;
};

/// The walker under the name the road decoration uses.
typedef CCardinalSplineWalker SCardinalSplineCursor;

/// Steps along a spline in pieces of about `step length` of arc, measured with Simpson's rule.
struct SCardinalSplineDistanceStepper
{
    bool m_Started = false;
    i32 m_IntervalCount = 1;
    f32 m_StepEstimate = 0.0f;
    f32 m_StepLength = 0.0f;
    f32 m_T = 0.0f;
    f32 m_Travelled = 0.0f;
    f32 m_Tolerance = 0.0f;

    /// Starts at t = 0; returns the expected number of steps (chord length / step length).
    f32 Initialise(const CCardinalSpline& spline, f32 step_length);
    /// The next point (and tangent, when `tangent` is not null); false at the end, outputs untouched.
    bool Step(const CCardinalSpline& spline, CVector3f* point, CVector3f* tangent);
};

/// Steps through every segment in local-parameter steps derived from the segment's largest axis extent.
struct SCardinalSplineSegmentStepper
{
    bool m_Started = false;
    f32 m_StepLength = 1.0f;
    i32 m_Segment = 0;
    f32 m_LocalS = 1.0f;
    f32 m_LocalStep = 1.0f;
    f32 m_Travelled = 0.0f;

    /// Starts before the first segment; returns 0.
    f32 Initialise(f32 step_length);
    /// The next point (the first is P1); false once the last segment is passed (local s is then 1.1).
    bool Step(const CCardinalSpline& spline, CVector3f* point, CVector3f* tangent);
};

/// Class-wide values of the distance stepper.
constexpr i32 CARDINAL_STEPPER_INTERVALS = 1;
constexpr f32 CARDINAL_STEPPER_TOLERANCE_DIVISOR = 10.0f;
