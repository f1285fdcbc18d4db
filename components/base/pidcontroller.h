// CPidController: a proportional-integral-derivative controller whose integral is the sum of error x time
// step over a ring of the last HistorySize samples.
#pragma once

#include <memory>

#include "libs/corelibs/base/types.h"

class CPidController
{
public:
    /// A history size below 1 is refused: it is reported and the controller keeps one sample instead.
    CPidController(f32 proportional_gain, f32 integral_gain, f32 derivative_gain, i32 history_size);

    /// Replaces the three gains; the history stays.
    void SetGains(f32 proportional_gain, f32 integral_gain, f32 derivative_gain);
    /// Stores one sample, dropping the oldest once the history is full.
    void Update(f32 error, f32 time_step);
    void AddSample(f32 error, f32 time_step) { Update(error, time_step); }
    /// Forgets every sample (the controller reads as new); the gains stay.
    void Reset();
    /// The latest error; 0 before the first sample.
    f32 GetError() const;
    /// (latest - previous error) / latest step; 0 with fewer than 2 samples, the largest finite float when the
    /// latest step is 0.001 or less.
    f32 GetDerivative() const;
    /// P x error + I x integral + D x derivative.
    f32 GetOutput() const;
    f32 GetIntegral() const { return Integral; }
    i32 GetHistorySize() const { return HistorySize; }
    i32 GetSampleCount() const { return SampleCount; }

    i32 HistorySize;
    f32 ProportionalGain;
    f32 IntegralGain;
    f32 DerivativeGain;

private:
    std::unique_ptr<f32[]> Errors;
    std::unique_ptr<f32[]> TimeSteps;
    i32 CurrentIndex = -1;
    i32 PreviousIndex = -1;
    i32 SampleCount = 0;
    f32 Integral = 0.0f;
};
