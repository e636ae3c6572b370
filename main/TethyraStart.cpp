/*
 * Registers the object types and sets the log levels, then wires the program-wide objects around a
 * scene the caller builds between the two calls. prepare comes first, so that the scene and what
 * assemble makes find the types registered and GLUT's options gone from the command line. The main
 * window stays in a program-wide pointer, through which the entry starts it afterwards.
 */
#include "main/TethyraStart.h"

#include <unistd.h>

#include "engine/events/CategoryNodes.h"
#include "engine/base/GlutOnDemand.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "interactors/InputTentacle.h"
#include "interactors/PlanarPointHandle.h"
#include "interactors/RubberbandInteractor.h"
#include "ledgerline/Logger.h"
#include "main/AnimatorTypes.h"
#include "main/MainWindow.h"
#include "main/ObjectTypes.h"
#include "main/SubWindow.h"
#include "utilities/DottedAddress.h"


namespace TethyraStart {

void prepare(int* argc, char** argv) {
    // What static initialisation would have done: every scene-object type
    // and every kind of animator.
    ObjectTypes::registerAll();
    AnimatorTypes::registerAll();
    SubWindow::registerKind();
    Logger& log = theLog();
    log.setVerbosity(Logger::TRACE);
    log.setLevel(Logger::TERSE);
    // Stored before the start line, which prints it.
    mainProcessId = static_cast<int>(getpid());
    log << "Starting Tethyra" << incLevel << " PID: " << mainProcessId << decLevel << complete;
    // GLUT itself starts when first drawn with; its options leave the
    // command line now.
    GlutOnDemand::takeOptions(argc, argv);
}

void assemble(Scene3D* scene) {
    CategoryNodes::attachToRoot();

    auto* main = new MainWindow();
    mainWindow = main;
    InputMediator::getInternal()->push(InputMediator::getJoystick(), -1);

    // Has to be in place before the entry calls Init, since the windows' application
    // initialisation uses it.
    tqCommandInterface::install();

    main->setScene(scene);

    pointHandle = new PlanarPointHandle();
    pointHandle->setName("pointHandle");
    InputMediator::getInternal()->push(pointHandle->getTentacle(), -1);
    CategoryNodes::interactor()->addChild(pointHandle->getAddress());

    rubberbandInteractor = new RubberbandInteractor();
}

}  // namespace TethyraStart
