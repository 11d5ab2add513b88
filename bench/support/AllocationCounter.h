// Counts the heap allocations a benchmark's timed step makes. Linking this library replaces the
// program's global operator new and delete (malloc and free underneath) with ones that count
// while counting is on:
//   BenchSupport::StartCountingAllocations();
//   step();
//   const int64_t made = BenchSupport::StopCountingAllocations();
#pragma once

#include <cstdint>

namespace BenchSupport {

// Sets the count to zero and counts from now on.
void StartCountingAllocations();
// Stops counting and answers how many allocations were made since the start.
int64_t StopCountingAllocations();

} // namespace BenchSupport
