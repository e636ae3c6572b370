/*
 * Files the scene-object types with the program by calling one registration function after another
 * from a single hand-kept sequence. The order of the includes has no bearing on the result; only
 * the order of the calls in registerAll counts. MainWindow::createObjectMenu walks the registered
 * types from first to last, so registration has to be over before the main window's second pass
 * asks for the menus. One flag, kept for the life of the process, stops a repeated call from
 * filing anything twice.
 */
#include "main/ObjectTypes.h"

#include "acoustics/BeamPattern.h"
#include "acoustics/DeltaT.h"
#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/EK500.h"
#include "acoustics/FishSchool.h"
#include "acoustics/Floater.h"
#include "acoustics/Flow.h"
#include "acoustics/Sound.h"
#include "acoustics/SoundOgg.h"
#include "acoustics/WhalePath.h"
#include "dxf/DXF.h"
#include "dxf/DXF_BLOCK.h"
#include "dxf/DXF_layer.h"
#include "engine/scene/ObjectCollection.h"
#include "geodata/DataLines.h"
#include "geodata/DataPoints.h"
#include "geodata/DataTriangles.h"
#include "lines/Line.h"
#include "missionplan/MPCommand.h"
#include "missionplan/MPHandle.h"
#include "missionplan/MPPoint.h"
#include "missionplan/MPSegment.h"
#include "missionplan/MPSegmentUser.h"
#include "missionplan/MissionPlan.h"
#include "missionplan/NavigationPath.h"
#include "objects/BasicVessel.h"
#include "objects/Caption.h"
#include "objects/Chart.h"
#include "objects/CoordinateGrid.h"
#include "objects/CursorObject.h"
#include "objects/Curtain.h"
#include "objects/DistortionGrid.h"
#include "objects/Dtm.h"
#include "objects/DynamicTides.h"
#include "objects/Feature.h"
#include "objects/Label.h"
#include "objects/NetCDF.h"
#include "objects/Points.h"
#include "objects/Reference.h"
#include "objects/RubberBandObject.h"
#include "objects/RulerPost.h"
#include "objects/Srtm.h"
#include "objects/Target.h"
#include "objects/Tetras.h"
#include "objects/Text.h"
#include "objects/TextureScreen.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Triangles.h"
#include "objects/Tube.h"
#include "objects/Vector.h"
#include "objects/Vessel.h"
#include "objects/VesselPredictor.h"
#include "objects/Arm.h"
#include "objects/Hugin.h"
#include "objects/Reson.h"
#include "objects/SwathStream.h"
#include "objects/Vip.h"
#include "objects/X3D.h"
#include "acoustics/XYZStream.h"
#include "objects/X3DFragment.h"
#include "objects/Zelk.h"
#include "relationships/AveragingOverview.h"
#include "relationships/Boundary.h"
#include "relationships/ProximityHighlighter.h"
#include "s57/S57Types.h"
#include "textures/ImageStream.h"

namespace ObjectTypes {

void registerAll() {
    static bool registered = false;
    // The flag is a plain bool with no lock around it, so calls are expected from one thread. It
    // is never cleared: a second main window in the same process finds the types of the first
    // call.
    if (registered)
        return;
    // Set before the first registration, not after the last: a registration that came back into
    // registerAll would return at the check above instead of starting the sequence again.
    registered = true;
    // The program's order; a type still to be built takes its place here
    // when it lands.
    ObjectCollection::registerType();
    AveragingOverview::registerType();
    Boundary::registerType();
    ProximityHighlighter::registerType();
    arm::registerType();
    BasicVessel::registerType();
    Caption::registerType();
    Chart::registerType();
    CoordinateGrid::registerType();
    Current::registerType();
    CurrentLayer::registerType();
    CursorObject::registerType();
    Curtain::registerType();
    DistortionGrid::registerType();
    Dtm::registerType();
    DynamicTides::registerType();
    Feature::registerType();
    FishSchool::registerType();
    Floater::registerType();
    Flow::registerType();
    // Stands between Flow and Hugin, out of the alphabetical run around it. Sorting the list would
    // move its menu in the GUI.
    Zelk::registerType();
    Hugin::registerType();
    ImageStream::registerType();
    Label::registerType();
    Line::registerType();
    NavigationPath::registerType();
    NetCDF::registerType();
    Points::registerType();
    Reference::registerType();
    Reson::registerType();
    RubberBandObject::registerType();
    RulerPost::registerType();
    Sound::registerType();
    SoundOgg::registerType();
    Srtm::registerType();
    SwathStream::registerType();
    Target::registerType();
    Tetras::registerType();
    Text::registerType();
    TextureScreen::registerType();
    TimeVaryingObject::registerType();
    Triangles::registerType();
    Tube::registerType();
    Vector::registerType();
    Vessel::registerType();
    VesselPredictor::registerType();
    Vip::registerType();
    WhalePath::registerType();
    XYZStream::registerType();
    X3D::registerType();
    X3DFragment::registerType();
    // Filed as DXF_BLOCK, DXF, DXF_layer, which is not the order of their includes; copying the
    // include order would swap the first two.
    DXF_BLOCK::registerType();
    DXF::registerType();
    DXF_layer::registerType();
    DataLines::registerType();
    DataPoints::registerType();
    DataTriangles::registerType();
    MissionPlan::registerType();
    MPCommand::registerType();
    MPHandle::registerType();
    MPPoint::registerType();
    MPSegment::registerType();
    MPSegmentUser::registerType();
    // One call for the S-57 group instead of one per class. Whatever it registers lands here,
    // after MPSegmentUser and before BeamPattern.
    S57Types::registerTypes();
    BeamPattern::registerType();
    DeltaT::registerType();
    EK500::registerType();
}

}  // namespace ObjectTypes
