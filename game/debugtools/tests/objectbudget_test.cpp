// The character and vehicle budget print: what is counted, what is printed and the smoothed total.
#include <gtest/gtest.h>

#include "game/debugtools/objectbudget.h"
#include "game/debugtools/tests/debugtoolstestsupport.h"
#include "libs/corelibs/base/timer.h"

namespace
{
const u64 US = TimerGetFrequency() / 1000000;

TEST(ObjectBudget, WithThePrintOffNothingIsKeptOrPrinted)
{
    CTestConsole console;
    CObjectBudgetTable table;
    EXPECT_NE(console.FindCommand("debug_PrintBudget"), nullptr);
    EXPECT_NE(console.FindCommand("debug_PrintBudgetOnPosition"), nullptr);
    EXPECT_NE(console.FindCommand("debug_DrawVehicles"), nullptr);
    table.SetObjectName(1, "Truck");
    {
        SBudgetScopeTimer timer(CObjectBudgetTable::E_VEHICLES, 1);
    }
    EXPECT_EQ(table.GetSampleCount(CObjectBudgetTable::E_VEHICLES), 0u);
    CScreenTextCapture screen;
    table.FrameStep();
    EXPECT_TRUE(screen.m_Texts.empty());
}

TEST(ObjectBudget, NamedObjectsArePrintedWithSummedTimes)
{
    CObjectBudgetTable table;
    table.m_PrintOn = true;
    table.SetObjectName(20, "Truck");
    table.SetObjectName(10, "Quad");
    table.AddSample(CObjectBudgetTable::E_VEHICLES, 20, 300 * US);
    table.AddSample(CObjectBudgetTable::E_VEHICLES, 20, 200 * US); // the same vehicle twice: one object
    table.AddSample(CObjectBudgetTable::E_VEHICLES, 10, 100 * US);
    table.AddSample(CObjectBudgetTable::E_VEHICLES, 30, 900 * US); // never named: not counted
    table.AddSample(7, 10, 100 * US);                              // no such category
    CScreenTextCapture screen;
    table.FrameStep();
    struct SCase
    {
        i32 m_X;
        i32 m_Y;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {70, 70, "0 Civilian: 0 us  (0)", "empty category: no division by zero"},
        {320, 70, "0 Combatant: 0 us  (0)", "second column"},
        {570, 70, "2 Vehicles: 600 us  (300)", "the unnamed vehicle is left out"},
        {570, 88, " 100: Quad", "keys in ascending order"},
        {570, 106, " 500: Truck", "two timings added"},
        {70, 10, "TOTAL: CPU: 600 us (0.9% of 6.5 ms budget)", "smoothed share, weight 0.1"},
        {570, 10, "GPU: chars: 0.00 ms vehicles: 0.00 ms (0.0% of budget)", "GPU line"},
    };
    ASSERT_EQ(screen.m_Texts.size(), ARRAY_LENGTH(cases));
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
    {
        SCOPED_TRACE(cases[i].m_pWhy);
        EXPECT_EQ(screen.m_Texts[i].m_X, cases[i].m_X);
        EXPECT_EQ(screen.m_Texts[i].m_Y, cases[i].m_Y);
        EXPECT_EQ(screen.m_Texts[i].m_Text, cases[i].m_Text);
    }
    EXPECT_EQ(table.GetSampleCount(CObjectBudgetTable::E_VEHICLES), 0u) << "emptied by the frame step";
}

TEST(ObjectBudget, PrintAtPositionShowsOnlyPlacedObjectsAndTheLoadSettles)
{
    CObjectBudgetTable table;
    table.m_PrintOn = true;
    table.m_PrintAtPosition = true;
    table.SetObjectName(1, "Truck");
    f32 previous = 0.0f;
    for (i32 frame = 0; frame < 30; ++frame)
    {
        CScreenTextCapture screen;
        table.AddSample(CObjectBudgetTable::E_VEHICLES, 1, 13000 * US); // 200% of the budget
        table.FrameStep();
        EXPECT_EQ(screen.Find(" 13000"), nullptr) << "no position registered";
        EXPECT_GT(table.GetCpuPercentage(), previous);
        previous = table.GetCpuPercentage();
        if (frame == 29)
        {
            const SScreenText* total = screen.Find("TOTAL");
            ASSERT_NE(total, nullptr);
            EXPECT_FLOAT_EQ(total->m_Colour[1], 0.0f) << "red above 100%";
        }
    }
    EXPECT_NEAR(table.GetCpuPercentage(), 200.0f * (1.0f - 0.042391f), 1.0f) << "0.9^30 of the way left";
}
} // namespace
