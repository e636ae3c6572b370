# End-to-end colour edit: the colour-table editor's sub-commands paint every
# entry of the scene's table red, and the main window's terrain turns red
# where the user sees it: in the X server's picture of the window, and in
# GL's front buffer, where each frame is shown and refined (what Togl's
# takephoto reads).

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder clutcolours

source [file join [file dirname [info script]] ../support/display.tcl]

set xpixel [file join [file dirname [file normalize [info script]]] ../support/xpixel.py]

test e2e-clutcolours-1.1 {an edited colour shows on the terrain in the main window} -constraints {
    program display
} -setup {
    set dir [freshRun colours]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    file copy [file join [file dirname [info script]] ../../data/demo/seabed.zelk] $work
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition @XPIXEL@ [list $xpixel]] {
        @WHEN@
        @PICTURE@
        set ::red {^#[c-f].[0-3].[0-3].$}
        # The X server's colours of points over the terrain (the middle of
        # the window, where the loaded tile is framed): how many are red,
        # and how many are not the black background.
        proc screenColours {} {
            set points {}
            for {set x 260} {$x <= 540} {incr x 20} {
                for {set y 270} {$y <= 360} {incr y 15} {
                    lappend points $x $y
                }
            }
            set colours [exec /usr/bin/python3 @XPIXEL@ [winfo id $::toglPath(main)] {*}$points]
            list [llength [lsearch -all -regexp $colours $::red]] \
                [expr {[llength $colours] - [llength [lsearch -all -exact $colours #000000]]}] \
                [llength $colours]
        }
        proc finish {} {
            set out [open @RESULT@ w]
            puts $out $::answers
            close $out
            tq exit
        }
        proc stage {} {
            showClutEditor
            showColorKey
            # Beside the main window, not over it: the X picture is read.
            wm geometry .cluted +850+0
            wm geometry .key +850+450
            update
            whenSeen {[lindex [set ::last [screenColours]] 1] > 0.9 * [lindex $::last 2]} edit
        }
        # The terrain is on the screen, in none of the table's colours red.
        proc edit {} {
            lassign $::last red shown all
            set ::answers [list [expr {$red == 0 && $shown > 0.9 * $all}]]
            set ed .cluted.gl
            set last [$ed clutelement end index]
            for {set i 0} {$i <= $last} {incr i} {
                $ed clutelement $i setColor 255 0 0
            }
            whenSeen {[lindex [set ::last [screenColours]] 0] > 0.9 * [lindex $::last 2]} onScreen
        }
        proc onScreen {} {
            lassign $::last red shown all
            lappend ::answers [expr {$red > 0.9 * $all}]
            whenSeen {[lindex [set ::last [pixelsLike [mainPicture] $::red]] 0] > 5000} refined
        }
        # The refined picture in GL's front buffer: the tile red across the middle.
        proc refined {} {
            lassign $::last count box
            lassign $box left top right bottom
            lappend ::answers [expr {$count > 5000 && $left < 300 && $right > 500}]
            finish
        }
        e2eWhen {[info exists ::mainWindow] && [winfo width $::mainWindow] > 100 &&
                 [llength [tq address list Posable.Object]] > 0} {after 1000 stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 90000 seabed.zelk] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 1}

file delete -force $base
cleanupTests
