/*
 * Keeps a wire box centred, turned and scaled by the operands it follows. A change of an operand
 * reaches posableChanged, which writes the tracked mean position and angles to the own pose and
 * then hands the operand to updateExtent. That adjusts the ends and holders of each axis, calls
 * searchAxis when a holder may no longer mark its end, and derives position, radius and scale. The
 * bits in inputMask decide which steps run, while settling and busy stop changes the box causes
 * itself from starting them again.
 */
#include "relationships/AveragingOverview.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"

namespace {

const char* const overviewKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                        "ON",      "OFF",          "N_RECORDS",   "TRACKING",
                                        "AVERAGE", "MEAN",         "MIN_MAX",     ""};
// Positions in overviewKeywords, counted from 0, as parseKeyword receives them. A word put in
// before TRACKING shifts both.
enum { TRACKING = 7, AVERAGE = 8 };

// What the box follows of its operands, and what it writes on itself.
constexpr std::uint32_t TRACKABLE_INPUT = 0x10051515;
constexpr std::uint32_t TRACKABLE_OUTPUT = 0x10051500;
// Scale from the extent: with it the own translation is written too.
constexpr std::uint32_t EXTENT_SCALE = 0x10000015;
// Any one of these bits counts as a tracked scale; addTracking and removeTracking then fill in the
// whole EXTENT_SCALE.
constexpr std::uint32_t SCALE_BITS = 0x15;
constexpr std::uint32_t TRANSLATION = 0x1500;
// Pitch 0x10000, heading 0x40000 and roll 0x100000 together. Roll is in neither trackable mask, so
// addTracking cannot set it, though the letter R can.
constexpr std::uint32_t ANGLES = 0x150000;

// Letters and their bits, in the order they are written.
struct Letter {
    char letter;
    std::uint32_t bits;
};
const Letter letters[] = {{'T', 0x1500},   {'X', 0x100},     {'Y', 0x400}, {'Z', 0x1000},
                          {'S', 0x10000015}, {'H', 0x40000}, {'P', 0x10000}, {'R', 0x100000}};

ObjectTypeInfo* overviewType = nullptr;

Object* makeOverview() { return new AveragingOverview(); }

}  // namespace

