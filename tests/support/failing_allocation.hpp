// Replaced allocation functions that can fail one chosen allocation, to
// show that memory running out anywhere in a job takes its failure path.
#pragma once

namespace norvex::testing {

// From now on, the n-th allocation throws std::bad_alloc and every other one
// succeeds; n = 0 fails none.  Counting starts again at each call.
void FailAllocation(long n);

// Allocations counted since the last FailAllocation.
long AllocationsCounted();

}  // namespace norvex::testing
