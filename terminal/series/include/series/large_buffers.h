#pragma once
// Whole-history series are megabytes each (a million bars of doubles is 8 MB),
// and every indicator or formula call returns fresh ones. By default the C
// library hands blocks that large straight back to the kernel when they are
// freed, so the next call faults in and zeroes every page again, which costs
// more than the arithmetic. Programs that compute series over long histories
// call this once at start: freed blocks up to 32 MB stay in the process and
// are reused, and up to 512 MB of free memory is kept before any is returned.
namespace quorvel::series {

// True when the allocator took the settings (glibc); elsewhere a no-op.
bool KeepLargeBuffersInProcess();

// Hands the free memory those settings keep back to the system (glibc's trim
// of every arena, free pages inside the heap included); a no-op elsewhere.
// For moments the series of before are done with, such as a page switch.
void ReturnFreeBuffers();

}  // namespace quorvel::series
