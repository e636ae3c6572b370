// A small keyframe holder for the wrapper tests: items of keyframe points
// and two per-keyframe attributes ("time" and "depth"), placed by a
// translate state of its own (the owner position every keyframe is
// relative to), whose user attributes are "label" and "time".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/pose/InterpolationSupport.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/pose/TranslatableState.h"

// Keeps keyframes in plain vectors and serves them through two roles at once: the hooks of
// InterpolationSupport read and edit the items, while PosableStateUser ties the holder to its own
// translate state. A test fills items with setItem, after which the insert and delete hooks change
// them in place. Setting refuse makes both hooks return false before they touch any data. The
// getters return pointers straight into the vectors, so an insertion, deletion or setItem call can
// leave an earlier pointer dangling.
class KeyframeHolder : public PosableStateUser, public InterpolationSupport {
public:
    struct Item {
        std::vector<double> points;              // x, y, z per keyframe
        std::vector<std::vector<float>> values;  // per attribute, one per keyframe
    };

    explicit KeyframeHolder(const std::string& name = "") {
        setPosableState(new TranslatableState(this, name));
        static const char* const names[] = {"time", "depth"};
        // Both bases have a setAttributeNames, so the calls must be qualified. The arrays are
        // static, so the name pointers stay valid after the constructor returns.
        InterpolationSupport::setAttributeNames(2, names);
        static const char* const own[] = {"label", "time"};
        PosableStateUser::setAttributeNames(2, own);
        items.resize(1);
    }
    // Detaching here, in the derived destructor, happens while items still exists and the
    // overrides below still apply.
    ~KeyframeHolder() override { detachAllWrappers(); }

    // Keyframes of an item: x coordinates (y and z 0) and times.
    void setItem(int item, const std::vector<double>& xs, const std::vector<float>& times = {}) {
        if (item >= static_cast<int>(items.size())) {
            // Growing to index 3 from one item gives four, and the skipped ones stay without
            // keyframes. The index must not be negative.
            items.resize(static_cast<size_t>(item) + 1);
            setItemCount(item + 1);
        }
        Item& entry = items[static_cast<size_t>(item)];
        entry.points.clear();
        for (double x : xs)
            entry.points.insert(entry.points.end(), {x, 0.0, 0.0});
        // Both attributes get one zero per keyframe; times then replaces the first whole, so it
        // needs the same length as xs.
        entry.values.assign(2, std::vector<float>(xs.size(), 0.0f));
        if (!times.empty())
            entry.values[0] = times;
    }
    void placeOwner(double x, double y, double z) {
        getPosableState()->setPositionXYZ(x, y, z, 0x803f00);
    }
    double keyframeX(int item, int k) const {
        return items[static_cast<size_t>(item)].points[3 * static_cast<size_t>(k)];
    }

    double* getKeyframePoints(int item) override {
        return valid(item) && !items[item].points.empty() ? items[item].points.data() : nullptr;
    }
    float* getAttributeValues(int item, int attribute) override {
        // The index -1 stands for the acquired attribute, which still passes the range checks
        // below.
        if (attribute == -1)
            attribute = getAcquiredAttribute();
        if (!valid(item) || attribute < 0 ||
            attribute >= static_cast<int>(items[item].values.size()) ||
            items[item].values[attribute].empty())
            return nullptr;
        return items[item].values[attribute].data();
    }
    int getKeyframeCount(int item) override {
        return valid(item) ? static_cast<int>(items[item].points.size() / 3) : 0;
    }
    bool insertKeyframeData(int kind, int k, int item) override {
        // Counted before the refusal check, so refused attempts are included.
        ++inserts;
        if (refuse)
            return false;
        if (kind == ITEM) {
            // For an item, only the position counts and k is ignored. The two empty value vectors
            // give later keyframe insertions something to extend.
            items.insert(items.begin() + item, Item{{}, {{}, {}}});
            return true;
        }
        Item& entry = items[item];
        // The new keyframe copies its neighbour (or is the origin).
        const size_t at = 3 * static_cast<size_t>(k);
        std::vector<double> copy = {0, 0, 0};
        if (!entry.points.empty()) {
            // With two keyframes (six numbers), k = 2 gives at = 6, past the end, so the last
            // keyframe at 3 is copied; k = 1 copies the one being pushed back. The separate copy
            // is needed because a vector cannot insert a range of itself.
            const size_t from = at < entry.points.size() ? at : entry.points.size() - 3;
            copy.assign(entry.points.begin() + from, entry.points.begin() + from + 3);
        }
        entry.points.insert(entry.points.begin() + at, copy.begin(), copy.end());
        for (std::vector<float>& values : entry.values)
            values.insert(values.begin() + k, values.empty() ? 0.0f : values[k < static_cast<int>(values.size()) ? k : values.size() - 1]);
        return true;
    }
    bool deleteKeyframeData(int kind, int k, int item) override {
        if (refuse)
            return false;
        if (kind == ITEM) {
            items.erase(items.begin() + item);
            return true;
        }
        Item& entry = items[item];
        entry.points.erase(entry.points.begin() + 3 * k, entry.points.begin() + 3 * k + 3);
        for (std::vector<float>& values : entry.values)
            values.erase(values.begin() + k);
        return true;
    }

    void posableChanged(PosableStateBase*, std::uint32_t) override {}
    const char* className() const override { return "KeyframeHolder"; }

    std::vector<Item> items;
    bool refuse = false;
    int inserts = 0;

private:
    bool valid(int item) const { return item >= 0 && item < static_cast<int>(items.size()); }
};
