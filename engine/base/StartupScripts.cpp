#include "engine/base/StartupScripts.h"

// Each script writes straight into the variables that the application
// initialisation has linked (appdir, datadir, masterAddress, eyeX ...), then
// sources every Tethyra.conf it finds and points Tk's start-up file at the
// GUI script. A failing configuration file reports its error information on
// stderr and the start-up goes on, so one bad line cannot cost the GUI.

namespace {

#define TETHYRA_APPDIR_FROM_EXECUTABLE \
    "set appdir [file normalize [file join [file dirname [info nameofexecutable]] ../lib/Tethyra]]\n"

// The configuration is sourced from TETHYRA's folder, ~/.Tethyra/ and the
// working folder, each found once: a file reached again by another path
// (TETHYRA naming the working folder, a link) is not run twice. Paths are
// compared with every link resolved, the file's own name included (file
// normalize leaves the last part of a path as it is: hence the "_").
#define TETHYRA_CONFIG_SEARCH                                                        \
    "set mainScreen {}\n"                                                            \
    "set configfilename Tethyra.conf\n"                                              \
    "set guiMode " GUI_MODE "\n"                                                     \
    "set configFolders {}\n"                                                         \
    "if {[array get env TETHYRA] != \"\"} {\n"                                       \
    "    lappend configFolders $env(TETHYRA) \"$configfilename found in $env(TETHYRA) \"\n" \
    "}\n"                                                                            \
    "lappend configFolders ~/.Tethyra/ \"$configfilename found in ~/.Tethyra/ \"\n"  \
    "lappend configFolders {} \"$configfilename found in working directory \"\n"     \
    "set configFilesRead {}\n"                                                       \
    "foreach {configfilepath configFound} $configFolders {\n"                        \
    "    set configFile [file join $configfilepath $configfilename]\n"              \
    "    if {![file exists $configFile]} continue\n"                                \
    "    set configRealPath [file dirname [file normalize [file join $configFile _]]]\n" \
    "    if {$configRealPath in $configFilesRead} continue\n"                       \
    "    lappend configFilesRead $configRealPath\n"                                 \
    "    if {[catch {source $configFile}] == 1} {\n"                                \
    "        puts stderr $errorInfo\n"                                               \
    "    }\n"                                                                        \
    "    tq log $configFound\n"                                                      \
    "}\n"                                                                            \
    "unset -nocomplain configFolders configFound configFile configRealPath configFilesRead\n" \
    "set appdir [file nativename $appdir]\n"                                         \
    "set mainRight [string match right $mainScreen]\n"                               \
    "set tcl_rcFileName [file join $appdir ./visualizer.tcl]\n"

#define GUI_MODE "orb"
const char* const defaultText =
    "set useStereo true\n"
    TETHYRA_APPDIR_FROM_EXECUTABLE
    "set datadir {}\n"
    "set masterAddress 192.168.1.255\n"
    "set eyeX 0.0\n"
    "set eyeY 0.0\n"
    "set eyeZ 0.5\n"
    TETHYRA_CONFIG_SEARCH;
#undef GUI_MODE

#define GUI_MODE "nav"
const char* const navText =
    "set useStereo true\n"
    "set appdir {}\n"
    "set datadir {}\n"
    "set iorFilename {}\n"
    TETHYRA_CONFIG_SEARCH;
#undef GUI_MODE

#define GUI_MODE "wall"
const char* const wallText =
    "set useStereo true\n"
    TETHYRA_APPDIR_FROM_EXECUTABLE
    "set datadir {}\n"
    TETHYRA_CONFIG_SEARCH;
#undef GUI_MODE

#define GUI_MODE "cp"
const char* const cpText =
    "set useStereo true\n"
    TETHYRA_APPDIR_FROM_EXECUTABLE
    "set datadir {}\n"
    "set eyeX 0.0\n"
    "set eyeY 0.0\n"
    "set eyeZ 0.5\n"
    TETHYRA_CONFIG_SEARCH;
#undef GUI_MODE

}  // namespace

namespace StartupScripts {
const char* defaultScript() { return defaultText; }
const char* navScript() { return navText; }
const char* wallScript() { return wallText; }
const char* cpScript() { return cpText; }
}  // namespace StartupScripts
