// Values stamped with a time, kept in time order: what held at a time is
// the entry with the latest time at or before it. A time already held
// keeps its first value. It guards nothing itself: a sequence shared
// between threads is locked by its owner.
#pragma once

#include <cstddef>
#include <iterator>
#include <map>
#include <utility>

#include "kelp/Time.h"

namespace kelp {

template <typename T>
class TimeSequence {
public:
    using Map = std::map<Time, T>;
    using const_iterator = typename Map::const_iterator;

    // Stores the value at the time unless the time is held; true when it
    // was stored.
    bool Insert(const Time& time, T value) {
        return timeMap.emplace(time, std::move(value)).second;
    }

    // The entry with the greatest time not after `time`; End() when the
    // sequence is empty or every entry is later.
    const_iterator Lookup(const Time& time) const {
        auto after = timeMap.upper_bound(time);
        if (after == timeMap.begin())
            return timeMap.end();
        return std::prev(after);
    }

    const_iterator Begin() const { return timeMap.begin(); }
    const_iterator End() const { return timeMap.end(); }
    std::size_t Size() const { return timeMap.size(); }
    bool Empty() const { return timeMap.empty(); }
    // Removes the earliest entry; nothing when empty.
    void EraseFirst() {
        if (!timeMap.empty())
            timeMap.erase(timeMap.begin());
    }
    void Clear() { timeMap.clear(); }

protected:
    Map timeMap;
};

}  // namespace kelp
