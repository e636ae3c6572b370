#include "objects/BasicAisVessel.h"

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "relationships/ObjectHistory.h"

BasicAisVessel::BasicAisVessel() = default;

BasicAisVessel::~BasicAisVessel() { declareDead(); }

void BasicAisVessel::Idle(double time) {
    Watch<BasicAisVessel> self(this);
    BasicVessel::Idle(time);
    if (self)
        standAtNearestReport(time);
}

void BasicAisVessel::standAtNearestReport(double time) {
    // Outside its reports the history gives no place, and the target would
    // stay wherever an earlier time put it (a log read ahead, then a jump
    // back and forward again): before its first report it stands at that
    // report, after its last at the last one heard.
    ObjectHistory* track = getHistory();
    PosableStateBase* pose = getPosableState();
    if (!track || track->empty() || !pose)
        return;
    std::size_t index = 0;
    if (time > track->getEndTime())
        index = track->getSampleCount() - 1;
    else if (!(time < track->getStartTime()))
        return;
    const ObjectHistory::Sample report = track->getSample(index);
    const double place[3] = {report.x, report.y, report.z};
    constexpr std::uint32_t currentPosition = PoseMask::CURRENT | PoseMask::POSITION;
    const double* at = pose->getPosition(currentPosition);
    // Standing there already: listeners hear nothing each pass.
    if (at && at[0] == place[0] && at[1] == place[1] && at[2] == place[2])
        return;
    pose->beginChange();
    pose->setPosition(place, currentPosition);
    pose->setOrientation(report.orientation, PoseMask::CURRENT | PoseMask::ORIENTATION);
    pose->flushChange();
}
