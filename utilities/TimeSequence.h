// A time-ordered sequence of entries, each a time and an item the sequence
// does not own, with a cursor that lookups move. It answers which item held
// at a time and which two bracket it; it knows nothing about its items.
// The time lines (histories, navigation paths, lines with timed points)
// are built on it.
//
// Entries are kept in an array in time order, so a lookup is a binary
// search (a step from the cursor while playback moves forward a frame at a
// time), and the i-th entry is reached at once. Entries themselves keep
// their address for their whole life, so callers may hold them.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

class TimeSequence {
public:
    class Entry {
    public:
        double getTime() const { return time; }
        void* getItem() const { return item; }

    private:
        friend class TimeSequence;
        double time = 0.0;
        void* item = nullptr;
        // Position in the order plus the sequence's base rank.
        std::size_t rank = 0;
    };

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    TimeSequence();
    // Deletes every entry; the items are the owner's.
    virtual ~TimeSequence();
    TimeSequence(const TimeSequence&) = delete;
    TimeSequence& operator=(const TimeSequence&) = delete;

    // Places a new entry in time order: at or after the last entry's time
    // it goes last, otherwise before the first entry of equal or later
    // time. Null, with nothing added, for a time that is not finite: no
    // lookup may meet an entry out of order.
    Entry* insert(double time, void* item);
    // Unlinks and deletes the entry; a cursor on it moves to the entry after
    // it. Null and entries of another sequence are ignored.
    void remove(Entry* entry);
    // Removes every entry that holds the item.
    void removeItem(const void* item);
    // Gives the entries from index `from` on the times given, in order:
    // refused (false, nothing changed) when a time is not finite or the
    // sequence would leave time order. For owners whose items' times
    // follow from each other (a route's arrival times).
    bool retime(std::size_t from, const double* times, std::size_t count);

    // The cursor goes to the last entry at or before the time (the first
    // entry when all are later; the first for NaN); its item, or null when
    // empty.
    void* seek(double time);
    // The cursor moves one entry on (to the first when unset); its item, or
    // null (cursor unset) past the end.
    void* next();
    // One entry back (to the last when unset); null (unset) before the first.
    void* previous();

    // NaN when there is no such entry.
    double getStartTime() const;
    double getEndTime() const;
    double getCurrentTime() const;
    double getNextTime() const;
    // Whether the time lies outside the interval of the cursor's entry:
    // false without a cursor and after the last entry; true before the
    // cursor's time or at or after the next entry's.
    bool isOutsideCurrent(double time) const;

    // The last entry at or before the time, which the cursor takes, and the
    // entry after it in `following`. Before the first entry: null, the
    // cursor unset and the first entry in `following`. Empty: null.
    Entry* locate(double time, Entry*& following);
    // The item in force at the time: the item of `locate`, the first item
    // for a time before the first entry, the cursor's item for NaN.
    void* getAt(double time);
    // The earlier item of the interval holding the time, with the later
    // item and the fraction between them; at an entry's own time the
    // fraction is 1 and both items are that entry's. Null outside the
    // first-to-last interval.
    void* bracket(double time, double& fraction, void*& nextItem);

    // "<hN>TimeSequence</hN>" with the start and end times, or "(empty)".
    void htmlInfo(std::ostream& out, short level) const;

    std::size_t size() const { return slots.size() - first; }
    bool empty() const { return size() == 0; }
    // The entry at an index of the order (0 the earliest), null outside.
    Entry* entryAt(std::size_t index) const;
    Entry* getHead() const { return entryAt(0); }
    Entry* getTail() const { return empty() ? nullptr : slots.back().entry; }
    // The neighbours of an entry of this sequence, null at the ends.
    Entry* after(const Entry* entry) const;
    Entry* before(const Entry* entry) const;
    // The index of an entry of this sequence, npos for any other.
    std::size_t indexOf(const Entry* entry) const;
    bool contains(const Entry* entry) const { return indexOf(entry) != npos; }

    Entry* getCursor() const { return cursor; }
    // An entry of this sequence, or null to unset it.
    void setCursor(Entry* entry) { cursor = contains(entry) ? entry : nullptr; }

protected:
    // Told before an entry leaves the sequence, so that what a subclass
    // remembers of it goes too.
    virtual void aboutToRemove(Entry* entry) {}

private:
    // The order keeps what lookups read beside the entry: a lookup reads
    // no entry.
    struct Slot {
        double time;
        void* item;
        Entry* entry;
    };

    // The first index whose time is after the time (size() when none).
    std::size_t upperBound(double time) const;
    // The index after the last entry at or before the time, from the
    // cursor's neighbourhood when it holds the time; 0 before the first.
    std::size_t after(double time) const;
    const Slot& slotAt(std::size_t index) const { return slots[first + index]; }
    Entry* newEntry();
    void freeEntry(Entry* entry);

    // The order, from `first` on: entries removed at the front are only
    // counted off until half the array is unused.
    std::vector<Slot> slots;
    std::size_t first = 0;
    // The rank of index 0; lowered by entries put in front.
    std::size_t baseRank;
    Entry* cursor = nullptr;

    // Entries come from blocks of the sequence's own and go back to a free
    // list: a history that drops its oldest sample at each new one reuses
    // the same memory.
    std::vector<std::unique_ptr<Entry[]>> blocks;
    std::size_t blockSize = 0;
    std::size_t blockUsed = 0;
    std::vector<Entry*> freeEntries;
};
