# End-to-end run of the real program with swath streams of our own small
# files, read back from the picture the X server shows in the main window
# (as a user sees it, not GL's buffers): the buffer of recent swaths and
# the ship stay in every picture while the stream reads its swaths and
# while the window refines after it; and a stream loaded again after
# tq clearScene draws its cells as the first one did.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder swaths

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-swaths-1.1 {a swath stream's buffer and ship in every picture shown, and its cells after a cleared scene} -constraints {
    program display
} -setup {
    set dir [freshRun swaths]
    set result [file join $dir result.txt]
    set data [file join $dir tethyra]
    # Sixty swaths across the view, each of 81 soundings a metre apart,
    # one above the other: a wall of points facing the view.
    set swaths {}
    for {set i 0} {$i < 60} {incr i} {
        append swaths "Pos: (easting northing) 0 120\nAttitude: (roll pitch heading heave) 0 0 0 0\nSoundings: 81\n"
        for {set x -40} {$x <= 40} {incr x} {
            append swaths "$x.0 120.0 [expr {$i % 40 - 20}]\n"
        }
    }
    writeFile [file join $data wall.txt] $swaths
    writeFile [file join $data wall.sws] \
        "BEGIN SWATH_STREAM\nFNAME wall.txt\nFTYPE ascii\nRESOLUTION 1\nHANDLER s\n"
    # Forty-one swaths along a ramp ahead, a metre apart: cells of a
    # surface.
    set swaths {}
    for {set y 100} {$y <= 140} {incr y} {
        append swaths "Pos: (easting northing) 0 $y\nAttitude: (roll pitch heading heave) 0 0 0 0\nSoundings: 41\n"
        for {set x -20} {$x <= 20} {incr x} {
            append swaths "$x.0 $y.0 [expr {$y - 120}]\n"
        }
    }
    writeFile [file join $data ramp.txt] $swaths
    writeFile [file join $data ramp.sws] \
        "BEGIN SWATH_STREAM\nFNAME ramp.txt\nFTYPE ascii\nRESOLUTION 1\nHANDLER s\n"
    writeFile [file join $data Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @DATA@ [list $data] @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # What the X server shows, every fourth pixel of every fourth row (a
        # whole picture is slow to read on a busy machine); none while the
        # window is not wholly on the screen.
        proc shown {} {
            shownPicture main 4
        }
        # Pixels other than the black background.
        proc lit {} {
            set count 0
            foreach row [shown] {
                incr count [llength [lsearch -all -not -exact $row #000000]]
            }
            return $count
        }
        # The buffer's points (their own colour) and the ship (lit
        # blue-grey).
        proc swathShown {} {
            set rows [shown]
            list [lindex [pixelsLike $rows {^#ff0080$}] 0] \
                [lindex [pixelsLike $rows {^#[67][0-9a-f][67][0-9a-f][89][0-9a-f]$}] 0]
        }
        # Cells of the shared quadtree: the lit surface, in the colours of
        # the colour table, what is neither the buffer nor the ship.
        proc cells {} {
            set rows [shown]
            set count 0
            foreach row $rows {
                incr count [llength [lsearch -all -not -exact $row #000000]]
            }
            expr {$count - [lindex [pixelsLike $rows {^#ff0080$|^#f0f0ff$|^#[67][0-9a-f][67][0-9a-f][89][0-9a-f]$}] 0]}
        }
        # A swath stream opens a view of its own, whose anchor is drawn in
        # the main window: it goes with its stream.
        proc clearAll {} {
            tq clearScene
            foreach name [array names ::toglPath sub*] {
                subwindowDestroy $name
            }
        }
        # The view at the origin looks north along y, at the swaths 100 to
        # 140 ahead.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::before [lit]
            tq loadobject [file join @DATA@ wall.sws]
            whenSeen {[lindex [swathShown] 0] > 20} wallSeen
        }
        # Both stay while the stream reads its swaths and while the window
        # refines after it: pictures taken one after the other.
        proc wallSeen {} {
            set ::samples {}
            after 10 wallSample
        }
        proc wallSample {} {
            lappend ::samples [swathShown]
            if {[llength $::samples] < 5} {
                after 200 wallSample
                return
            }
            set every 1
            foreach sample $::samples {
                lassign $sample points ship
                set every [expr {$every && $points > 20 && $ship > 8}]
            }
            if {!$every} {
                tq log "swath samples (points ship): $::samples"
            }
            set ::answers [list $every]
            clearAll
            whenSeen {[lit] < $::before + 50} ramp
        }
        proc ramp {} {
            tq loadobject [file join @DATA@ ramp.sws]
            whenSeen {[cells] > 500} rampSeen
        }
        # The same stream loaded again after a cleared scene draws its
        # cells as the first one did (the first stream ever made drew them
        # alone, so the second drew none).
        proc rampSeen {} {
            set ::firstCells [cells]
            clearAll
            whenSeen {[lit] < $::before + 50} rampAgain
        }
        proc rampAgain {} {
            tq loadobject [file join @DATA@ ramp.sws]
            whenSeen {[cells] > 500} rampAgainSeen
        }
        proc rampAgainSeen {} {
            set again [cells]
            if {$again <= 500} {
                tq log "swath cells: $::firstCells first, $again after clearScene"
            }
            lappend ::answers [expr {$::firstCells > 500 && $again > 500}]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 95000] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1}

file delete -force $base
cleanupTests
