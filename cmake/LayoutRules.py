#!/usr/bin/env python3
"""The layout's one rule: a folder includes only from the folders it may use.

Reads every `#include "..."` of the program's sources and fails, naming the
file and line, when a folder includes from one that its row below does not
allow. The engine's concern folders are rows of their own, in their
direction of use. Includes that still go against the direction are listed
in BACK_INCLUDES with their reason; an entry no longer needed fails too, so
the list shrinks as they are cut.

Run: python3 cmake/LayoutRules.py [source root]
"""
import os
import re
import sys

FOUNDATION = {"ledgerline", "utilities", "cutil", "wq", "kelp"}
# The console and the view synchronisation need only the base; the scene
# holds them.
ENGINE = ["engine/base", "engine/remote", "engine/events", "engine/pose", "engine/view",
          "engine/scene"]


def below(name):
    """The engine's concern folders before `name`, in their order."""
    return set(ENGINE[:ENGINE.index(name)])


# Folder (or engine concern) -> what it may include besides itself.
RULES = {
    "kelp": set(),
    "python": {"kelp"},
    "ledgerline": {"kelp"},
    "utilities": {"ledgerline", "kelp"},
    "cutil": {"ledgerline", "utilities", "kelp"},
    "wq": {"ledgerline", "utilities", "kelp"},
}
for concern in ENGINE:
    RULES[concern] = FOUNDATION | below(concern)
ENGINE_ALL = FOUNDATION | set(ENGINE)
RULES.update({
    "lines": ENGINE_ALL,
    "relationships": ENGINE_ALL | {"lines"},
    "interactors": ENGINE_ALL,
    "textures": ENGINE_ALL,
    "feeds": ENGINE_ALL,
    "dxf": ENGINE_ALL,
    "objects": ENGINE_ALL | {"feeds", "lines", "relationships", "textures", "interactors",
                             "geodata", "dxf"},
    "geodata": ENGINE_ALL | {"lines", "relationships", "textures", "interactors"},
    "s57": ENGINE_ALL | {"geodata", "objects", "textures"},
    "acoustics": ENGINE_ALL | {"textures", "objects", "interactors"},
    "missionplan": ENGINE_ALL | {"lines", "relationships", "interactors", "textures", "feeds",
                                 "objects"},
    "tq": ENGINE_ALL | {"lines", "relationships", "interactors", "textures", "feeds",
                        "objects", "geodata", "dxf"},
    "main": ENGINE_ALL | {"lines", "relationships", "interactors", "textures", "feeds",
                          "objects", "geodata", "dxf", "s57", "tq", "acoustics",
                          "missionplan"},
})

