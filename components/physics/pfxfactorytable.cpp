// The factory table's sweep of expired instances.
#include "components/physics/pfxfactorytable.h"

#include "libs/corelibs/base/timer.h"

u32 PfxFactory_ClearExpired(TPfxFactoryTable* table)
{
    if (!table)
        return 0;
    // The budget in counter ticks, read once per process.
    static const u64 s_BudgetTicks = TimerGetFrequency() * PFX_FACTORY_CLEAR_BUDGET_US / 1000000ull;
    u32 keys[PFX_FACTORY_CLEAR_MAX];
    u32 count = 0;
    const u64 start = TimerGetTicks();
    for (u64 it = table->GetFirst(); TPfxFactoryTable::IsValid(it); it = table->GetNext(it))
    {
        if (TimerGetTicks() - start >= s_BudgetTicks)
            break;
        const std::weak_ptr<IPfxInstance>& instance = *table->GetValue(it);
        if (!instance.expired() || count == PFX_FACTORY_CLEAR_MAX)
            continue;
        keys[count++] = table->GetKey(it);
    }
    for (u32 i = 0; i < count; ++i)
        table->Remove(keys[i]);
    return count;
}
