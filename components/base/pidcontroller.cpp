// PID controller over a bounded history of (error, time step) samples.
#include "components/base/pidcontroller.h"

#include <cfloat>

#include "libs/corelibs/base/assert.h"

CPidController::CPidController(f32 proportional_gain, f32 integral_gain, f32 derivative_gain, i32 history_size)
    : HistorySize(history_size), ProportionalGain(proportional_gain), IntegralGain(integral_gain),
      DerivativeGain(derivative_gain)
{
    // Without room for a sample the first update would write outside the history.
    VD_ASSERT_MSG(history_size >= 1, "PID controller history size %d refused; using 1", history_size);
    if (HistorySize < 1)
        HistorySize = 1;
    Errors.reset(new f32[HistorySize]());
    TimeSteps.reset(new f32[HistorySize]());
}

void CPidController::SetGains(f32 proportional_gain, f32 integral_gain, f32 derivative_gain)
{
    ProportionalGain = proportional_gain;
    IntegralGain = integral_gain;
    DerivativeGain = derivative_gain;
}

void CPidController::Reset()
{
    for (i32 i = 0; i < HistorySize; ++i)
    {
        Errors[i] = 0.0f;
        TimeSteps[i] = 0.0f;
    }
    CurrentIndex = -1;
    PreviousIndex = -1;
    SampleCount = 0;
    Integral = 0.0f;
}

void CPidController::Update(f32 error, f32 time_step)
{
    PreviousIndex = CurrentIndex;
    CurrentIndex += 1;
    if (CurrentIndex >= HistorySize)
    {
        // Once per pass around the ring the integral is summed afresh, so rounding cannot build up.
        CurrentIndex = 0;
        Integral = 0.0f;
        for (i32 i = 0; i < SampleCount; ++i)
            Integral += Errors[i] * TimeSteps[i];
    }
    if (SampleCount == HistorySize)
        Integral -= Errors[CurrentIndex] * TimeSteps[CurrentIndex];
    Errors[CurrentIndex] = error;
    TimeSteps[CurrentIndex] = time_step;
    SampleCount = SampleCount + 1 < HistorySize ? SampleCount + 1 : HistorySize;
    Integral += error * time_step;
}

f32 CPidController::GetError() const
{
    if (SampleCount < 1)
        return 0.0f;
    VD_ASSERT((CurrentIndex >= 0) && (CurrentIndex < HistorySize));
    return Errors[CurrentIndex];
}

f32 CPidController::GetDerivative() const
{
    if (SampleCount < 2)
        return 0.0f;
    VD_ASSERT((CurrentIndex >= 0) && (CurrentIndex < HistorySize));
    VD_ASSERT((PreviousIndex >= 0) && (PreviousIndex < HistorySize));
    const f32 dt = TimeSteps[CurrentIndex];
    if (dt > 0.001f)
        return (Errors[CurrentIndex] - Errors[PreviousIndex]) / dt;
    return FLT_MAX;
}

f32 CPidController::GetOutput() const
{
    const f32 p = GetError();
    const f32 i = Integral;
    const f32 d = GetDerivative();
    return (p * ProportionalGain + i * IntegralGain) + d * DerivativeGain;
}
