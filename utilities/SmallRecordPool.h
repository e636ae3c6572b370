// Memory for small records that are made and freed by the million: the
// entries of a time sequence, the nodes of a time line and the points of
// a path line (a history of a 10 Hz log holds nearly a million samples a
// day). Each heap block carries a header and rounds its size up; records
// cut from 64 KB heap chunks carry neither, and a freed record waits for
// the next one of its size. The chunks stay with the program.
//
// A class takes its memory from here by declaring
//     static void* operator new(std::size_t bytes) { return allocateSmallRecord(bytes); }
//     static void operator delete(void* memory, std::size_t bytes) noexcept {
//         releaseSmallRecord(memory, bytes);
//     }
// (with a virtual destructor, derived classes are freed at their own size).
#pragma once

#include <cstddef>

// Memory for `bytes`, aligned for a double or a pointer; throws
// std::bad_alloc. Records above 256 bytes come from the heap.
void* allocateSmallRecord(std::size_t bytes);
// Gives back what allocateSmallRecord(bytes) returned.
void releaseSmallRecord(void* memory, std::size_t bytes) noexcept;
// What the pool holds: bytes of records handed out and not given back,
// and bytes of chunks taken from the heap (for measuring what records
// cost: a freed record stays in its chunk).
std::size_t smallRecordBytesInUse();
std::size_t smallRecordChunkBytes();
