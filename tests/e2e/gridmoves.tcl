# End-to-end runs of a survey grid that moves under a scanned chart and a
# screen laid flat by its world file (tests/support/charts.tcl for the
# files and the looks), as a user moves it: step by step with tq posable,
# gliding after a pose by an animator, and coupled to a pose that moves.
# - 1.x: the grid starts 4 km east of its place under the chart and a
#   screen over it, and comes back in steps of 200 m, each drawn (in 1.3 in
#   a sub-window too): at the end both show the grid through them where it
#   lies, and their red again where it lay (the ring around the grid).
# - 2.x: a screen fading to half over terrain (fusionTransparency 0.5) and
#   a grid of depths loaded 40 km east: moved under it, coupled to a pose
#   that goes there, or the screen moved onto it, the grid shows through
#   the half-faded red, not black under it. A grid under it deleted, the
#   screen is red and opaque again. A screen told to fade while a grid
#   lies under it fades over the grid at once.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder gridmoves
source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/charts.tcl]

# The screen (the chart's image and world file), the chart with the
# screen over it, the fading screen, and the grid 4 km and 40 km east.
proc gridMoveFiles {work} {
    file copy [file join $work chart.jpg] [file join $work screen.jpg]
    file copy [file join $work chart.jgw] [file join $work screen.jgw]
    writeFile [file join $work both.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" label="red" imagefile="chart.jpg" worldfile="chart.jgw"/>
  <Object type="TextureScreen" label="flat" texturefile="screen.jgw" load="true"/>
</TQ>}
    writeFile [file join $work fading.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="TextureScreen" label="red" texturefile="screen.jgw" load="true" fusionTransparency="0.5"/>
</TQ>}
    writeFile [file join $work opaque.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="TextureScreen" label="red" texturefile="screen.jgw" load="true"/>
</TQ>}
    foreach {name x} {near 9120 far 45120} {
        writeFile [file join $work $name.zelk] [string map [list "LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN $x 5120 -100"] \
            [levelTileText 100 100 100 80]]
    }
}

# Once the scene's first object is there: the script.
proc whenLoaded {script} {
    list e2eWhen {[llength [tq address list Posable.Object]] >= 1} $script
}

# In the program: moves the pose by dx east, count times, the main window
# (and the sub-window ::sub, when there is one) drawing after each step,
# and then runs the script `then` (by default: sets ::moved).
set stepping {
    proc ::stepEast {pose dx count {then {set ::moved 1}}} {
        if {$count <= 0} {
            uplevel #0 $then
            return
        }
        tq posable offset $pose x $dx
        $::toglPath(main) render
        if {[info exists ::sub]} {
            $::toglPath($::sub) render
        }
        after 20 [list ::stepEast $pose $dx [expr {$count - 1}] $then]
    }
}

foreach {case what stage} {
    1.1 {a grid moved back under a chart and a flat screen by tq posable in steps shows through where it lies} {
        tq loadobject [file join [pwd] near.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
            ::stepEast Object.near_zelk -200 20
        }
    }
    1.2 {a grid gliding back under a chart and a flat screen after a pose shows through where it lies} {
        tq loadobject [file join [pwd] near.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
            tq posable create .Posable goal object
            tq posable set goal xyz 9120 5120 -100
            tq animator create .Posable.Object.near_zelk glide ImitatingAnimator Object.near_zelk goal
            tq tellObject .Posable.Object.near_zelk.glide effect x
            tq posable set goal x 5120
            e2eWhen {abs([tq posable get Object.near_zelk x] - 5120) < 0.01} {set ::moved 1}
        }
    }
    1.3 {a grid coupled to a pose that moves back under a chart and a flat screen, drawn in two windows, shows through where it lies} {
        tq loadobject [file join [pwd] near.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
            # A sub-window over the main window's corner looks down too
            # (its anchor in the main window lies outside what the look
            # reads) and draws after each step as well; it goes before the
            # look.
            set ::sub [$::toglPath(main) createSubwindow]
            place $::toglPath($::sub) -in $::toglPath(main) -x 4 -y 4 -width 200 -height 150
            tq posable set Window.$::sub xyzhprs 14336 14336 0 0 90 0 0.00002
            tq posable create .Posable ship object
            tq posable set ship xyz 9120 5120 -100
            tq posable couple Object.near_zelk to ship T
            ::stepEast ship -200 20 {
                $::toglPath($::sub) minimize
                set ::moved 1
            }
        }
    }
} {
    test e2e-gridmoves-$case $what -constraints {
        program display
    } -body {
        lassign [chartRun moves$case -files gridMoveFiles -objects 3 -ready {[info exists ::moved]} \
                     -open [string cat $stepping \n [whenLoaded $stage]] both.tqx] status looks
        list $status {*}[overGridAndChart $looks] $looks
    } -match glob -result {0 1 1 *}
}

