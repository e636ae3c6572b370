# End-to-end run of the real program with a line set and a triangle set of
# our own, loaded through tq loadobject: the main window shows the red line
# above the green strip where the view puts them, and each leaves the
# picture when it is hidden. Every picture is read from the X server (what
# the window shows), not from GL's front buffer, which may still hold a
# stale picture of an object long hidden (see e2e.tcl); so the run goes
# alone.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder datasets

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-datasets-1.1 {a line set and a triangle set show in the main window and hide} -constraints {
    program display
} -setup {
    set dir [freshRun datasets]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # A red line 20 wide, 5 above the view's height, 100 ahead.
    writeFile [file join $work track.gdl] "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nLINE ON\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\nSIZE CONSTANT 3\nLOCAL_ORIGIN 0 0 0\nNEW 2\n-10 100 5 1 0 0\n10 100 5 1 0 0"
    # A green strip below it, 20 wide and 5 high, facing the view.
    writeFile [file join $work floor.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-10 100 -5 0 1 0\n10 100 -5 0 1 0\n-10 100 -10 0 1 0\n10 100 -10 0 1 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        set ::red {^#[c-f].[0-3].[0-3].$}
        set ::green {^#[0-3].[4-f].[0-3].$}
        @REPORT@
        # The red and the green pixels (counts and boxes) and the picture's
        # size; none while the window is not wholly shown, so that a wait
        # for a colour to leave never takes a missing picture for it.
        proc seen {} {
            set picture [shownPicture]
            if {![llength $picture]} {
                return {}
            }
            list [pixelsLike $picture $::red] [pixelsLike $picture $::green] \
                [expr {2 * [llength [lindex $picture 0]]}] [expr {2 * [llength $picture]}]
        }
        proc shown {} {
            expr {[llength [set ::last [seen]]] > 0}
        }
        proc stage {} {
            tq widgets off
            tq loadobject track.gdl
            tq loadobject floor.gdt
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            whenSeen {[shown] && [lindex $::last 0 0] >= 20 && [lindex $::last 1 0] >= 20} look
        }
        proc look {} {
            set s $::last
            # The line 3 pixels wide 5 units above the middle, the strip 5
            # to 10 below; the picture as large as the window.
            lassign $s red green width height
            set ::answers [list [near [lindex $red 1] [ahead -10 4.95 10 5.05] 3] \
                               [near [lindex $green 1] [ahead -10 -10 10 -5] 3] \
                               [expr {$width == [winfo width $::toglPath(main)]}] \
                               [expr {$height == [winfo height $::toglPath(main)]}]]
            # Hidden one after the other: each takes only its own pixels.
            tq tellObject track_gdl hide
            whenSeen {[shown] && [lindex $::last 0 0] == 0} lineHidden
        }
        proc lineHidden {} {
            lassign $::last red green
            lappend ::answers [lindex $red 0] [near [lindex $green 1] [ahead -10 -10 10 -5] 3]
            tq tellObject floor_gdt hide
            whenSeen {[shown] && [lindex $::last 1 0] == 0} {
                lappend ::answers [lindex $::last 1 0]
                finish $::answers
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 60000] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 1 1 0 1 0}

file delete -force $base
cleanupTests
