// The wrapper support of data organised as items, each a sequence of
// keyframes (the point and line data sets derive from it). An attached
// wrapper names an item and a position along its keyframes:
//   dimension 0  the keyframe position: an Integer keyframe, a Float
//                between keyframes, or the String "end" (the last one);
//   dimension 1  "cubic_spline" for splines, anything else linear;
//   dimension 2  the item number (Integer).
// The support places the wrapper by interpolating the keyframe points,
// stores a wrapper's position back into its keyframe, interpolates named
// per-keyframe attributes, inserts and deletes keyframes and items while
// keeping the wrappers' indices in step, and moves a wrapper to where the
// acquired attribute (time, say) reaches a value. A wrapper that runs off
// its keyframes raises the user event "interpolationBounds".
//
// The keyframe data are the subclass's: per item a count, the points
// (x, y, z relative to the support's own posable state) and one float per
// keyframe for each attribute. The splines borrow those arrays and are
// re-pointed whenever keyframes are inserted or deleted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PosableWrapperList.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "utilities/Spline1D.h"
#include "utilities/Spline1DInverse.h"
#include "utilities/Spline3D.h"


class InterpolationSupport : public PosableWrapperSupport {
public:
    // Kinds of insertKeyframeData and deleteKeyframeData.
    enum EntryKind { KEYFRAME = 0, ITEM = 1 };

    InterpolationSupport();
    // Detaches every wrapper, then drops the lists and splines.
    ~InterpolationSupport() override;

    bool hasEntry(PosableStateWrapper* wrapper) override;
    int getAttributeValue(PosableStateWrapper* wrapper, SmartValue& out, int attribute) override;
    bool insertEntry(PosableStateWrapper* wrapper, bool before, int dimension) override;
    bool deleteEntry(PosableStateWrapper* wrapper, int dimension) override;
    int setAttributeValue(PosableStateWrapper* wrapper, SmartValue& value, int attribute) override;
    void storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    void refreshWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    bool acquireAttribute(int attribute) override;
    void releaseAttribute(int attribute) override;
    bool seekAttributeValue(PosableStateWrapper* wrapper, float value) override;
    PosableWrapperList* findWrapperList(PosableStateWrapper* wrapper, bool noCreate,
                                        bool ignoreRange) override;
    void handWrappersTo(PosableWrapperSupport* successor) override;

    // Keeps the first min(old, n) items' lists and caches; the wrappers of
    // the items dropped are detached. A negative n changes nothing.
    virtual void setItemCount(int n);
    virtual void prepareAttributeSplines();
    // The subclass's data. Attribute -1 stands for the acquired attribute.
    virtual double* getKeyframePoints(int item) = 0;
    virtual float* getAttributeValues(int item, int attribute) = 0;
    virtual int getKeyframeCount(int item) = 0;
    // Copies the coordinates the mask names into keyframe k; the mask
    // keeps its position and current-class bits. False for k outside.
    virtual bool setKeyframePoint(int k, const double point[3], std::uint32_t& mask, int item);
    // kind KEYFRAME: keyframe k of the item (inserted before the keyframe
    // now at k, or appended at k = count); kind ITEM: the item numbered
    // item (a new one there, or the one deleted), with k -1. False refuses.
    virtual bool insertKeyframeData(int kind, int k, int item) = 0;
    virtual bool deleteKeyframeData(int kind, int k, int item) = 0;

    int getItemCount() const { return itemCount; }
    int getAcquisitionCount() const { return acquisitionCount; }

    // Which keyframes a wrapper denotes, as every operation reads them.
    struct Position {
        int item = 0;       // dimension 2, 0 without it
        int keyframe = 0;   // count - 1 for "end", else dimension 0 as an Integer
        double t = 0;       // count - 1 for "end", else dimension 0 as a Float
        bool cubic = false; // dimension 1 is "cubic_spline"
        bool end = false;
    };
    // The wrapper's position; count is the item's keyframe count (0 for an
    // item outside the data). False for a null wrapper or such an item.
    bool locate(PosableStateWrapper* wrapper, Position& where, int& count);

protected:
    // Subclasses whose destructor frees the keyframe arrays call this
    // first, so that no wrapper reads them afterwards.
    void detachAllWrappers();

private:
    // A spline over arrays of the subclass, with the array and count it
    // was last pointed at, so that a moved or resized array is followed.
    template <class Spline, class Real>
    struct Borrowing {
        std::unique_ptr<Spline> spline;
        const Real* from = nullptr;
        int count = -1;
        // The spline over the data, built or re-pointed as needed.
        Spline* over(const Real* data, int n);
        // Re-points an existing spline.
        void repoint(const Real* data, int n);
    };
    // The lazily built caches of one item.
    struct ItemCache {
        std::unique_ptr<PosableWrapperList> wrappers;
        Borrowing<Spline3D, double> positions;
        Borrowing<Spline1DInverse, float> inverse;
        std::vector<Borrowing<Spline1D, float>> attributes;  // per attribute, once prepared
    };

    // Raises "interpolationBounds" for the wrapper. Scripts run: callers
    // touch nothing afterwards.
    static void raiseBounds(PosableStateWrapper* wrapper, int modifier);
    // The owner's position for the mask, or the origin.
    void ownerPosition(std::uint32_t mask, double base[3]);
    // Points the item's splines at its arrays with its current count.
    void repointCaches(int item);
    // The wrappers of the item's list, watched, for walks that run scripts.
    std::vector<Watch<PosableStateWrapper>> wrappersOf(int item);
    // Detaches the item's wrappers (no scripts run).
    void detachItem(int item);
    // The attribute's spline of the item, over its values (built when
    // create is set); null when there is none.
    Spline1D* attributeSpline(int item, int attribute, int count, bool create);
    // Whether this support died while scripts ran.
    bool diedDuring(const Watch<Mortal>& self, bool mortal) const { return mortal && !self; }

    std::vector<ItemCache> items;
    bool attributeSplinesPrepared = false;
    int itemCount = 0;
    int acquisitionCount = 0;
};
