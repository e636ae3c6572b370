#include "main/MainWindow.h"

#include <cstring>
#include <initializer_list>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/view/SessionRecorder.h"
#include "engine/base/StartupScripts.h"
#include "engine/base/TclWordList.h"
#include "engine/view/WindowMediator.h"
#include "interactors/DoubleClickInteractor.h"
#include "interactors/PickInteractor.h"
#include "interactors/PlaybackTool.h"
#include "interactors/RecordingTool.h"
#include "interactors/RulerTool.h"
#include "interactors/Tool3DPallette.h"
#include "interactors/Wq_Widgets.h"
#include "interactors/ZoomInteractor.h"
#include "interactors/ZoomWindowTool.h"
#include "main/ExitSignals.h"
#include "textures/ClutEditor.h"
#include "utilities/DottedAddress.h"

#include <tcl.h>

namespace {
double tethyrVersion = 4.0;
char* tethyrDescriptor = nullptr;
}  // namespace

MainWindow::MainWindow() : Window3D("main", nullptr) {
    // The program's one screen cursor: a later main window (tests make
    // several) keeps the one there is.
    if (!QNV_Cursor::instance())
        QNV_Cursor::setInstance(new QNV_Cursor(&stereoflag));
    // Window input and the idle pass reach the windows through the window
    // mediator; the double-click interactor sees every event first.
    WindowMediator* windows = WindowMediator::instance();
    if (!windows)
        windows = new WindowMediator("Window");
    InputMediator* internal = InputMediator::getInternal();
    internal->push(windows, -1);
    // The tool palette hears keys after picking and before the windows.
    internal->push(Tool3DPallette::instance(), -1);
    // Picking is offered a press before the palette and the windows.
    internal->push(PickInteractor::getInstance(), -1);
    internal->getPriorityMediator()->push(DoubleClickInteractor::get(), -1);
    // The main view starts at home and is reached from Tcl as Window.main.
    if (PosableStateBase* view = getPoseState()) {
        view->copyValues(PoseMask::ALL_CURRENT, PoseMask::ALL_HOME);
        view->setName("main");
        if (DottedAddress* node = view->getAddress())
            node->reparent(CategoryNodes::posableWindow());
    }
}

MainWindow::~MainWindow() {
    if (mainWindow == this)
        mainWindow = nullptr;
}

void MainWindow::appInitialized(Tcl_Interp*) {
    // Signals that end the viewer are acted on from the event loop.
    ExitSignals::watch();
    QNV_Cursor* cursor = QNV_Cursor::instance();
    if (!cursor)
        return;
    // Above everything stacked so far: the cursor sees every pointer event.
    for (InputMediator* mediator : {InputMediator::getInternal(), InputMediator::getUser()})
        if (mediator->countEntries(cursor) == 0)
            mediator->push(cursor, -1);
    cursor->setOneEyedFlag(&oneEyedFlag);
}

void MainWindow::Init(int argc, char** argv) {
    selectStartupScript(StartupScripts::defaultScript());
    parseArgs(argc, argv);
    Window3D::Init(argc, argv);
    if (!togl)
        return;
    if (!tethyrDescriptor) {
        static const char descriptor[] = "Tethyra V4.0alpha (2008-06-06)";
        tethyrDescriptor = static_cast<char*>(ckalloc(sizeof descriptor));
        std::memcpy(tethyrDescriptor, descriptor, sizeof descriptor);
    }
    linkVar("TethyrVersion", &tethyrVersion, TCL_LINK_DOUBLE | TCL_LINK_READ_ONLY, true);
    linkVar("TethyrDescriptor", &tethyrDescriptor, TCL_LINK_STRING | TCL_LINK_READ_ONLY, true);
    // The default colour table, before anything drapes it; the
    // configuration script has set the ports by now.
    if (scene) {
        scene->InitTexture(getMainInterp());
        scene->InitSockets();
    }
    // The colour-table editor; its dialog is built when first shown.
    clutEditor = makeClutWindow("ClutEditor", false);
    // The zoom options and rates, the recorder's recordingState and
    // recorderResolution, the widgets' options and switches.
    ZoomInteractor::InitTcl(this);
    sessionRecorder->InitTcl(this);
    Wq_Widgets::initTcl(this);
    if (scene) {
        // The time bar (whose widget takes the current context),
        // numEditedObjects and currentProjection.
        scene->InitTcl(this);
        makeCurrent();
    }
    // The palette's tools, announced to the GUI as they are filed; they
    // live as long as the program.
    Tool3DPallette* palette = Tool3DPallette::instance();
    palette->setWindow(this);
    palette->addTool(new RulerTool);
    palette->addTool(new ZoomWindowTool);
    palette->addTool(nullptr);
    palette->addTool(new RecordingTool(sessionRecorder));
    palette->addTool(new PlaybackTool(sessionRecorder));
    colorKey = makeClutWindow("ColorKey", true);
    createObjectMenu();
}

