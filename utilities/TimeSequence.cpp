/*
 * Keeps items sorted by time in a vector of slots, each pointing to an entry whose address stays
 * fixed while it is in the sequence. An entry's index is its rank minus baseRank, so removing the
 * head only advances first and baseRank instead of renumbering the rest. Lookups search the times
 * and share one cursor: they move it to what they find and try its neighbourhood first next time.
 * A lookup therefore changes what next, previous and isOutsideCurrent answer.
 */
#include "utilities/TimeSequence.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
// Entries put in front lower the base rank: it starts mid-range.
constexpr std::size_t middleRank = std::numeric_limits<std::size_t>::max() / 2;
constexpr std::size_t firstBlock = 64;
constexpr std::size_t largestBlock = 4096;

}  // namespace

TimeSequence::TimeSequence() : baseRank(middleRank) {}

TimeSequence::~TimeSequence() = default;

// --- entries ---

TimeSequence::Entry* TimeSequence::newEntry() {
    // Freed entries are handed out again, so a pointer kept past remove() may later name a
    // different sample.
    if (!freeEntries.empty()) {
        Entry* entry = freeEntries.back();
        freeEntries.pop_back();
        return entry;
    }
    if (blocks.empty() || blockUsed == blockSize) {
        // Blocks double up to a bound: small sequences stay small.
        blockSize = blocks.empty() ? firstBlock : std::min(largestBlock, blockSize * 2);
        blocks.emplace_back(new Entry[blockSize]);
        blockUsed = 0;
    }
    return &blocks.back()[blockUsed++];
}

void TimeSequence::freeEntry(Entry* entry) {
    entry->item = nullptr;
    freeEntries.push_back(entry);
}

TimeSequence::Entry* TimeSequence::entryAt(std::size_t index) const {
    return index < size() ? slotAt(index).entry : nullptr;
}

std::size_t TimeSequence::indexOf(const Entry* entry) const {
    if (!entry)
        return npos;
    // A rank below baseRank wraps to a huge index and fails the size test; comparing the slot's
    // entry rejects a freed entry whose old rank now belongs to another.
    const std::size_t index = entry->rank - baseRank;
    return index < size() && slotAt(index).entry == entry ? index : npos;
}

TimeSequence::Entry* TimeSequence::after(const Entry* entry) const {
    const std::size_t index = indexOf(entry);
    return index == npos ? nullptr : entryAt(index + 1);
}

TimeSequence::Entry* TimeSequence::before(const Entry* entry) const {
    const std::size_t index = indexOf(entry);
    return index == npos || index == 0 ? nullptr : entryAt(index - 1);
}

// Counts the entries at or before time, which is also the index of the first later one: times 1,
// 2, 2, 5 give 3 for time 2.
std::size_t TimeSequence::upperBound(double time) const {
    const auto begin = slots.begin() + static_cast<std::ptrdiff_t>(first);
    const auto at = std::upper_bound(begin, slots.end(), time,
                                     [](double t, const Slot& slot) { return t < slot.time; });
    return static_cast<std::size_t>(at - begin);
}

TimeSequence::Entry* TimeSequence::insert(double time, void* item) {
    if (!std::isfinite(time))
        return nullptr;
    Entry* entry = newEntry();
    entry->time = time;
    entry->item = item;
    const std::size_t count = size();
    if (count == 0 || time >= slots.back().time) {
        // Samples mostly arrive in order.
        entry->rank = baseRank + count;
        slots.push_back({time, item, entry});
        return entry;
    }
    // Before the first entry of equal or later time.
    const auto begin = slots.begin() + static_cast<std::ptrdiff_t>(first);
    // Among equal times the new entry goes first here, but last at the end of the sequence: into
    // 1, 2, 2, 5 a new 2 goes to index 1 and a new 5 to index 4.
    const std::size_t index = static_cast<std::size_t>(
        std::lower_bound(begin, slots.end(), time,
                         [](const Slot& slot, double t) { return slot.time < t; }) -
        begin);
    // A slot emptied at the front is used again; lowering baseRank along with first leaves the
    // other ranks valid.
    if (index == 0 && first > 0) {
        --first;
        --baseRank;
        slots[first] = {time, item, entry};
        entry->rank = baseRank;
        return entry;
    }
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(first + index), {time, item, entry});
    entry->rank = baseRank + index;
    for (std::size_t i = first + index + 1; i < slots.size(); ++i)
        ++slots[i].entry->rank;
    return entry;
}

void TimeSequence::remove(Entry* entry) {
    const std::size_t index = indexOf(entry);
    if (index == npos)
        return;
    // The entry is still in place during this call, and the index found above is used after it, so
    // aboutToRemove must not shift positions.
    aboutToRemove(entry);
    if (cursor == entry)
        cursor = entryAt(index + 1);
    if (index == 0) {
        ++first;
        ++baseRank;
        if (first == slots.size()) {
            slots.clear();
            first = 0;
        } else if (first >= firstBlock && first * 2 >= slots.size()) {
            // With 100 slots this runs at the 64th removal from the front, with 200 at the 100th,
            // so it moves no more slots than were emptied.
            slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(first));
            first = 0;
        }
    } else {
        slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(first + index));
        for (std::size_t i = first + index; i < slots.size(); ++i)
            --slots[i].entry->rank;
    }
    freeEntry(entry);
}

