// The space splitter optimisation: re-centres the world's solver cells on clusters of the awake bodies
// (fifteen passes of weighted k-means with merging and splitting of cells).
#pragma once

#include "libs/corelibs/base/types.h"
#include "platform/physicskit/physicskit.h"

constexpr u32 SPACE_SPLITTER_ITERATIONS = 15;
/// A cell heavier than this may be split.
constexpr i32 SPACE_SPLITTER_SPLIT_WEIGHT = 14;
/// The centre of an empty cell: far away on all four components, so that nothing is assigned to it.
constexpr f32 SPACE_SPLITTER_FAR_AWAY = 8388608.0f;

/// Fifteen passes over the samples from the grid start; writes centres, weights and the body count.
/// Note: each pass sums unweighted positions and divides by the cell's total weight.
void SpaceSplitterOptimize(SPhysicsKitSpaceSplitter& splitter, const SPhysicsKitMotionSample* samples, u32 count);
/// One pass's cell balancing over the first `cell_count` cells: the lightest non-empty cell merges into
/// the heaviest when there are more non-empty cells than wanted (total weight / 8, at least 1, at most
/// the cells), the heaviest splits into the lowest empty cell when there are fewer and it weighs more than
/// 14; every empty cell is sent far away.
void SpaceSplitterBalanceCells(SPhysicsKitSpaceSplitter& splitter, u32 cell_count);