void MainWindow::parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc && argv; ++i) {
        const char* word = argv[i];
        if (!word)
            continue;
        if (std::strcmp(word, "-nav") == 0) {
            selectStartupScript(StartupScripts::navScript());
            setGuiMode(1);
        } else if (std::strcmp(word, "-cp") == 0) {
            selectStartupScript(StartupScripts::cpScript());
            setGuiMode(2);
        } else if (std::strcmp(word, "-wall") == 0) {
            selectStartupScript(StartupScripts::wallScript());
        } else {
            filesToLoad.emplace_back(word);
        }
    }
}

int MainWindow::HandleInput(int type, Event* event) {
    if (type == EventCode::Idle) {
        while (!filesToLoad.empty()) {
            // Taken off first: a file that fails does not come back.
            const std::string file = filesToLoad.front();
            filesToLoad.pop_front();
            Scene3D* scene = getScene();
            if (!scene)
                break;
            Tcl_Interp* tcl = getMainInterp();
            if (Object* object = scene->LoadObject(file, tcl, nullptr, true, nullptr))
                scene->AddObject(object, tcl);
        }
    }
    if ((type & EventCode::User) &&
        (type & ~EventCode::DataKindMask) == (getSceneResetEventType() & ~EventCode::DataKindMask))
        resetViewToHome();
    return Window3D::HandleInput(type, event);
}

void MainWindow::createObjectMenu() {
    Tcl_Interp* tcl = getMainInterp();
    // A GUI without the procedure has no object menus.
    Tcl_CmdInfo info;
    if (!tcl || !Tcl_GetCommandInfo(tcl, "createObjectMenu", &info))
        return;
    ObjectTypeInfo* const* types = ObjectTypeRegistry::getRegisteredTypes();
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    for (int i = 0; i < count; ++i) {
        const ObjectTypeInfo* type = types[i];
        if (!type || type->isAlias())
            continue;
        // "createObjectMenu <type> <menu>": the menu text is read as the
        // words it is made of, never evaluated.
        static const char context[] = "\n    (object menu of a registered type)";
        Tcl_Obj* words = newWordList({"createObjectMenu", type->name});
        Tcl_IncrRefCount(words);
        Tcl_Obj* menu = Tcl_NewStringObj(type->menu.data(), static_cast<int>(type->menu.size()));
        Tcl_IncrRefCount(menu);
        const int code = Tcl_ListObjAppendList(tcl, words, menu);
        Tcl_DecrRefCount(menu);
        if (code == TCL_OK) {
            evalWordListInBackground(tcl, words, context);
        } else {
            Tcl_AddErrorInfo(tcl, context);
            Tcl_BackgroundException(tcl, code);
            Tcl_ResetResult(tcl);
        }
        Tcl_DecrRefCount(words);
    }
}

ClutEditor* MainWindow::makeClutWindow(const char* name, bool key) {
    Scene3D* scene = getScene();
    Clut* first = scene ? dynamic_cast<Clut*>(scene->getTextureByIndex(0)) : nullptr;
    auto* window = new ClutEditor(name, getMainInterp(), first, key);
    window->setScene(scene);
    window->setMainTogl(togl);
    // Building the window made no context current of its own: the rest of
    // the second pass draws with this window's.
    makeCurrent();
    return window;
}

void MainWindow::setScene(Scene3D* newScene) {
    if (ClutEditor* editor = clutEditor.get())
        editor->setScene(newScene);
    if (ClutEditor* key = colorKey.get())
        key->setScene(newScene);
    InputMediator* internal = InputMediator::getInternal();
    if (Scene3D* old = getScene())
        internal->remove(old, getTag());
    Window3D::setScene(newScene);
    if (newScene)
        internal->push(newScene, getTag());
}