void AveragingOverview::registerType() {
    if (!overviewType)
        overviewType = ObjectTypeRegistry::registerType("AveragingOverview", "avov", &makeOverview,
                                                        ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* AveragingOverview::getTypeInfo() { return overviewType; }

AveragingOverview::AveragingOverview() : CompositeObject(nullptr, PICK_CLICK) {
    setFileType("AVERAGING_OVERVIEW", 1, 0);
    setKeywords(overviewKeywords);
    outputMask = TRACKABLE_OUTPUT;
    inputMask = TRACKABLE_INPUT;
    visible = 0;
}

// Goes through the letters in table order, so the text depends on the mask alone: 0x1500 gives T,
// 0x500 gives XY and 0x10051515 gives TSHP.
std::string AveragingOverview::trackingLetters(std::uint32_t mask) {
    std::string text;
    for (const Letter& each : letters) {
        // T stands for the three axes together; X, Y, Z only without it.
        if ((each.letter == 'X' || each.letter == 'Y' || each.letter == 'Z') &&
            (mask & TRANSLATION) == TRANSLATION)
            continue;
        // One scale bit is enough for S, while the other letters need all their bits. S reads back
        // as the full 0x10000015.
        const bool held = each.letter == 'S' ? (mask & SCALE_BITS) != 0
                                             : (mask & each.bits) == each.bits;
        if (held)
            text += each.letter;
    }
    return text;
}

// Order and repeats do not matter, and null or empty text gives 0. XS gives 0x100 | 0x10000015 =
// 0x10000115.
std::uint32_t AveragingOverview::trackingMask(const char* text) {
    std::uint32_t mask = 0;
    for (const char* c = text ? text : ""; *c; ++c)
        for (const Letter& each : letters)
            if (*c == each.letter)
                mask |= each.bits;
    return mask;
}

// Filters the bits through what each mask may hold, then widens a scale bit to the whole extent
// scale. Adding 0x1 to two empty masks leaves 0x10000015 in inputMask and 0x10001500 in
// outputMask.
void AveragingOverview::addTracking(std::uint32_t bits) {
    inputMask |= bits & TRACKABLE_INPUT;
    outputMask |= bits & TRACKABLE_OUTPUT;
    if (inputMask & SCALE_BITS) {
        outputMask |= 0x10001500;
        inputMask |= EXTENT_SCALE;
    }
}

void AveragingOverview::removeTracking(std::uint32_t bits) {
    inputMask &= ~(bits & 0x10151515);
    outputMask &= ~(bits & 0x10151515);
    // Scale bits go together: clearing just 0x1 leaves 0x14, which brings the full set back along
    // with the translation output. All of 0x15 has to be passed to end scale tracking.
    if (inputMask & SCALE_BITS) {
        outputMask |= 0x10001500;
        inputMask |= EXTENT_SCALE;
    }
}

// ---------------------------------------------------------------------------
// Operands

int AveragingOverview::addPosable(PosableStateBase* posable) {
    const int count = CompositeObject::addPosable(posable);
    if (count > 0 && (inputMask & EXTENT_SCALE))
        updateExtent(posable, false);
    return count;
}

void AveragingOverview::removePosable(PosableStateBase* posable) {
    if (!posable || slotOf(posable) < 0) {
        CompositeObject::removePosable(posable);
        return;
    }
    // Taken off the list first, so that searchAxis finds the new ends among the operands that
    // stay. From here on the pointer is compared but not followed.
    CompositeObject::removePosable(posable);
    if (inputMask & EXTENT_SCALE)
        updateExtent(posable, true);
    // Nothing may keep a posable that has left (it may be on its way out
    // of existence).
    for (int axis = 0; axis < 3; ++axis) {
        // Needed even after updateExtent, which returns at once while busy or without an own pose.
        if (minHolder[axis] == posable)
            minHolder[axis] = nullptr;
        if (maxHolder[axis] == posable)
            maxHolder[axis] = nullptr;
    }
}

void AveragingOverview::operandReplaced(int slot, PosableStateBase* oldPosable) {
    PosableStateBase* replacement = operand(slot);
    if (!(inputMask & EXTENT_SCALE)) {
        for (int axis = 0; axis < 3; ++axis) {
            if (minHolder[axis] == oldPosable)
                minHolder[axis] = nullptr;
            if (maxHolder[axis] == oldPosable)
                maxHolder[axis] = nullptr;
        }
        return;
    }
    // An old operand that still sits in another slot remains a valid holder, so its ends are kept.
    if (slotOf(oldPosable) < 0)
        updateExtent(oldPosable, true);
    updateExtent(replacement, false);
}

void AveragingOverview::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (!(mask & CURRENT))
        return;
    PosableStateBase* own = getPosableState();
    if (isOwn(posable)) {
        Watch<AveragingOverview> self(this);
        Object::posableChanged(posable, mask);
        // The own place belongs to the box only while it is not derived
        // from the box (translation not tracked).
        if (self && !translationTracked() && (mask & PoseMask::POSITION) && scaleTracked())
            updateExtent(posable, false);
        return;
    }
    // Overviews that manage each other's poses settle in one cycle: a
    // change that comes back while this one applies its own is not taken
    // again (it would recurse without end).
    if (!own || slotOf(posable) < 0 || settling)
        return;
    settling = true;

    // Position and angle bits that both changed and are tracked; the scale is handled apart,
    // further down.
    const std::uint32_t relevant = mask & inputMask & 0x151500;
    const bool positions = relevant & TRANSLATION;
    const bool angles = relevant & ANGLES;
    Watch<AveragingOverview> self(this);
    own->beginChange();
    if (relevant) {
        // Summed afresh over the operands each time, so no running total can drift: x values of 1,
        // 2 and 6 give 9 / 3 = 3.
        float sum[3] = {0, 0, 0};
        float pitch = 0, heading = 0;
        // At least 1, since slotOf found the changed operand; the divisions below rely on it.
        const int count = operandCount();
        for (int i = 0; i < count; ++i) {
            PosableStateBase* each = operand(i);
            if (positions && meanMode)
                if (const double* xyz = each->getPosition(CURRENT_POSITION))
                    for (int axis = 0; axis < 3; ++axis)
                        sum[axis] += static_cast<float>(xyz[axis]);
            if (angles)
                if (const double* turned = each->getAngles(CURRENT_ANGLES)) {
                    pitch += static_cast<float>(turned[0]);
                    heading += static_cast<float>(turned[1]);
                }
        }
        // In min/max mode the sums are zero: the extent below places it.
        if (positions)
            own->setPositionXYZ(sum[0] / count, sum[1] / count, sum[2] / count, CURRENT_POSITION);
        if (angles) {
            // Both means are passed, but the bits name just the tracked angles that changed.
            const std::uint32_t which = ((relevant & 0x10000) ? PoseMask::PITCH : 0) |
                                        ((relevant & 0x40000) ? PoseMask::HEADING : 0);
            own->setPitchHeading(pitch / count, heading / count, CURRENT | which);
        }
        mask &= inputMask;
    }
    // Comes after the mean position is set, because in mean mode updateExtent measures the radius
    // from there.
    if ((mask & PoseMask::POSITION) && scaleTracked())
        updateExtent(posable, false);
    if (self)
        own->endChange();
    if (self)
        settling = false;
}

// ---------------------------------------------------------------------------
// The extent

void AveragingOverview::searchAxis(int axis, bool minimum) {
    PosableStateBase*& holder = minimum ? minHolder[axis] : maxHolder[axis];
    double& end = minimum ? boxMin[axis] : boxMax[axis];
    const int count = operandCount();
    // With no candidate left the end keeps its last value, and the null holder lets the next
    // operand take it over.
    if (count == 0 && translationTracked()) {
        holder = nullptr;
        return;
    }
    // Untracked translation: the box holds the own place too, first.
    PosableStateBase* winner = translationTracked() ? operand(0) : getPosableState();
    const double* first = winner ? winner->getPosition(CURRENT_POSITION) : nullptr;
    float best = first ? static_cast<float>(first[axis]) : 0.0f;
    for (int i = translationTracked() ? 1 : 0; i < count; ++i) {
        PosableStateBase* each = operand(i);
        const double* xyz = each->getPosition(CURRENT_POSITION);
        if (!xyz)
            continue;
        const float value = static_cast<float>(xyz[axis]);
        // The strict comparison keeps the earliest of equal candidates. For the minimum of 4, 2, 7
        // and 2 the best starts at 4, drops to 2 at the second operand and stays there.
        if (minimum ? value < best : value > best) {
            best = value;
            winner = each;
        }
    }
    holder = winner;
    end = best;
}

void AveragingOverview::updateExtent(PosableStateBase* posable, bool removed) {
    PosableStateBase* own = getPosableState();
    if (busy || !own)
        return;
    // Setting the own pose below can bring a change back through posableChanged; busy makes that
    // nested call return at once.
    busy = true;
    double at[3] = {0, 0, 0};
    if (!removed)
        if (const double* xyz = posable ? posable->getPosition(CURRENT_POSITION) : nullptr)
            for (int axis = 0; axis < 3; ++axis)
                at[axis] = xyz[axis];
    for (int axis = 0; axis < 3; ++axis) {
        if (!minHolder[axis]) {
            if (!removed) {
                minHolder[axis] = posable;
                boxMin[axis] = at[axis];
            }
        } else if (minHolder[axis] == posable) {
            // A holder that moved outward takes its end along; otherwise another operand may now
            // lie further out. With a minimum of 2 held here and another operand at 3, a move to 1
            // just sets 1, while a move to 5 searches and finds 3.
            if (removed || !(at[axis] < boxMin[axis]))
                searchAxis(axis, true);
            else
                boxMin[axis] = at[axis];
        } else if (!removed && at[axis] < boxMin[axis]) {
            minHolder[axis] = posable;
            boxMin[axis] = at[axis];
        }
        // Tested apart from the minimum, since one operand can hold both ends of an axis, as a
        // lone one does.
        if (!maxHolder[axis]) {
            if (!removed) {
                maxHolder[axis] = posable;
                boxMax[axis] = at[axis];
            }
        } else if (maxHolder[axis] == posable) {
            if (removed || !(at[axis] > boxMax[axis]))
                searchAxis(axis, false);
            else
                boxMax[axis] = at[axis];
        } else if (!removed && at[axis] > boxMax[axis]) {
            maxHolder[axis] = posable;
            boxMax[axis] = at[axis];
        }
    }
    Watch<AveragingOverview> self(this);
    radius = 0;
    if (!meanMode)
        own->setPositionXYZ((boxMin[0] + boxMax[0]) / 2, (boxMin[1] + boxMax[1]) / 2,
                            (boxMin[2] + boxMax[2]) / 2, CURRENT_POSITION);
    if (!self)
        return;
    // Read back from the own pose, because in mean mode the centre need not be the middle of the
    // ends.
    double centre[3] = {0, 0, 0};
    if (const double* xyz = own->getPosition(CURRENT_POSITION))
        for (int axis = 0; axis < 3; ++axis)
            centre[axis] = xyz[axis];
    for (int axis = 0; axis < 3; ++axis) {
        // Both distances count, as the centre can lie off the middle: ends 0 and 6 with centre 2
        // give 4 above and 2 below. If no axis reaches further, the radius is 4 and the scale 4 /
        // 0.25 = 16.
        const float above = static_cast<float>(boxMax[axis] - centre[axis]);
        const float below = static_cast<float>(centre[axis] - boxMin[axis]);
        if (above > radius)
            radius = above;
        if (below > radius)
            radius = below;
    }
    // A single operand, or several at one spot, would otherwise give a scale of zero; the smallest
    // scale is 1 / 0.25 = 4.
    if (radius < 1.0f)
        radius = 1.0f;
    // Only a real change is reported: most moves leave the box as it was.
    if (own->getScale(CURRENT_SCALE) != radius / 0.25)
        own->setScale(radius / 0.25, CURRENT_SCALE);
    if (self)
        busy = false;
}

// ---------------------------------------------------------------------------
// Files and scenes

int AveragingOverview::parseKeyword(int index, char** fields) {
    const int count = getNumFields();
    switch (index) {
    case TRACKING:
        // Replaces inputMask as a whole and leaves outputMask alone.
        inputMask = trackingMask(count > 1 ? fields[1] : nullptr);
        return 0;
    case AVERAGE:
        meanMode = count > 1 && std::strcmp(fields[1], "MEAN") == 0;
        return 0;
    default:
        return CompositeObject::parseKeyword(index, fields);
    }
}

void AveragingOverview::writeKindKeywords(FILE* out) {
    CompositeObject::writeKindKeywords(out);
    // An empty mask is written as the bare keyword, which parseKeyword reads back as 0.
    const std::string tracked = trackingLetters(inputMask);
    if (tracked.empty())
        std::fprintf(out, "%s\n", "TRACKING");
    else
        std::fprintf(out, "%s %s\n", "TRACKING", tracked.c_str());
    std::fprintf(out, "%s %s\n", "AVERAGE", meanMode ? "MEAN" : "MIN_MAX");
}

void AveragingOverview::writeSceneSettings(SceneElementParts& parts) {
    parts.attributes.emplace_back("tracking", trackingLetters(inputMask));
    parts.attributes.emplace_back("average", meanMode ? "MEAN" : "MIN_MAX");
}

bool AveragingOverview::readSceneSettings(kelp::Xml& xml) {
    // A setting whose attribute cannot be read stays as it was.
    std::string text;
    if (xml.getString(text, "tracking"))
        inputMask = trackingMask(text.c_str());
    if (xml.getString(text, "average"))
        meanMode = text == "MEAN";
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void AveragingOverview::Draw(float, Window3D*) {
    glColor3f(1.0f, 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glDisable(GL_LIGHTING);
    // Line mode turns the faces into a wire box. Fill mode and lighting are set again afterwards
    // for whatever is drawn next.
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawUnitBoxFaces();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
}