# (including file, included file) -> why the include still goes up.
BACK_INCLUDES = {
    # The scene core calls into later subsystems, as the order of building
    # says it does: objects keep histories, locks, textures and the point
    # handle; scene files make animators. Cutting these needs seams
    # (registries the upper folders fill) in the object base.
    ("engine/scene/Object.cpp", "interactors/PlanarPointHandle.h"): "objects edit through the point handle",
    ("engine/scene/Object.cpp", "relationships/ObjectHistory.h"): "objects keep their history",
    ("engine/scene/Object.cpp", "relationships/PosableStateLock.h"): "objects lock their view",
    ("engine/scene/Object.cpp", "textures/Clut.h"): "objects colour through the default table",
    ("engine/scene/Object.cpp", "textures/TextureMap.h"): "objects bind their texture",
    ("engine/scene/ObjectCollection.cpp", "interactors/PlanarPointHandle.h"): "collections pass edits to the point handle",
    ("engine/scene/ObjectCollection.cpp", "textures/TextureMap.h"): "collections save their members' textures",
    ("engine/scene/ObjectCommands.cpp", "relationships/ObjectHistory.h"): "the path sub-command is the history's",
    ("engine/scene/ObjectIdle.cpp", "relationships/ObjectHistory.h"): "the idle step records the history",
    ("engine/scene/ObjectInfo.cpp", "relationships/ObjectHistory.h"): "information pages show the history",
    ("engine/scene/ObjectInfo.cpp", "textures/TextureMap.h"): "information pages name the texture",
    ("engine/scene/ObjectPicking.cpp", "interactors/DoubleClickInteractor.h"): "picks read the double click",
    ("engine/scene/ObjectPicking.cpp", "interactors/PlanarPointHandle.h"): "picks hand the point to the handle",
    ("engine/scene/ObjectXml.cpp", "relationships/ObjectHistory.h"): "scene elements restore the history",
    ("engine/scene/ObjectXml.cpp", "textures/TextureMap.h"): "scene elements name the texture",
    ("engine/scene/Scene3D.cpp", "textures/TextureMap.h"): "the scene owns the texture list",
    ("engine/scene/Scene3DLoading.cpp", "interactors/Animator.h"): "scene files make animators",
    ("engine/scene/Scene3DLoading.cpp", "textures/TextureMap.h"): "scene files load textures",
    ("engine/pose/PosableStateBase.cpp", "relationships/RelationshipManager.h"): "pose changes reach their couplings",
    ("engine/view/ToglWindow.cpp", "relationships/RelationshipManager.h"): "windows flush held pose changes",
    ("engine/view/ViewManager.cpp", "relationships/PosableStateLock.h"): "a view locks to an object",
    ("engine/view/ViewManager.cpp", "relationships/WindowLock.h"): "a view locks to its parent window",
    ("engine/view/ViewManager.cpp", "interactors/WindowAnchor.h"): "a view owns its anchor",
    ("engine/view/Window3D.cpp", "relationships/PosableStateLock.h"): "a window locks to its parent",
    ("engine/view/Window3D.cpp", "interactors/InputTentacle.h"): "a window holds its input tentacle",
    ("engine/view/Window3DInput.cpp", "interactors/InputTentacle.h"): "input goes through the tentacle",
    ("engine/view/Window3DInput.cpp", "interactors/PlanarPointHandle.h"): "key P edits the new route's waypoints",
    ("engine/view/Window3D.cpp", "interactors/Wq_Widgets.h"): "a window owns its screen widgets",
    ("engine/view/Window3D.cpp", "interactors/ZoomInteractor.h"): "a window owns its zoom",
    ("engine/view/Window3D.cpp", "interactors/ViewNudger.h"): "a window owns its view nudger",
    ("engine/view/Window3D.cpp", "interactors/PositionDrag.h"): "a window owns its position drag",
    ("engine/view/Window3DDrawing.cpp", "interactors/Wq_Widgets.h"): "a frame draws the screen widgets",
    ("engine/view/Window3DInput.cpp", "interactors/Wq_Widgets.h"): "key h sends the widgets' view home",
    ("engine/view/Window3DInput.cpp", "interactors/WindowAnchor.h"): "a button-1 press flips the anchors' pick mark",
    ("engine/view/Window3DCommands.cpp", "interactors/WindowAnchor.h"): "inParent sets the view's anchor",
    ("engine/view/Window3DCommands.cpp", "relationships/CouplingType.h"): "lockTo reads a coupling type",
    ("engine/view/Window3DCommands.cpp", "relationships/PosableStateLock.h"): "lockTo couples the view",
    ("engine/view/Window3DCommands.cpp", "relationships/RelationshipManager.h"): "lockTo finds the locks it retypes",
    ("engine/view/Window3DCommands.cpp", "engine/scene/AddressLookup.h"): "lockTo names a posable",
    ("engine/view/Window3DCommands.cpp", "engine/scene/Object.h"): "lockTo follows a scene object",
    ("engine/view/Window3DCommands.cpp", "engine/scene/Scene3D.h"): "useHeightExaggeration reaches the scene's objects",
    ("engine/view/Window3DSubwindows.cpp", "engine/scene/Scene3D.h"): "sub-windows for objects are queued in the scene",
    ("engine/view/Window3D.cpp", "textures/TextureMap.h"): "overlay images are textures",
    ("engine/view/Window3DDrawing.cpp", "textures/TextureMap.h"): "overlay images are textures",
    ("engine/view/SessionRecorder.cpp", "interactors/PlaybackTool.h"): "playback runs as a tool",
    # Concerns of the engine that are still one library.
    ("engine/events/InputMediator.cpp", "engine/pose/BilinearInterpolation.h"): "start-up objects in static-initialisation order",
    ("engine/pose/TranslatableState.cpp", "engine/view/ViewManager.h"): "a pose applies itself to a view",
    ("engine/pose/PosableStateCommands.cpp", "engine/view/SessionRecorder.h"): "pose commands are recorded in the session",
    ("engine/pose/PosableStateWrapper.cpp", "engine/view/SessionRecorder.h"): "wrapper edits are recorded in the session",
    ("engine/pose/PosableStateWrapper.cpp", "engine/scene/AddressLookup.h"): "wrappers name their keyframe holder",
    ("engine/view/Notes.cpp", "engine/scene/ScenePaths.h"): "notes files sit beside the scene",
    ("engine/view/Notes.h", "engine/scene/Pickable.h"): "notes are picked as scene objects are",
    ("engine/view/Window3D.cpp", "engine/scene/Scene3D.h"): "a window draws its scene",
    ("engine/view/Window3D.cpp", "engine/scene/Object.h"): "the first window makes the 3-D cursor object",
    ("engine/view/Window3D.cpp", "engine/scene/ObjectTypeRegistry.h"): "the first window makes the 3-D cursor object",
    ("engine/view/Window3DDrawing.cpp", "engine/scene/Object.h"): "a frame draws the 3-D cursor object",
    ("engine/view/Window3DDrawing.cpp", "engine/scene/Scene3D.h"): "a window draws its scene",
    ("engine/view/Window3DInput.cpp", "engine/scene/Scene3D.h"): "window input picks in the scene",
    ("engine/view/Window3DInput.cpp", "engine/scene/Object.h"): "window input picks in the scene",
    ("engine/view/Window3DInput.cpp", "engine/scene/NavigationRoute.h"): "key P lays out a route",
    ("engine/view/Window3DInput.cpp", "engine/scene/ObjectTypeRegistry.h"): "key P makes a route by its type name",
    ("engine/view/Window3DRecording.cpp", "engine/scene/AddressLookup.h"): "a recording's companion is named as windows are",
}

