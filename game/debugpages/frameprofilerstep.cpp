// The frame profiler's per-frame step as the game object runs it.
#include "game/debugpages/frameprofilerstep.h"

#include "components/devtools/frameprofiler.h"

void QueryFrameProfilerButtons(bool (&buttons)[FRAME_PROFILER_BUTTON_COUNT])
{
    (void)buttons;
}

void UpdateFrameProfilerDisplay(CFrameProfiler& profiler, SFrameProfilerStepState& state, f32 dt)
{
    if (!state.m_Paused)
        return;
    bool buttons[FRAME_PROFILER_BUTTON_COUNT] = {};
    QueryFrameProfilerButtons(buttons);
    if (buttons[8])
    {
        state.m_DisplaySwitch = !state.m_DisplaySwitch;
        return;
    }
    if (!state.m_DisplaySwitch)
        return;
    if (buttons[4])
    {
        state.m_Countdown = 10;
        return;
    }
    // Timer selection, category, sorting, show-all and list freezing come from the other buttons.
    profiler.HandleInput(dt, buttons[0], buttons[1], buttons[2], buttons[3], buttons[5], buttons[6], buttons[7]);
}

void StepFrameProfiler(CFrameProfiler* profiler, SFrameProfilerStepState& state, f32 dt, bool hold)
{
    if (!profiler)
        return;
    profiler->SetEnabled(true);
    if (state.m_Countdown > 0 && --state.m_Countdown == 0)
    {
        state.m_PauseRequest = false;
        state.m_Countdown = -1;
    }
    state.m_Paused = hold ? false : state.m_PauseRequest;
    profiler->UpdateCategories();
    UpdateFrameProfilerDisplay(*profiler, state, dt);
    profiler->EndFrame();
}
