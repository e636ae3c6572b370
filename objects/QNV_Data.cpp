/*
 * Keeps a current height and value per handler and, if samples carry usable times, a history
 * sorted by time. An update goes through accumulate and then record; heightAt and valueAt go
 * through estimateAt to recordAt. A cursor in the history remembers the last record found, so
 * lookups write to the handler too. Handlers themselves are cut from chunks and reused through
 * free lists per thread.
 */
#include "objects/QNV_Data.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "utilities/LargeArrayAllocator.h"
#include "utilities/Sanitizers.h"

// NaN is unequal even to itself, so a missing value has to be tested with isnan.
const float QNV_Data::kMissing = std::numeric_limits<float>::quiet_NaN();

namespace {

// Under AddressSanitizer handlers come from the heap, so that a use after
// free is caught.
#if TETHYRA_ADDRESS_SANITIZER
#define HANDLERS_FROM_HEAP 1
#endif

// Handler memory of one thread: a free list per size, in steps of 8 bytes,
// and the chunk handlers are cut from.
struct HandlerMemory {
    static constexpr std::size_t kStep = 8;
    static constexpr std::size_t kLargest = 256;
    // 256 / 8 gives 32 lists, for blocks of 8, 16 and so on up to 256 bytes.
    void* freed[kLargest / kStep] = {};
    char* next = nullptr;
    std::size_t left = 0;
};
// One per thread, so no lock is needed. A block joins the list of the thread that deletes it.
thread_local HandlerMemory handlerMemory;

}  // namespace

void* QNV_DataHandler::operator new(std::size_t bytes) {
#ifdef HANDLERS_FROM_HEAP
    return ::operator new(bytes);
#else
    // operator delete makes the same choice from the same size; the two must stay in step.
    if (bytes == 0 || bytes > HandlerMemory::kLargest)
        return ::operator new(bytes);
    HandlerMemory& m = handlerMemory;
    // Rounds up to a multiple of 8: 20 bytes become 24, served by list 24 / 8 - 1 = 2.
    const std::size_t size = (bytes + HandlerMemory::kStep - 1) & ~(HandlerMemory::kStep - 1);
    void*& freed = m.freed[size / HandlerMemory::kStep - 1];
    if (freed) {
        void* memory = freed;
        // A free block holds the pointer to the next one in its own first bytes.
        freed = *static_cast<void**>(memory);
        return memory;
    }
    if (m.left < size) {
        m.next = static_cast<char*>(allocateLargeArray(LARGE_ARRAY_BYTES));
        m.left = LARGE_ARRAY_BYTES;
    }
    void* memory = m.next;
    m.next += size;
    m.left -= size;
    return memory;
#endif
}

void QNV_DataHandler::operator delete(void* memory, std::size_t bytes) noexcept {
#ifdef HANDLERS_FROM_HEAP
    ::operator delete(memory);
#else
    if (!memory)
        return;
    if (bytes == 0 || bytes > HandlerMemory::kLargest) {
        ::operator delete(memory);
        return;
    }
    // Must round as operator new does, or the block would land in a list of another size.
    const std::size_t size = (bytes + HandlerMemory::kStep - 1) & ~(HandlerMemory::kStep - 1);
    void*& freed = handlerMemory.freed[size / HandlerMemory::kStep - 1];
    *static_cast<void**>(memory) = freed;
    freed = memory;
#endif
}

QNV_DataHandler::QNV_DataHandler() : currentHeight(QNV_Data::kMissing), currentValue(QNV_Data::kMissing) {}

QNV_DataHandler::~QNV_DataHandler() = default;

// The block comes from realloc, so it has to go back through free.
void QNV_DataHandler::FreeHistory::operator()(History* h) const { std::free(h); }

void QNV_DataHandler::update(const QNV_Data& sample, double time) {
    // The current values take the sample even when its time is unusable and no record follows.
    accumulate(sample);
    // An infinite time cannot be ordered: no record.
    if (std::isnan(time) || std::isnan(currentHeight) || !std::isfinite(time))
        return;
    record(time);
}

void QNV_DataHandler::record(double time) {
    const uint32_t size = history ? history->size : 0;
    if (!history || size == history->capacity) {
        // Capacities run 2, 3, 4, 6, 9. Half of a size below 2 is 0, hence the fixed start.
        const uint32_t capacity = size < 2 ? 2 : size + size / 2;
        const size_t bytes = sizeof(History) + sizeof(Record) * capacity;
        auto* grown = static_cast<History*>(std::realloc(history.get(), bytes));
        // A failed realloc leaves the old block valid and still owned by history, so no records
        // are lost.
        if (!grown)
            throw std::bad_alloc();
        // realloc has already disposed of the old block; without the release, reset would free it
        // again.
        history.release();
        // A new block has no lookup behind it, which -1 records. A grown one keeps its cursor,
        // copied along by realloc.
        if (size == 0)
            grown->cursor = -1;
        grown->size = size;
        grown->capacity = capacity;
        history.reset(grown);
    }
    Record* records = history->records();
    // At or after the last record's time it goes last, else before the
    // first record of equal or later time.
    uint32_t at = size;
    if (size > 0 && time < records[size - 1].time) {
        at = static_cast<uint32_t>(
            std::lower_bound(records, records + size, time, [](const Record& r, double t) { return r.time < t; }) -
            records);
        std::memmove(records + at + 1, records + at, sizeof(Record) * (size - at));
        // Keeps the cursor on the same record after the shift: with an insertion at 1, cursor 1
        // becomes 2.
        if (history->cursor >= int32_t(at))
            ++history->cursor;
    }
    records[at] = {time, currentHeight, currentValue};
    history->size = size + 1;
}

// Needs a record, and a first one not later than the time, which estimateAt checks; otherwise the
// index would be -1.
const QNV_DataHandler::Record* QNV_DataHandler::recordAt(double time) {
    const Record* records = history->records();
    const int32_t size = int32_t(history->size);
    // A NaN time asks for the record of the last lookup, null if there was none.
    if (std::isnan(time))
        return history->cursor >= 0 ? records + history->cursor : nullptr;
    // Playback moves a step at a time: the cursor's record or the next one
    // answers most lookups.
    int32_t at = history->cursor;
    if (at >= 0 && records[at].time <= time) {
        // With times 1, 2, 3, 4 and the cursor at 0, time 2.5 takes one step to index 1. Time 4
        // needs more than a step, and the search from there gives 3.
        if (at + 1 < size && records[at + 1].time <= time) {
            ++at;
            if (at + 1 < size && records[at + 1].time <= time)
                at = int32_t(std::upper_bound(records + at, records + size, time,
                                              [](double t, const Record& r) { return t < r.time; }) -
                             records) -
                     1;
        }
    } else {
        // Going back, or without a cursor, searches the whole history: the record before the first
        // later one, thus the last among equal times.
        at = int32_t(std::upper_bound(records, records + size, time,
                                      [](double t, const Record& r) { return t < r.time; }) -
                     records) -
             1;
    }
    history->cursor = at;
    return records + at;
}

float QNV_DataHandler::estimateAt(double time, float current, float Record::*field) {
    if (!history || history->size == 0)
        return current;
    // Before the first record nothing was known yet. A NaN time passes this test, as comparisons
    // with NaN are false.
    if (history->records()[0].time > time)
        return QNV_Data::kMissing;
    const Record* found = recordAt(time);
    return found ? found->*field : current;
}

float QNV_DataHandler::heightAt(double time) { return estimateAt(time, currentHeight, &Record::height); }

float QNV_DataHandler::valueAt(double time) { return estimateAt(time, currentValue, &Record::value); }
