// Gridding rules: how the soundings that reach one grid cell combine into
// the cell's height and value. A rule is a pair of classes: a sample (a
// QNV_Data) carries one sounding to a cell and makes the cell's handler the
// first time; the handler (a QNV_DataHandler) keeps the cell's running
// estimate and, for timed soundings, the estimate after each of them, so
// that a survey can be replayed against the scene time. NaN marks a missing
// height or value throughout.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QNV_DataHandler;

class QNV_Data {
public:
    QNV_Data() = default;
    virtual ~QNV_Data() = default;
    // A new handler for a cell centred at (cx, cy), owned by the caller;
    // null for a sample of no rule.
    virtual QNV_DataHandler* createHandler(double cx, double cy) const { return nullptr; }

    float x = 0.0f, y = 0.0f;
    // Height, positive up.
    float z = 0.0f;
    float value = kMissing;

    static const float kMissing;
};

class QNV_DataHandler {
public:
    QNV_DataHandler();
    virtual ~QNV_DataHandler();
    QNV_DataHandler(const QNV_DataHandler&) = delete;
    QNV_DataHandler& operator=(const QNV_DataHandler&) = delete;
    // Millions of cells each hold a handler of a few dozen bytes: they are
    // cut from huge-page chunks, without the heap's per-block overhead,
    // and a freed one waits for the next of its size (the chunks stay
    // with the program).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* memory, std::size_t bytes) noexcept;

    // The estimate valid at a time: the current one while there is no
    // history, NaN before the first record, else the record at or before
    // the time (for a NaN time, the record the history's cursor is on).
    virtual float heightAt(double time);
    float height() const { return currentHeight; }
    virtual float valueAt(double time);
    float value() const { return currentValue; }
    // Accumulates the sample; with a time, records the estimate then
    // (unless there is none yet).
    virtual void update(const QNV_Data& sample, double time);
    virtual void accumulate(const QNV_Data& sample) = 0;
    // Draws the estimate; only the weighted rule has a marker.
    virtual void drawMarker() {}

    // Number of records in the history.
    std::size_t historySize() const { return history ? history->size : 0; }
    // The time of the i-th record in time order (i below historySize()).
    double recordTime(std::size_t i) const { return history->records()[i].time; }

protected:
    float currentHeight;
    float currentValue;

private:
    // A record is 16 bytes, kept in time order in one block with the
    // lookup cursor: millions of cells keep a history, most of a few
    // records.
    struct Record {
        double time;
        float height, value;
    };
    // A header and its records in one allocation.
    struct alignas(alignof(Record)) History {
        uint32_t size, capacity;
        // The record the last lookup found; -1 when none.
        int32_t cursor;
        uint32_t unused;
        Record* records() { return reinterpret_cast<Record*>(this + 1); }
        const Record* records() const { return reinterpret_cast<const Record*>(this + 1); }
    };
    struct FreeHistory {
        void operator()(History* h) const;
    };
    // The record in force at the time (a time not before the first).
    const Record* recordAt(double time);
    // The field of the record in force, by the rules of heightAt.
    float estimateAt(double time, float current, float Record::*field);
    void record(double time);

    // Made at the first timed record: untimed gridding pays nothing for it.
    std::unique_ptr<History, FreeHistory> history;
};
