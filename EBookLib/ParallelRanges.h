#pragma once

// Work on large tables split into a few ranges that run on threads of their own.

#include <cstddef>
#include <functional>

// How many parts work on items items is worth splitting into: one per itemsPerPart, at most as many as
// the machine has processors and never more than eight.
int ParallelParts(size_t items, size_t itemsPerPart);

// Caps ParallelParts at most parts (0 goes back to the rule above), for tests and measurements that
// compare thread counts on the same work.
void SetMostParallelParts(int most);

// Runs work(0) .. work(parts - 1), part 0 on the calling thread and the others on threads of their own,
// and returns when all are done. A part whose thread cannot be started runs on the calling thread. An
// exception of a part is rethrown here once all parts are done (the first one, by part number).
void RunParts(int parts, const std::function<void(int part)> &work);
