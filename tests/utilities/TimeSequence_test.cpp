// The time sequence under every time line: the insertion order, the cursor
// and the lookups at and between entries, the page section, and, against a
// plain sorted array, the order and answers after many inserts and
// removals in and out of order.

#include "utilities/TimeSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Items are small integers stored as pointers: the sequence never follows
// them.
void* sequenceItem(std::intptr_t n) { return reinterpret_cast<void*>(n); }
// Undoes sequenceItem; a null pointer comes back as 0 on the usual platforms, which the tables
// below use for no item.
std::intptr_t sequenceNumber(const void* item) { return reinterpret_cast<std::intptr_t>(item); }

std::vector<std::intptr_t> sequenceOrder(const TimeSequence& sequence) {
    std::vector<std::intptr_t> order;
    for (std::size_t i = 0; i < sequence.size(); ++i)
        order.push_back(sequenceNumber(sequence.entryAt(i)->getItem()));
    return order;
}

TEST(TimeSequence, InsertsBeforeEqualTimesInsideAndAfterThemAtTheEnd) {
    TimeSequence sequence;
    // Item n is the n-th insert.
    for (const auto& [time, n] : std::vector<std::pair<double, int>>{{5, 1}, {3, 2}, {3, 3}, {7, 4}})
        ASSERT_NE(sequence.insert(time, sequenceItem(n)), nullptr);
    // Step by step: 5 gives 1; the first 3 goes in front, giving 2, 1; the second 3 goes before
    // its equal, giving 3, 2, 1; and 7 is appended. The next 7 equals the end time, so it is
    // appended as well instead of going before item 4.
    EXPECT_EQ(sequenceOrder(sequence), (std::vector<std::intptr_t>{3, 2, 1, 4}));
    sequence.insert(7, sequenceItem(5));
    EXPECT_EQ(sequenceOrder(sequence), (std::vector<std::intptr_t>{3, 2, 1, 4, 5}));
    // Not finite: refused, nothing added.
    EXPECT_EQ(sequence.insert(NAN, sequenceItem(6)), nullptr);
    EXPECT_EQ(sequence.insert(INFINITY, sequenceItem(7)), nullptr);
    EXPECT_EQ(sequence.insert(-INFINITY, sequenceItem(8)), nullptr);
    EXPECT_EQ(sequence.size(), 5u);
    EXPECT_EQ(sequence.getStartTime(), 3);
    EXPECT_EQ(sequence.getEndTime(), 7);
}

TEST(TimeSequence, EmptyAnswersNothing) {
    TimeSequence sequence;
    double fraction = -1;
    void* next = sequenceItem(9);
    EXPECT_EQ(sequence.seek(1), nullptr);
    EXPECT_EQ(sequence.getAt(1), nullptr);
    EXPECT_EQ(sequence.bracket(1, fraction, next), nullptr);
    EXPECT_EQ(sequence.next(), nullptr);
    EXPECT_EQ(sequence.previous(), nullptr);
    // NaN is unequal to itself, so these answers need isnan and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(sequence.getStartTime()));
    EXPECT_TRUE(std::isnan(sequence.getEndTime()));
    EXPECT_TRUE(std::isnan(sequence.getCurrentTime()));
    EXPECT_TRUE(std::isnan(sequence.getNextTime()));
    EXPECT_FALSE(sequence.isOutsideCurrent(1));
    // A bracket that finds nothing must leave the caller's fraction as it was.
    EXPECT_EQ(fraction, -1);
}

