#include "engine/base/StartupScripts.h"

// Each script writes straight into the variables that the application
// initialisation has linked (appdir, datadir, masterAddress, eyeX ...), then
// sources every Tethyra.conf it finds and points Tk's start-up file at the
// GUI script. A failing configuration file reports its error information on
// stderr and the start-up goes on, so one bad line cannot cost the GUI.

namespace {

#define TETHYRA_APPDIR_FROM_EXECUTABLE \
    "set appdir [file normalize [file join [file dirname [info nameofexecutable]] ../lib/Tethyra]]\n"

#define TETHYRA_CONFIG_SEARCH                                                        \
    "set mainScreen {}\n"                                                            \
    "set configfilename Tethyra.conf\n"                                              \
    "set guiMode " GUI_MODE "\n"                                                     \
    "if {[array get env TETHYRA] != \"\"} {\n"                                       \
    "    set configfilepath $env(TETHYRA)\n"                                         \
    "    if {[file exists [file join $configfilepath $configfilename]]} {\n"         \
    "        if {[catch {source [file join $configfilepath $configfilename]}] == 1} {\n" \
    "            puts stderr $errorInfo\n"                                           \
    "        }\n"                                                                    \
    "        tq log \"$configfilename found in $configfilepath \"\n"                 \
    "    }\n"                                                                        \
    "}\n"                                                                            \
    "set configfilepath ~/.Tethyra/\n"                                               \
    "if {[file exists [file join $configfilepath $configfilename]]} {\n"             \
    "    if {[catch {source [file join $configfilepath $configfilename]}] == 1} {\n" \
    "        puts stderr $errorInfo\n"                                               \
    "    }\n"                                                                        \
    "    tq log \"$configfilename found in $configfilepath \"\n"                     \
    "}\n"                                                                            \
    "set configfilepath {}\n"                                                        \
    "if {[file exists $configfilename]} {\n"                                         \
    "    if {[catch {source $configfilename}] == 1} {\n"                             \
    "        puts stderr $errorInfo\n"                                               \
    "    }\n"                                                                        \
    "    tq log \"$configfilename found in working directory $configfilepath\"\n"    \
    "}\n"                                                                            \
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
