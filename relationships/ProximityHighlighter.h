// Watches the distances between its operands, keeps the closest pair and
// boxes it: tracking, it sits on the pair's midpoint sized to hold both;
// not tracking, it grows its box around them from where it stands. As the
// pair comes within the threshold, within half of it, and leaves again
// (with hysteresis) it raises "inProximity", "inCloseProximity",
// "outOfCloseProximity" and "outOfProximity" (which also reach the GUI's
// userEvent), and "proximityHighlightChange" when a move changes the pair.
//
// The distances are kept in a table, so that a move of one operand costs
// its row and column (and a new search of the rows whose nearest it was)
// instead of every pair; the table is made anew, checked against a cap,
// only when the operands outgrow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "relationships/CompositeObject.h"

struct ObjectTypeInfo;

class ProximityHighlighter : public CompositeObject {
public:
    // The most the distance table may take; more operands are refused.
    static constexpr std::size_t TABLE_CAP_BYTES = std::size_t(256) << 20;

    ProximityHighlighter();

    const char* className() const override { return "ProximityHighlighter"; }
    ObjectTypeInfo* getTypeInfo() override;
    // "ProximityHighlighter", files ".proximity", the standard menu; once.
    static void registerType();

    int addPosable(PosableStateBase* posable) override;
    void removePosable(PosableStateBase* posable) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;

    // threshold [v] ("%f"), debug [v] ("%i").
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    int parseKeyword(int index, char** fields) override;
    void Draw(float detail, Window3D* window) override;

    // A new threshold; with a closest pair the state follows at once,
    // raising the events of its changes.
    void setThreshold(float value);
    float getThreshold() const { return threshold; }
    bool isTracking() const { return (inputMask & 0x1500) != 0; }
    // The closest pair (operand indices, -1 without one) and its distance.
    int getClosestA() const { return closestA; }
    int getClosestB() const { return closestB; }
    float getClosestDistance() const { return closestDistance; }
    // 0 far, 1 in proximity, 2 in close proximity.
    int getState() const { return state; }
    float getRadius() const { return radius; }
    int getTableCapacity() const { return capacity; }
    // Every distance and the pair again, without events or the
    // highlight (what a move's incremental update must equal).
    void recomputeAll();

protected:
    // The most the table may take (the cap, unless a test asks for less).
    virtual std::size_t tableCapBytes() const { return TABLE_CAP_BYTES; }
    std::string refuseOperand(PosableStateBase* posable) override;
    void operandReplaced(int slot, PosableStateBase* oldPosable) override;
    void startLoading() override { loading = true; }
    void finishLoading() override;
    void writeKindKeywords(FILE* out) override;
    void writeSceneSettings(SceneElementParts& parts) override;
    bool readSceneSettings(kelp::Xml& xml) override;

private:
    float& distance(int i, int j) {
        return table[static_cast<std::size_t>(i) * static_cast<std::size_t>(capacity) +
                     static_cast<std::size_t>(j)];
    }
    float cap() const { return 60.0f * threshold; }
    // Row i's minimum over j > i, and its nearest j.
    void searchRow(int i);
    // The pair from the row minima.
    void derivePair();
    // Operand k moved (or joined as the last): its row and column.
    void updateOperand(int k);
    // After a change of the pair: the highlight, then the pair's change.
    void afterUpdate(int oldA, int oldB, bool reportChange);
    // The pose follows the pair; then the state.
    void highlight();
    // The hysteresis of the state, raising one event per change.
    void runStateMachine();
    void setTracking(bool on);

    int capacity = 0;
    std::vector<float> table;
    std::vector<int> nearest;
    // The table was made anew: its contents wait for a full recomputation.
    bool tableStale = false;
    int closestA = -1;
    int closestB = -1;
    float threshold = 60.0f;
    float closestDistance = 0.0f;
    float radius = 1.0f;
    int state = 0;
    bool loading = false;
    unsigned char debug = 0;
};