# The middle shows the grid (its colour table's cyan for 20 m) through the
# half-faded red, half of each; where the screen hides the grid it is half
# red over black, {128 0 0}. The ring is red.
proc fadedOverGrid {looks} {
    lassign $looks middle ring fits mean
    lassign $middle all
    lassign $ring ringAll ringRed
    lassign $mean r g b
    list [expr {$all > 100 && $r >= 140 && $r <= 220 && $g + $b >= 100}] \
        [expr {$ringAll > 100 && $ringRed > 0.95 * $ringAll && $fits}]
}

foreach {case what look scene stage} {
    2.1 {a grid moved under a fading screen with tq posable set shows through it} {10240 10240} fading.tqx {
        tq loadobject [file join [pwd] far.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable set Object.far_zelk xyz 5120 5120 -100
            set ::moved 1
        }
    }
    2.2 {a grid coupled to a pose that moves under a fading screen shows through it} {10240 10240} fading.tqx {
        tq loadobject [file join [pwd] far.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable create .Posable ship object
            tq posable set ship xyz 45120 5120 -100
            tq posable couple Object.far_zelk to ship T
            ::stepEast ship -8000 5
        }
    }
    2.3 {a fading screen moved onto a grid shows the grid through it} {50240 10240} fading.tqx {
        tq loadobject [file join [pwd] far.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable set Object.red xyz 40000 20480 0
            set ::moved 1
        }
    }
    2.5 {a screen over a grid told to fade by tellObject fades over it at once} {10240 10240} opaque.tqx {
        tq loadobject [file join [pwd] far.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
            tq posable set Object.far_zelk xyz 5120 5120 -100
            tq tellObject red fusionTransparency 0.5
            set ::moved 1
        }
    }
} {
    test e2e-gridmoves-$case $what -constraints {
        program display
    } -body {
        lassign [chartRun fading$case -files gridMoveFiles -objects 2 -look $look -ready {[info exists ::moved]} \
                     -open [string cat $stepping "\nset ::extraLook {tq tellObject red transparencyLevel}\n" \
                                [whenLoaded $stage]] $scene] status looks
        list $status {*}[fadedOverGrid $looks] [lindex $looks 4] $looks
    } -match glob -result {0 1 1 1 *}
}

test e2e-gridmoves-2.4 {a fading screen over a grid that is deleted is red and opaque again} -constraints {
    program display
} -body {
    lassign [chartRun fadingDeleted -files gridMoveFiles -objects 1 -ready {[info exists ::moved]} \
                 -open [string cat "set ::extraLook {tq tellObject red transparencyLevel}\n" [whenLoaded {
                     tq loadobject [file join [pwd] survey.zelk]
                     e2eWhen {[tq tellObject red transparencyLevel] == 1} {
                         tq tellObject survey_zelk delete
                         e2eWhen {[llength [tq address list Posable.Object]] == 1} {set ::moved 1}
                     }
                 }]] fading.tqx] status looks
    list $status [chartAllRed $looks] [lindex $looks 4] $looks
} -match glob -result {0 1 0 *}

file delete -force $base
cleanupTests
