# End-to-end runs of a scanned chart, and a screen laid flat by its world
# file, over a survey grid when either is moved (tests/support/charts.tcl
# for the files and the looks): the overlap is taken where both are drawn
# now, not where their files first put them.
# - The chart moved with tq posable set 40 km east, then a grid loaded
#   inside it as it is drawn now: the grid shows through.
# - The grid moved first, then a chart laid over its new place: the same.
# - The screen moved, then the grid: the same.
# - The moved chart saved with tq savescene and the scene opened in a fresh
#   viewer, then the grid: the same.
# - A grid moved out of the chart after it cleared it: the chart's red
#   comes back there.
# - A chart moved onto a grid that lay beside it: the grid shows through.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder chartmoves
source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/charts.tcl]

# The grid 40 km east of the chart's file place (inside the moved chart),
# a chart laid there by its world file, the screen, and a scene of the
# chart with the grid beside it.
proc movedFiles {work} {
    writeFile [file join $work moved.zelk] [string map {"LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN 45120 5120 -100"} \
        [levelTileText 100 100 100 80]]
    writeFile [file join $work east.jgw] "40\n0\n0\n-40\n40000\n20480"
    writeFile [file join $work east.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" imagefile="chart.jpg" worldfile="east.jgw"/>
</TQ>}
    file copy [file join $work chart.jpg] [file join $work screen.jpg]
    file copy [file join $work chart.jgw] [file join $work screen.jgw]
    writeFile [file join $work screen.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="TextureScreen" label="red" texturefile="screen.jgw" load="true"/>
</TQ>}
    writeFile [file join $work beside.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" label="red" imagefile="chart.jpg" worldfile="chart.jgw"/>
  <Object filename="moved.zelk"/>
</TQ>}
}

# The scene the first viewer of 1.4 saved, in the second's work folder.
proc savedFiles {work} {
    movedFiles $work
    file copy $::savedScene [file join $work saved.tqx]
}

# Once the first object is there: the script.
proc onceThere {script} {
    list e2eWhen {[llength [tq address list Posable.Object]] >= 1} $script
}

set east {50240 10240}

foreach {case what file stage} {
    1.1 {a chart moved with tq posable set shows a grid loaded inside it where it is drawn now} alone.tqx {
        tq posable set Object.red xyz 40000 20480 0
        tq loadobject [file join [pwd] moved.zelk]
    }
    1.2 {a grid moved first shows through a chart laid over its new place} survey.zelk {
        tq posable set Object.survey_zelk xyz 45120 5120 -100
        tq loadobject [file join [pwd] east.tqx]
    }
    1.3 {a screen laid flat by its world file and moved shows a grid loaded inside it} screen.tqx {
        tq posable set Object.red xyz 40000 20480 0
        tq loadobject [file join [pwd] moved.zelk]
    }
} {
    test e2e-chartmoves-$case $what -constraints {
        program display
    } -body {
        lassign [chartRun moved$case -files movedFiles -objects 2 -look $east -open [onceThere $stage] \
                     $file] status looks
        list $status {*}[overGridAndChart $looks] $looks
    } -match glob -result {0 1 1 *}
}

test e2e-chartmoves-1.4 {a moved chart saved and opened in a fresh viewer shows a grid loaded inside it} -constraints {
    program display
} -body {
    # The first viewer moves the chart and saves the scene, then looks.
    lassign [chartRun chartSaved -files movedFiles -look $east -open [onceThere {
        tq posable set Object.red xyz 40000 20480 0
        tq savescene [file join [pwd] saved.tqx]
    }] alone.tqx] status
    set ::savedScene [file join $::base chartSaved work saved.tqx]
    lassign [chartRun chartReopened -files savedFiles -objects 2 -look $east -open [onceThere {
        tq loadobject [file join [pwd] moved.zelk]
    }] saved.tqx] reopened looks
    list $status $reopened {*}[overGridAndChart $looks] $looks
} -match glob -result {0 0 1 1 *}

test e2e-chartmoves-2.1 {a grid moved out of a chart it cleared gives the chart its red back} -constraints {
    program display
} -body {
    lassign [chartRun gridMovedAway -objects 2 -open {
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable set Object.survey_zelk xyz 60000 5120 -100
        }
    } scene.tqx] status looks
    list $status [chartAllRed $looks] $looks
} -match glob -result {0 1 *}

test e2e-chartmoves-2.2 {a chart moved onto a grid beside it shows the grid through it} -constraints {
    program display
} -body {
    lassign [chartRun chartMovedOnto -files movedFiles -objects 2 -look $east -open {
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable set Object.red xyz 40000 20480 0
        }
    } beside.tqx] status looks
    list $status {*}[overGridAndChart $looks] $looks
} -match glob -result {0 1 1 *}

file delete -force $base
cleanupTests