bool TimeSequence::retime(std::size_t from, const double* times, std::size_t count) {
    if (from > size() || count > size() - from || (count > 0 && !times))
        return false;
    double previous = from > 0 ? slotAt(from - 1).time : -HUGE_VAL;
    // All times are checked before any is written, so a refused call changes nothing. In 1, 2, 3,
    // 4 from index 1, the pair 2.5, 4 is accepted and 2.5, 4.5 refused.
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(times[i]) || times[i] < previous)
            return false;
        previous = times[i];
    }
    if (from + count < size() && previous > slotAt(from + count).time)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        Slot& slot = slots[first + from + i];
        // Searches read the slot's copy and the cursor's times the entry's, so both must agree.
        slot.time = times[i];
        slot.entry->time = times[i];
    }
    return true;
}

void TimeSequence::removeItem(const void* item) {
    // Runs from the end so that a removal does not shift the entries still to be visited.
    for (std::size_t i = size(); i-- > 0;) {
        Entry* entry = entryAt(i);
        if (entry && entry->item == item)
            remove(entry);
    }
}

// --- the cursor ---

void* TimeSequence::seek(double time) {
    if (empty()) {
        cursor = nullptr;
        return nullptr;
    }
    if (std::isnan(time)) {
        cursor = getHead();
        return cursor->item;
    }
    // Unlike getAt, this leaves the cursor on the first entry for a time before them all.
    const std::size_t index = upperBound(time);
    cursor = entryAt(index == 0 ? 0 : index - 1);
    return cursor->item;
}

void* TimeSequence::next() {
    // Stepping past the last entry clears the cursor, so the call after that starts again at the
    // head.
    cursor = cursor ? after(cursor) : getHead();
    return cursor ? cursor->item : nullptr;
}

void* TimeSequence::previous() {
    cursor = cursor ? before(cursor) : getTail();
    return cursor ? cursor->item : nullptr;
}

double TimeSequence::getStartTime() const { return empty() ? notANumber : slotAt(0).time; }

double TimeSequence::getEndTime() const { return empty() ? notANumber : slots.back().time; }

double TimeSequence::getCurrentTime() const { return cursor ? cursor->time : notANumber; }

double TimeSequence::getNextTime() const {
    const Entry* following = cursor ? after(cursor) : nullptr;
    return following ? following->time : notANumber;
}

bool TimeSequence::isOutsideCurrent(double time) const {
    if (!cursor)
        return false;
    if (time < cursor->time)
        return true;
    // The interval includes its start but not its end; the last entry's interval has no end.
    const Entry* following = after(cursor);
    return following && time >= following->time;
}

// --- lookups ---

std::size_t TimeSequence::after(double time) const {
    // Playback moves on a frame at a time: the cursor's interval or the
    // next one usually holds the time.
    const std::size_t count = size();
    // From a cursor at index 3 this answers 4 or 5 without a search. Comparisons with NaN fail and
    // the search would answer size(), so locate, getAt and bracket deal with NaN first.
    const std::size_t at = indexOf(cursor);
    if (at != npos && slotAt(at).time <= time) {
        if (at + 1 == count || slotAt(at + 1).time > time)
            return at + 1;
        if (at + 2 == count || slotAt(at + 2).time > time)
            return at + 2;
    }
    return upperBound(time);
}

TimeSequence::Entry* TimeSequence::locate(double time, Entry*& following) {
    following = nullptr;
    if (empty())
        return nullptr;
    // NaN is unordered: before every entry.
    const std::size_t index = std::isnan(time) ? 0 : after(time);
    following = entryAt(index);
    cursor = index == 0 ? nullptr : slotAt(index - 1).entry;
    return cursor;
}

void* TimeSequence::getAt(double time) {
    if (std::isnan(time))
        return cursor ? cursor->item : nullptr;
    if (empty())
        return nullptr;
    const std::size_t index = after(time);
    cursor = index == 0 ? nullptr : slotAt(index - 1).entry;
    // Before the first entry the first answers.
    return slotAt(index == 0 ? 0 : index - 1).item;
}

void* TimeSequence::bracket(double time, double& fraction, void*& nextItem) {
    // Whenever the answer is null, fraction and nextItem keep what the caller had in them.
    if (empty() || std::isnan(time)) {
        if (std::isnan(time))
            cursor = nullptr;
        return nullptr;
    }
    const std::size_t index = after(time);
    if (index == 0) {
        cursor = nullptr;
        return nullptr;
    }
    const Slot& found = slotAt(index - 1);
    cursor = found.entry;
    // Tested before the check for the last entry, so that the end time itself still gets an
    // answer.
    if (found.time == time) {
        fraction = 1.0;
        nextItem = found.item;
        return found.item;
    }
    // Past the end the answer is null, yet the cursor stays on the last entry.
    if (index == size())
        return nullptr;
    const Slot& following = slotAt(index);
    // Times 2 and 4 give 0.5 for time 3. The divisor is positive, since found lies before time and
    // following after it.
    fraction = (time - found.time) / (following.time - found.time);
    nextItem = following.item;
    return found.item;
}

void TimeSequence::htmlInfo(std::ostream& out, short level) const {
    out << "<h" << level << ">TimeSequence</h" << level << ">";
    // Without entries both times would be NaN.
    if (empty())
        out << "(empty)<br>";
    else
        out << "start: " << getStartTime() << "<br>end: " << getEndTime() << "<br>";
}
