# End-to-end runs of a scanned chart over a survey grid, opened each way a
# user opens a scene: named on the command line, with tq loadobject into
# an empty viewer, through File > Open, and as a scene inside a scene. The
# chart element comes first, and inside it lies a 10 km grid
# (tests/support/charts.tcl). Seen straight down, the main window shows the
# chart's red around the grid and the grid's own colours over it, with no
# key pressed; a chart opened alone shows its red. A screen that lays the
# image flat by its world file does the same over the grid. A scene sent
# through the console comes while the colour-table windows are up (their
# GL contexts do not share the main window's textures, and the one that
# drew last stays current): the chart's image must still be the one the
# main window draws, not a blank white. An 8192 x 8192 chart of 2.5 m
# pixels shows 20 survey tiles of 1 km through it as a scene of them opens
# with tq loadobject.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder chartimage
source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/charts.tcl]

# The same image on a screen laid flat by its world file, and a scene that
# names the chart's scene.
proc screenAndOuterFiles {work} {
    writeFile [file join $work screen.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="TextureScreen" texturefile="chart.jgw" load="true"/>
  <Object filename="survey.zelk"/>
</TQ>}
    file mkdir [file join $work outer]
    writeFile [file join $work outer outer.tqx] {<?xml version="1.0"?>
<TQ>
  <Object filename="../scene.tqx"/>
</TQ>}
}

foreach {case open console args} {
    commandLine {} {} scene.tqx
    loadobject {} {tq loadobject @WORK@/scene.tqx} {}
    fileOpen {
        proc ::tk_getOpenFile {args} {return [file join [pwd] scene.tqx]}
        .menubar.file invoke [.menubar.file index Open...]
    } {} {}
    sceneInScene {} {} outer/outer.tqx
} {
    test e2e-chartimage-1.$case "a chart over a grid, opened by $case, shows its image and the grid through it" -constraints {
        program display
    } -body {
        lassign [chartRun $case -open $open -console $console -files screenAndOuterFiles {*}$args] status looks
        list $status {*}[overGridAndChart $looks] $looks
    } -match glob -result {0 1 1 *}
}

test e2e-chartimage-2.1 {a chart opened alone with tq loadobject shows its image} -constraints {
    program display
} -body {
    set ::consoleReply {}
    lassign [chartRun alone -console {tq loadobject @WORK@/alone.tqx}] status looks
    list $status $::consoleReply [chartAllRed $looks] $looks
} -match glob -result {0 {0 {}} 1 *}

test e2e-chartimage-3.1 {a screen laid flat by its world file over a grid shows the grid through it} -constraints {
    program display
} -body {
    lassign [chartRun screen -files screenAndOuterFiles screen.tqx] status looks
    list $status {*}[overGridAndChart $looks] $looks
} -match glob -result {0 1 1 *}

# An 8192 x 8192 chart of 2.5 m pixels over the same 20480 m, and a scene
# of 20 tiles of 1 km (100 x 100 cells of 10 m) in a block of 5 by 4 about
# the chart's middle.
proc bigChartFiles {work} {
    writeTiff [file join $work small.tif] 64 64 {255 0 0}
    exec gdal_translate -q -of JPEG -outsize 8192 8192 [file join $work small.tif] [file join $work big.jpg]
    file delete [file join $work small.tif] [file join $work big.jpg.aux.xml]
    writeFile [file join $work big.jgw] "2.5\n0\n0\n-2.5\n0\n20480"
    writeFile [file join $work big.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" imagefile="big.jpg" worldfile="big.jgw"/>
</TQ>}
    writeFile [file join $work tile.zelk] [levelTileText 100 100 10 80]
    set tiles "<?xml version=\"1.0\"?>\n<TQ>\n"
    for {set i 0} {$i < 20} {incr i} {
        set x [expr {7740 + 1000 * ($i % 5)}]
        set y [expr {8240 + 1000 * ($i / 5)}]
        append tiles "  <Object filename=\"tile.zelk\" label=\"tile$i\" local_origin=\"$x $y -100\"/>\n"
    }
    append tiles "</TQ>\n"
    writeFile [file join $work tiles.tqx] $tiles
}

test e2e-chartimage-4.1 {an 8192 x 8192 chart shows 20 survey tiles through it as their scene opens with tq loadobject} -constraints {
    program display
} -body {
    set ::consoleReply {}
    lassign [chartRun bigChart -files bigChartFiles -objects 21 -middle {0.2 0.15} \
                 -open {e2eWhen {[llength [tq address list Posable.Object]] >= 1} {
                     tq loadobject [file join [pwd] tiles.tqx]
                 }} big.tqx] status looks
    list $status {*}[overGridAndChart $looks] $looks
} -match glob -result {0 1 1 *}

file delete -force $base
cleanupTests
