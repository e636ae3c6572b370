# End-to-end runs of a scanned chart over a survey grid, opened each way a
# user opens a scene: named on the command line, with tq loadobject into
# an empty viewer, through File > Open, and as a scene inside a scene. The
# chart is a red JPEG with its world file, the chart element comes first,
# and inside it lies a 10 km grid of depths of 20 m written as
# data/demo/make_seabed.sh writes one (heights above a base, the base in
# LOCAL_ORIGIN). Seen straight down, the main window shows the chart's red
# around the grid and the grid's own colours over it, with no key pressed;
# a chart opened alone shows its red. A screen that lays the image flat
# by its world file does the same over the grid. A scene sent through the console
# comes while the colour-table windows are up (their GL contexts do not
# share the main window's textures, and the one that drew last stays
# current): the chart's image must still be the one the main window
# draws, not a blank white.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder chartimage
source [file join [file dirname [info script]] ../support/display.tcl]

# In the program: once the scene's objects are there, the view straight
# down on the chart's middle, and, once the picture has settled, the
# counts of red and of white pixels in the middle of the window (over the
# grid) and in a ring around it (over the chart alone).
set chartLooks {
    proc ::looks {picture} {
        set rows [llength $picture]
        set cols [llength [lindex $picture 0]]
        set middle {0 0 0}
        set ring {0 0 0}
        set y 0
        foreach row $picture {
            set dy [expr {abs($y - $rows / 2.0) / $rows}]
            set x 0
            foreach word $row {
                set dx [expr {abs($x - $cols / 2.0) / $rows}]
                scan $word #%2x%2x%2x r g b
                set kind [expr {$r >= 200 && $g < 60 && $b < 60 ? 1 :
                                $r >= 230 && $g >= 230 && $b >= 230 ? 2 : 0}]
                # The grid is 10 km of the chart's 20.48 km, framed at
                # 0.8 of the window's height: within 0.15 of the middle
                # is over the grid, from 0.3 to 0.38 the chart alone.
                if {$dx < 0.15 && $dy < 0.15} {
                    lset middle 0 [expr {[lindex $middle 0] + 1}]
                    lset middle $kind [expr {[lindex $middle $kind] + ($kind ? 1 : 0)}]
                } elseif {max($dx, $dy) > 0.3 && max($dx, $dy) < 0.38} {
                    lset ring 0 [expr {[lindex $ring 0] + 1}]
                    lset ring $kind [expr {[lindex $ring $kind] + ($kind ? 1 : 0)}]
                }
                incr x
            }
            incr y
        }
        list $middle $ring
    }
    set ::last {}
    proc ::steady {} {
        set previous $::last
        set ::last [mainPicture]
        expr {$::last eq $previous && [llength [lsearch -all -not -regexp $::last {^(#000000 ?)*$}]]}
    }
    # The chart (20480 wide) 0.8 of the window's height high: at a view
    # scale of 0.00001 it is 0.54 of it.
    proc ::lookDown {} {
        tqtime stop
        tq widgets off
        tq posable set Window.main xyzhprs 10240 10240 0 0 90 0 0.0000148
        set ::last {}
        whenSeen {[steady]} {finish [::looks $::last]}
    }
}

# The chart, its world file, the grid and the scenes, in the run's work
# folder.
proc chartFiles {work} {
    writeTiff [file join $work chart.tif] 512 512 {255 0 0}
    exec gdal_translate -q -of JPEG [file join $work chart.tif] [file join $work chart.jpg]
    file delete [file join $work chart.tif] [file join $work chart.jpg.aux.xml]
    # 40 m pixels from (0, 20480) east and south.
    writeFile [file join $work chart.jgw] "40\n0\n0\n-40\n0\n20480"
    # 100 x 100 cells of 100 m from (5120, 5120), each 80 above a base
    # of -100: 20 m deep.
    writeFile [file join $work survey.zelk] [string map {"LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN 5120 5120 -100"} \
        [levelTileText 100 100 100 80]]
    writeFile [file join $work scene.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" imagefile="chart.jpg" worldfile="chart.jgw"/>
  <Object filename="survey.zelk"/>
</TQ>}
    # The same image on a screen laid flat by its world file.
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
    writeFile [file join $work alone.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" imagefile="chart.jpg" worldfile="chart.jgw"/>
</TQ>}
}

# A run that opens the scene as `open` says (a script run once the main
# window is mapped; empty when the command line named it), then looks
# down; answers the run's status and the looks. With a console script
# given, the Colour Table Editor and the Colour Key are shown first (a
# window that draws leaves its GL context current: once theirs have
# settled, one of theirs is), and a second later the script is sent
# through the program's console as a user's client sends it.
proc chartRun {name open console args} {
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    chartFiles $work
    set ready [file join $dir ready]
    set port [freePort]
    set definitions [join [list $::e2ePictureDefinition $::chartLooks "set ::ioPort $port"] \n]
    if {$console ne ""} {
        append open \n showClutEditor \n {wm geometry .cluted +850+0} \n showColorKey \n \
            {wm geometry .key +850+450} \n update \n "after 1000 {close \[open [list $ready] w\]}"
        after 500 [list sendWhenReady $ready $port [string map [list @WORK@ $work] $console]]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $definitions \
        [string cat $open \n {e2eWhen {[llength [tq address list Posable.Object]] >= 1} {after 1000 ::lookDown}}]]
    set answer [runAndRead $dir $result {*}$args]
    list [lindex $answer 0] [lrange $answer 1 end]
}

# Sends the script through the console once the file says the viewer is
# up; the reply goes to ::consoleReply.
proc sendWhenReady {ready port script} {
    if {![file exists $ready]} {
        after 200 [list sendWhenReady $ready $port $script]
        return
    }
    set chan [socket 127.0.0.1 $port]
    fconfigure $chan -blocking 0 -buffering none -translation lf
    readLines $chan 1
    puts -nonewline $chan "$script\n"
    set ::consoleReply [readLines $chan 2]
    close $chan
}

# Over the grid neither the chart's red nor white; around it red alone.
proc overGridAndChart {looks} {
    lassign $looks middle ring
    lassign $middle all red white
    lassign $ring ringAll ringRed ringWhite
    list [expr {$all > 100 && $red == 0 && $white == 0}] \
        [expr {$ringAll > 100 && $ringRed > 0.95 * $ringAll}]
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
        lassign [chartRun $case $open $console {*}$args] status looks
        list $status {*}[overGridAndChart $looks] $looks
    } -match glob -result {0 1 1 *}
}

test e2e-chartimage-2.1 {a chart opened alone with tq loadobject shows its image} -constraints {
    program display
} -body {
    set ::consoleReply {}
    lassign [chartRun alone {} {tq loadobject @WORK@/alone.tqx}] status looks
    lassign $looks middle ring
    lassign $middle all red
    list $status $::consoleReply [expr {$all > 100 && $red > 0.95 * $all}] \
        [lindex [overGridAndChart $looks] 1] $looks
} -match glob -result {0 {0 {}} 1 1 *}

test e2e-chartimage-3.1 {a screen laid flat by its world file over a grid shows the grid through it} -constraints {
    program display
} -body {
    lassign [chartRun screen {} {} screen.tqx] status looks
    list $status {*}[overGridAndChart $looks] $looks
} -match glob -result {0 1 1 *}

file delete -force $base
cleanupTests
