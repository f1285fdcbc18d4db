// The physics-instance factory's table: instances by 32-bit key, held weakly, and its per-frame sweep of
// entries whose instance has gone.
#pragma once

#include <memory>

#include "components/physics/pfxinstance.h"
#include "libs/corelibs/container/hashtable.h"

/// Instances by key; the table does not keep them alive.
typedef THashTable<u32, std::weak_ptr<IPfxInstance>, u16> TPfxFactoryTable;

/// Bucket count and first capacity of the table the physics system makes.
constexpr u32 PFX_FACTORY_TABLE_BUCKETS = 1021;
constexpr u32 PFX_FACTORY_TABLE_CAPACITY = 1024;
/// At most this many expired entries are erased per sweep; the rest wait for the next one.
constexpr u32 PFX_FACTORY_CLEAR_MAX = 512;
/// Time budget of one sweep, in microseconds.
constexpr u64 PFX_FACTORY_CLEAR_BUDGET_US = 1000;

/// Erases entries whose instance has gone (no control block, or no strong reference left), walking the
/// table in its order until its end or 1 ms; at most 512 per call. Returns how many were erased.
u32 PfxFactory_ClearExpired(TPfxFactoryTable* table);
