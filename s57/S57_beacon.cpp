/*
 * Reads a beacon's shape and purposes, and links it to its lights, topmarks and other supplements
 * in a second pass, once the long-name map holds the targets. Beacon and supplement refer to each
 * other, the beacon through watches and the supplement through setParent, so both ends need care:
 * the destructor clears the parent of its supplements, and forgetSupplement removes an entry here.
 * The page is built from the shape lines, the base class's lines and then the live supplements'
 * own.
 */
#include "s57/S57_beacon.h"

#include <algorithm>
#include <iostream>

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57_supplemental.h"
#include "utilities/DottedAddress.h"
#include "s57/S57Types.h"

namespace {
// The comma expression makes provide run while static objects are initialised; the true merely
// gives the constant a value.
const bool beaconProvided = (S57Types::beacon.provide(&S57_beacon::create), true);
}

const char* const s57BeaconShapeNames[8] = {"Unknown",
                                            "Stake, pole, perch, or post",
                                            "Withy (tree without roots)",
                                            "Beacon tower",
                                            "Lattice beacon",
                                            "Pile beacon",
                                            "Cairn (mound of stones)",
                                            "Buoyant beacon"};

S57_beacon::S57_beacon() { pointSize = 4.0; }

S57_beacon::~S57_beacon() {
    declareDead();
    // Watches of this beacon answer null from here on: a supplement whose
    // parent now reads null had this beacon as its parent.
    for (const Watch<S57_supplemental>& supplement : supplements)
        if (S57_supplemental* alive = supplement.get(); alive && alive->getParentBeacon() == nullptr)
            alive->setParent(nullptr);
}

Object* S57_beacon::create() { return new S57_beacon(); }

ObjectTypeInfo* S57_beacon::getTypeInfo() { return S57Types::beacon.getTypeInfo(); }

std::vector<S57_supplemental*> S57_beacon::getSupplements() const {
    std::vector<S57_supplemental*> live;
    for (const Watch<S57_supplemental>& supplement : supplements)
        if (S57_supplemental* alive = supplement.get())
            live.push_back(alive);
    return live;
}

// Also drops entries whose supplement is already gone, so the list does not collect dead watches.
void S57_beacon::forgetSupplement(const S57_supplemental* supplement) {
    supplements.erase(std::remove_if(supplements.begin(), supplements.end(),
                                     [supplement](const Watch<S57_supplemental>& entry) {
                                         return entry.watches(supplement) || !entry;
                                     }),
                      supplements.end());
}

void S57_beacon::readAttributes(OGRFeature& feature, const S57ObjectClass& row, int index) {
    S57_object::readAttributes(feature, row, index);
    shape = fieldInt(feature, "BCNSHP");
    const std::string purposes = fieldText(feature, "CATSPM");
    // An empty CATSPM leaves the categories as they were.
    if (!purposes.empty())
        s57ParseIntList(purposes, categories);
}

void S57_beacon::resolveReferences(const S57LnamMap& lnams, const std::string& cellDirectory) {
    S57_object::resolveReferences(lnams, cellDirectory);
    for (std::uint64_t reference : lnamRefs) {
        const auto found = lnams.find(reference);
        S57_object* target = found == lnams.end() ? nullptr : found->second.get();
        // Null covers both a long name that is not in the map and a feature destroyed since; the
        // remaining references are still tried.
        if (!target) {
            std::cerr << "[Missing object " << reference << "]\n";
            continue;
        }
        auto* supplement = dynamic_cast<S57_supplemental*>(target);
        if (!supplement) {
            DottedAddress* node = target->getAddress();
            std::cerr << "Unsure how to associate with child "
                      << (node ? node->getFullName() : target->getName()) << "\n";
            continue;
        }
        // A second reload pass or a repeated reference lists it once.
        const bool listed = std::any_of(supplements.begin(), supplements.end(),
                                        [supplement](const Watch<S57_supplemental>& entry) {
                                            return entry.get() == supplement;
                                        });
        if (!listed)
            supplements.emplace_back(supplement);
        // Runs for an already listed supplement too, so the parent is set again on a repeated
        // pass.
        supplement->setParent(this);
    }
}

void S57_beacon::shapeInfo(std::vector<std::string>& lines) {
    std::string purpose;
    if (purposeText(purpose))
        lines.push_back(purpose);
    // The field's value serves as an index, so 0 and anything beyond the table's last entry, 7,
    // add no shape line.
    if (shape >= 1 && shape <= 7)
        lines.push_back("Shape:\t" + std::string(s57BeaconShapeNames[shape]) + "\n");
}

void S57_beacon::featureInfo(std::vector<std::string>& lines) {
    shapeInfo(lines);
    S57_object::featureInfo(lines);
    // Goes backwards: with references to a light and then a topmark, the page shows the topmark
    // first.
    for (auto it = supplements.rbegin(); it != supplements.rend(); ++it)
        if (S57_supplemental* alive = it->get())
            alive->featureInfo(lines);
}
