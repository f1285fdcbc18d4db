// A functor run once on a CPU-fragment worker, kept alive by a shared pointer: released before the worker
// is done, it waits for the worker instead of freeing what the worker still uses.
#pragma once

#include <memory>
#include <utility>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"
#include "libs/cpufragment/cpufragment.h"

template <typename F>
struct SKeepAliveFunctorCaller
{
    /// 0 while queued or running; 1 once the functor has returned.
    i32 m_Finished = 0;
    F m_Functor;

    /// Copies the functor into one shared allocation and starts it through "CallProxy" at once.
    static std::shared_ptr<SKeepAliveFunctorCaller> Create(F functor)
    {
        std::shared_ptr<SKeepAliveFunctorCaller> caller = std::make_shared<SKeepAliveFunctorCaller>(std::move(functor));
        CallThroughProxy(&Trampoline, u64(reinterpret_cast<uintptr_t>(caller.get())), &caller->m_Finished);
        return caller;
    }

    /// True once the worker has run the functor (acquire: its effects are visible).
    bool IsFinished() const { return CpuFragmentLoadInt(&m_Finished) != 0; }

    explicit SKeepAliveFunctorCaller(F functor) : m_Functor(std::move(functor)) {}
    /// Released too early: reported, then the releasing thread (the fragment system's main thread) waits
    /// for the worker, running queued fragment work meanwhile.
    ~SKeepAliveFunctorCaller()
    {
        if (IsFinished())
            return;
        VD_ASSERT_TEXT(false, "ERROR: Have to wait for background task to finish.");
        CpuFragmentWaitForFlag(&m_Finished);
    }
    SKeepAliveFunctorCaller(const SKeepAliveFunctorCaller&) = delete;
    SKeepAliveFunctorCaller& operator=(const SKeepAliveFunctorCaller&) = delete;

private:
    /// One per functor type: runs the functor once; "CallProxy" stores the 1 into m_Finished.
    static i32 Trampoline(u64 data)
    {
        reinterpret_cast<SKeepAliveFunctorCaller*>(static_cast<uintptr_t>(data))->m_Functor();
        return 1;
    }
};

/// Starts `functor` on a worker; the caller polls IsFinished before releasing the pointer.
template <typename F>
std::shared_ptr<SKeepAliveFunctorCaller<F>> MakeKeepAliveFunctorCaller(F functor)
{
    return SKeepAliveFunctorCaller<F>::Create(std::move(functor));
}
