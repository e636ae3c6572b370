#include "objects/QNV_Data.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "utilities/TimeSequence.h"

const float QNV_Data::kMissing = std::numeric_limits<float>::quiet_NaN();

QNV_DataHandler::QNV_DataHandler() : currentHeight(QNV_Data::kMissing), currentValue(QNV_Data::kMissing) {}

QNV_DataHandler::~QNV_DataHandler() = default;

void QNV_DataHandler::update(const QNV_Data& sample, double time) {
    accumulate(sample);
    if (std::isnan(time) || std::isnan(currentHeight))
        return;
    if (!history)
        history = std::make_unique<TimeSequence>();
    records.push_back({currentHeight, currentValue});
    const std::uintptr_t index = records.size();
    // An infinite time is refused by the sequence: the record goes too.
    if (!history->insert(time, reinterpret_cast<void*>(index)))
        records.pop_back();
}

const QNV_DataHandler::Record* QNV_DataHandler::recordAt(double time) {
    void* item = history->getAt(time);
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(item);
    if (index == 0 || index > records.size())
        return nullptr;
    return &records[index - 1];
}

float QNV_DataHandler::estimateAt(double time, float current, float Record::*field) {
    if (!history || history->empty())
        return current;
    if (history->getStartTime() > time)
        return QNV_Data::kMissing;
    const Record* record = recordAt(time);
    return record ? record->*field : current;
}

float QNV_DataHandler::heightAt(double time) { return estimateAt(time, currentHeight, &Record::height); }

float QNV_DataHandler::valueAt(double time) { return estimateAt(time, currentValue, &Record::value); }
