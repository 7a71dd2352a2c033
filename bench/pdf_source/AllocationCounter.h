// Counts the heap allocations of the whole process (malloc, calloc, realloc, and so every
// operator new), so that a benchmark can show a frame that allocates nothing.
#pragma once

long HeapAllocations();