SOURCE_FOLDERS = ["kelp", "python", "ledgerline", "utilities", "cutil", "wq", "engine",
                  "lines", "relationships", "interactors", "textures", "feeds", "dxf", "objects",
                  "geodata", "s57", "tq", "main", "missionplan", "acoustics"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit(path):
    parts = path.split("/")
    if parts[0] == "engine" and len(parts) > 2:
        return "engine/" + parts[1]
    return parts[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    os.chdir(root)
    faults = []
    used = set()
    for folder in SOURCE_FOLDERS:
        if not os.path.isdir(folder):
            continue
        if folder not in RULES and folder != "engine":
            faults.append(f"{folder}/: a folder without a row in cmake/LayoutRules.py")
            continue
        for base, folders, files in os.walk(folder):
            # The core library's tests share the project's test helpers.
            if base == "kelp":
                folders[:] = [f for f in folders if f != "tests"]
            for name in sorted(files):
                if not name.endswith((".h", ".cpp", ".c", ".i")):
                    continue
                path = os.path.join(base, name).replace(os.sep, "/")
                source = unit(path)
                allowed = RULES.get(source)
                if allowed is None:
                    faults.append(f"{path}: {source} has no row in cmake/LayoutRules.py")
                    continue
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match or "/" not in match.group(1):
                            continue
                        included = match.group(1)
                        target = unit(included)
                        if target == source or target in allowed:
                            continue
                        if (path, included) in BACK_INCLUDES:
                            used.add((path, included))
                            continue
                        faults.append(f"{path}:{number}: {source} may not include {included}")
    for entry in sorted(set(BACK_INCLUDES) - used):
        faults.append(f"cmake/LayoutRules.py: {entry[0]} no longer includes {entry[1]}: "
                      "drop its entry")
    for fault in faults:
        print(fault)
    print(f"{len(faults)} layout fault(s)" if faults else "layout: every include follows the rules")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