TEST(TimeSequence, LookupsAtAndBetweenEntries) {
    TimeSequence sequence;
    sequence.insert(10, sequenceItem(10));
    sequence.insert(20, sequenceItem(20));
    // Before the first entry getAt still answers with the first item but sets no cursor; past the
    // last it answers with the last item and does set one. bracket answers only from 10 to 20.
    // Between entries the fraction is (15 - 10) / (20 - 10) = 0.5, while an exact hit returns the
    // same item on both sides with a fraction of 1.
    const struct {
        double time;
        std::intptr_t at;      // getAt
        bool cursorSet;        // after getAt
        std::intptr_t earlier; // bracket, 0 for none
        std::intptr_t later;
        double fraction;
    } cases[] = {
        {5, 10, false, 0, 0, 0},
        {9.99, 10, false, 0, 0, 0},
        {10, 10, true, 10, 10, 1.0},
        {15, 10, true, 10, 20, 0.5},
        {20, 20, true, 20, 20, 1.0},
        {20.0001, 20, true, 0, 0, 0},
        {25, 20, true, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Clears the cursor left by the previous row, so that cursorSet shows what this getAt did.
        sequence.setCursor(nullptr);
        EXPECT_EQ(sequenceNumber(sequence.getAt(c.time)), c.at);
        EXPECT_EQ(sequence.getCursor() != nullptr, c.cursorSet);
        double fraction = -1;
        void* later = nullptr;
        EXPECT_EQ(sequenceNumber(sequence.bracket(c.time, fraction, later)), c.earlier);
        if (c.earlier) {
            EXPECT_EQ(sequenceNumber(later), c.later);
            EXPECT_DOUBLE_EQ(fraction, c.fraction);
        } else {
            EXPECT_EQ(fraction, -1);
        }
    }
    // NaN: the cursor's item, unmoved.
    sequence.seek(15);
    EXPECT_EQ(sequenceNumber(sequence.getAt(NAN)), 10);
    EXPECT_EQ(sequence.getCurrentTime(), 10);
    EXPECT_EQ(sequence.getNextTime(), 20);
    // seek before the first entry rests on it.
    EXPECT_EQ(sequenceNumber(sequence.seek(1)), 10);
    EXPECT_EQ(sequenceNumber(sequence.seek(99)), 20);
    // The cursor stood on 20 after seek(99), so the answer 10 shows that seek with NaN goes to the
    // first entry, whereas getAt with NaN stays where the cursor is.
    EXPECT_EQ(sequenceNumber(sequence.seek(NAN)), 10);
}

TEST(TimeSequence, OutsideTheCurrentInterval) {
    TimeSequence sequence;
    sequence.insert(10, sequenceItem(10));
    sequence.insert(20, sequenceItem(20));
    EXPECT_FALSE(sequence.isOutsideCurrent(0));  // no cursor
    sequence.seek(10);
    // The current interval includes its start and excludes its end: 10 is inside, 20 already
    // belongs to the next entry.
    for (const auto& [time, outside] :
         std::vector<std::pair<double, bool>>{{9, true}, {10, false}, {19.9, false}, {20, true}})
        EXPECT_EQ(sequence.isOutsideCurrent(time), outside) << time;
    sequence.seek(20);
    // Nothing follows the last entry, so its interval has no upper end.
    EXPECT_FALSE(sequence.isOutsideCurrent(1000));
    EXPECT_TRUE(sequence.isOutsideCurrent(19));
}

TEST(TimeSequence, CursorWalksAndRemovalsMoveIt) {
    TimeSequence sequence;
    std::vector<TimeSequence::Entry*> entries;
    for (int i = 1; i <= 4; ++i)
        entries.push_back(sequence.insert(i, sequenceItem(i)));
    // Without a cursor, next begins at the first entry and previous at the last. Stepping off
    // either end clears the cursor, so a further step in the same direction wraps round, as
    // previous does here from null to 4.
    EXPECT_EQ(sequenceNumber(sequence.next()), 1);
    EXPECT_EQ(sequenceNumber(sequence.next()), 2);
    EXPECT_EQ(sequenceNumber(sequence.previous()), 1);
    EXPECT_EQ(sequence.previous(), nullptr);
    EXPECT_EQ(sequence.getCursor(), nullptr);
    EXPECT_EQ(sequenceNumber(sequence.previous()), 4);
    EXPECT_EQ(sequence.next(), nullptr);

    sequence.seek(2);
    sequence.remove(entries[1]);
    EXPECT_EQ(sequence.getCursor(), entries[2]);  // the one after it
    sequence.seek(4);
    sequence.remove(entries[3]);
    // The removed entry was the last, so there is no following one for the cursor to move to.
    EXPECT_EQ(sequence.getCursor(), nullptr);
    sequence.remove(nullptr);
    sequence.remove(entries[3]);  // gone already: ignored
    EXPECT_EQ(sequenceOrder(sequence), (std::vector<std::intptr_t>{1, 3}));

    TimeSequence other;
    TimeSequence::Entry* foreign = other.insert(1, sequenceItem(1));
    // An entry that belongs to another sequence must change neither of the two.
    sequence.remove(foreign);
    EXPECT_EQ(sequence.size(), 2u);
    EXPECT_EQ(other.size(), 1u);

    // Item 3 is now held twice, at times 3 and 5, and removeItem must drop both entries.
    sequence.insert(5, sequenceItem(3));
    sequence.removeItem(sequenceItem(3));
    EXPECT_EQ(sequenceOrder(sequence), (std::vector<std::intptr_t>{1}));
}

TEST(TimeSequence, PageSection) {
    TimeSequence sequence;
    std::ostringstream empty;
    sequence.htmlInfo(empty, 2);
    EXPECT_EQ(empty.str(), "<h2>TimeSequence</h2>(empty)<br>");
    sequence.insert(100, nullptr);
    sequence.insert(200.5, nullptr);
    std::ostringstream filled;
    sequence.htmlInfo(filled, 1);
    EXPECT_EQ(filled.str(), "<h1>TimeSequence</h1>start: 100<br>end: 200.5<br>");
}

// Many inserts (mostly in order, some earlier, some equal) and removals at
// the front and inside, checked against a sorted array after each step.
TEST(TimeSequence, AgreesWithASortedArrayThroughInsertsAndRemovals) {
    TimeSequence sequence;
    struct Kept {
        double time;
        std::intptr_t n;
    };
    std::vector<Kept> model;
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(34);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double clock = 0.0;
    // Starts at 1 because item 0 would be a null pointer, the same as no item.
    std::intptr_t next = 1;
    for (int step = 0; step < 4000; ++step) {
        const double roll = unit(random);
        // Of the rolls, 45% insert in order, 15% insert at or before the clock, 25% remove the
        // head and 15% remove an entry at random. An empty model forces an insert, since the
        // removals need an entry. The net gain is about 0.2 entries a step, or some 800 by the
        // end.
        if (roll < 0.6 || model.empty()) {
            double time = clock;
            if (roll < 0.45)
                clock += std::floor(unit(random) * 3.0);  // equal times now and then
            else
                time = clock - std::floor(unit(random) * 40.0);  // out of order
            const std::intptr_t n = next++;
            sequence.insert(time, sequenceItem(n));
            // Last at or after the end, else before the first equal or later.
            auto at = model.empty() || time >= model.back().time
                          ? model.end()
                          : std::lower_bound(model.begin(), model.end(), time,
                                             [](const Kept& k, double t) { return k.time < t; });
            model.insert(at, {time, n});
        } else if (roll < 0.85) {
            // Takes the head out of both; the model keeps its entries in order, so its front is
            // the same entry.
            sequence.remove(sequence.getHead());
            model.erase(model.begin());
        } else {
            const std::size_t i = static_cast<std::size_t>(unit(random) * model.size());
            sequence.remove(sequence.entryAt(i));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // The full comparison walks both sequences, so it runs only on steps 0, 97, 194 and so on.
        if (step % 97 != 0)
            continue;
        ASSERT_EQ(sequence.size(), model.size());
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(sequenceNumber(sequence.entryAt(i)->getItem()), model[i].n) << step << " " << i;
            // indexOf has to undo entryAt, also among entries with equal times.
            ASSERT_EQ(sequence.indexOf(sequence.entryAt(i)), i);
        }
        // Lookups from wherever the cursor stands, forwards and jumping.
        for (int probe = 0; probe < 20; ++probe) {
            // Probes reach 2 beyond either end, so the answers before the first entry and after
            // the last are covered too. The cursor is not reset between probes, which makes each
            // lookup start from where the last one left it.
            const double time = model.front().time - 2.0 +
                                unit(random) * (model.back().time - model.front().time + 4.0);
            // Finds the first entry later than the probe; the one before it is the answer, which
            // among equal times is the last in order. If there is none before it, the first item
            // is expected.
            auto after = std::upper_bound(model.begin(), model.end(), time,
                                          [](double t, const Kept& k) { return t < k.time; });
            const std::intptr_t expected =
                after == model.begin() ? model.front().n : std::prev(after)->n;
            ASSERT_EQ(sequenceNumber(sequence.getAt(time)), expected) << time;
        }
    }
}

}  // namespace
