# End-to-end run of the real program with a line, a caption, a label, a
# rubber band, the 3-D cursor and a ruler post, all of our own making: read
# back from the main window's picture where a user sees them, each gone
# when hidden or switched off. The cursor and the ruler are driven by the
# window's own key, motion and button events. Every picture is read from
# the X server (what the window shows), not from GL's front buffer, which
# now and then reads back stale or half-drawn (see e2e.tcl); so the run
# goes alone.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder lines

source [file join [file dirname [info script]] ../support/display.tcl]

set xpixel [file join [file dirname [file normalize [info script]]] ../support/xpixel.py]

test e2e-lines-1.1 {a line, a caption, a label, a rubber band, the cursor and a ruler post show in the main window and hide} -constraints {
    program display
} -setup {
    set dir [freshRun lines]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # A red line across the view, 5 above its height and 100 ahead.
    writeFile [file join $work track.tqx] {<?xml version="1.0"?>
<TQ><Object type="Line" label="Track" color="1 0 0"><Node>-10 100 5</Node><Node>10 100 5</Node></Object></TQ>}
    # A caption in the lower left corner: yellow on a blue box, shown at every time.
    writeFile [file join $work note.cap] "BEGIN CAPTION 1.0\nN_RECORDS 1\nTEXT \"Survey start\"\nFONT HELVETICA_18\nCOLOR 1 1 0\nBACKGROUND COLOR 0 0 1 1 BOX ROBUST\nLOCATION -0.9 -0.9\nLOCAL_ORIGIN 0 0 0\nNEW -1000000000 4000000000"
    # A label hanging right of the middle, on a magenta box.
    writeFile [file join $work buoy.label] "BEGIN LABEL 1.0\nTEXT \"Buoy\"\nFONT HELVETICA_18\nCOLOR 1 1 1\nBACKGROUND COLOR 1 0 1 1 BOX ROBUST\nINTEREST POINT 5 100 -5\nLOCAL_ORIGIN 0 0 0"
    # A green strip for the ruler to stand on, right of the middle and low.
    writeFile [file join $work ground.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\nLOCAL_ORIGIN 0 0 0\nNEW 4\n2 100 -8 0 1 0\n12 100 -8 0 1 0\n2 100 -12 0 1 0\n12 100 -12 0 1 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition @XPIXEL@ [list $xpixel]] {
        @WHEN@
        @PICTURE@
        array set ::colours {
            red {^#[c-f].[0-3].[0-3].$}
            yellow {^#[c-f].[c-f].[0-3].$}
            blue {^#[0-3].[0-3].[c-f].$}
            magenta {^#[c-f].[0-3].[c-f].$}
            band {^#e6cc66$}
            cursor {^#4c6680$}
        }
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc seen {} {
            set picture [shownPicture]
            set found {}
            foreach name {red yellow blue magenta band cursor} {
                lappend found $name [pixelsLike $picture $::colours($name)]
            }
            set found
        }
        proc stage {} {
            tq widgets off
            tq loadobject track.tqx
            tq loadobject note.cap
            tq loadobject buoy.label
            tq loadobject ground.gdt
            tq newobject RubberBandObject band -15 100 -10
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            whenSeen {[lindex [dict get [set ::last [seen]] red] 0] >= 20 &&
                      [lindex [dict get $::last blue] 0] >= 20} look
        }
        # The counts of every colour, in their order.
        proc counts {s} {
            lmap {name found} $s {lindex $found 0}
        }
        proc look {} {
            set s $::last
            # The line runs across the view 5 units above the middle; the
            # caption's box stands at 5 % from the lower left corner with
            # its yellow text inside (a font's descent may reach its lower
            # edge, in the rows sampled); the label's box is centred on its
            # point; the band's walls show.
            set w [winfo width $::toglPath(main)]
            set h [winfo height $::toglPath(main)]
            lassign [dict get $s red] count box
            lassign $box left top right bottom
            lassign [ahead -10 5 10 5] lineLeft lineY lineRight
            set ::answers [list [expr {$count > 100 && $left <= $lineLeft + 3 &&
                                       $right >= $lineRight - 3 &&
                                       $top >= $lineY - 21 && $bottom <= $lineY + 5}]]
            set caption [lindex [dict get $s blue] 1]
            lassign [lindex [dict get $s yellow] 1] l t r b
            set x [expr {round(0.05 * $w)}]
            set y [expr {round(0.95 * $h)}]
            lappend ::answers [near $caption [list [expr {$x - 4}] [expr {$y - 16}] \
                                                  [expr {$x + 104}] [expr {$y + 4}]] 4] \
                [expr {$l > [lindex $caption 0] && $r < [lindex $caption 2] &&
                       $t > [lindex $caption 1] && $b <= [lindex $caption 3]}]
            lassign [lindex [dict get $s magenta] 1] l t r b
            lassign [ahead 5 -5] labelX labelY
            lappend ::answers [expr {abs(($l + $r) / 2 - $labelX) <= 4 &&
                                     abs(($t + $b) / 2 - $labelY) <= 4}] \
                [expr {[lindex [dict get $s band] 0] > 20}] [lindex [dict get $s cursor] 0]
            # Cursor mode (key c), the pointer low in the window: the
            # cursor's row runs across the window at the pointer's height
            # (its left half lies behind the band, whose second end is at
            # the view's origin).
            set w $::toglPath(main)
            $w motion 400 450 0 0
            $w keyboard 400 450 0 c 0 99
            $w keyboard 400 450 0 c 1 99
            $w motion 402 450 0 0
            whenSeen {[lindex [set ::last [pixelsLike [shownPicture] $::colours(cursor)]] 0] > 150} \
                cursorOn
        }
        proc cursorOn {} {
            lassign $::last count box
            lassign $box left top right bottom
            lappend ::answers [expr {$count > 150 && $left <= 402 &&
                                     $right >= [winfo width $::toglPath(main)] - 10 &&
                                     abs($top - 450) <= 2 && abs($bottom - 450) <= 2}]
            # Cursor mode off.
            set w $::toglPath(main)
            $w keyboard 402 450 0 c 0 99
            $w keyboard 402 450 0 c 1 99
            # The ruler tool (key r), a press on the green strip at
            # (8.1, 100, -10.1): a post stands at the point pressed, its
            # white line running up and down the window through it.
            set ::postBefore [postPixels]
            lassign [ahead 8.1 -10.1] x y
            $w keyboard $x $y 0 r 0 114
            $w keyboard $x $y 0 r 1 114
            $w motion $x $y 0 0
            $w mouse $x $y 0 1 0
            $w mouse $x $y 0 1 1
            whenSeen {[postPixels] >= 3} postShown
        }
        # White pixels the X server shows in a short row across the post's
        # place at each of three heights, above and below the strip.
        proc postPixels {} {
            set points {}
            foreach z {10.1 2.5 -13.2} {
                lassign [ahead 8.1 $z] post y
                for {set x [expr {$post - 3}]} {$x <= $post + 3} {incr x} {
                    lappend points $x $y
                }
            }
            set colours [exec /usr/bin/python3 @XPIXEL@ [winfo id $::toglPath(main)] {*}$points]
            llength [lsearch -all -exact $colours #ffffff]
        }
        proc postShown {} {
            set post [lsearch -inline -glob [tq address list Posable.Object] *.ruler_*]
            lassign [tq posable get $post xyz] x y z
            lappend ::answers $::postBefore [expr {[postPixels] >= 3}] \
                [expr {abs($x - 8.1) < 0.3 && abs($y - 100) < 0.5 && abs($z + 10.1) < 0.3}]
            tq tellObject $post hide
            whenSeen {[postPixels] == 0} postHidden
        }
        proc postHidden {} {
            lappend ::answers [postPixels]
            # Everything else hidden: nothing of theirs is left.
            foreach name {Track note_cap buoy_label band} {
                tq tellObject $name hide
            }
            whenSeen {[tcl::mathop::+ {*}[set ::last [counts [seen]]]] == 0} {
                lappend ::answers $::last
                finish $::answers
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 90000
} -result {0 1 1 1 1 1 0 1 0 1 1 0 {0 0 0 0 0 0}}

test e2e-lines-2.1 {over a surface the 3-D cursor's dot, row and distance are drawn at the pointer} -constraints {
    program display
} -setup {
    set dir [freshRun cursor]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # A grey wall 100 ahead over the left half of the view, from below its
    # bottom to above its top.
    writeFile [file join $work wall.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-40 100 40 0.4 0.4 0.4\n-1 100 40 0.4 0.4 0.4\n-40 100 -40 0.4 0.4 0.4\n-1 100 -40 0.4 0.4 0.4"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        # The cursor's row and dot; its distance text.
        array set ::colours {
            cursor {^#4c6680$}
            distance {^#4[cd]e[56]8[01]$}
        }
        proc stage {} {
            tq widgets off
            tq loadobject wall.gdt
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            whenSeen {[lindex [pixelsLike [shownPicture] {^#[4-9a-f].[4-9a-f].[4-9a-f].$}] 0] > 1000} point
        }
        # The pointer a quarter across and a third down the window, on the
        # wall: cursor mode (key c) places the cursor under it.
        proc point {} {
            set w $::toglPath(main)
            set ::px [expr {[winfo width $w] / 4 / 2 * 2}]
            set ::py [expr {[winfo height $w] / 3 / 2 * 2}]
            $w motion $::px $::py 0 0
            $w keyboard $::px $::py 0 c 0 99
            $w keyboard $::px $::py 0 c 1 99
            $w motion [expr {$::px + 2}] $::py 0 0
            whenSeen {[lindex [set ::last [pixelsLike [shownPicture] $::colours(cursor)]] 0] > 100} look
        }
        proc look {} {
            set picture [shownPicture]
            lassign [pixelsLike $picture $::colours(cursor)] count box
            lassign $box left top right bottom
            set px [expr {$::px + 2}]
            # The row runs across the window at the pointer's height, the
            # dot on it under the pointer.
            set answers [list [expr {$count > 100 && abs($top - $::py) <= 4 && abs($bottom - $::py) <= 4}]]
            # The distance text stands just above and right of the pointer
            # (its line to the eye runs off from there).
            set rows [lrange $picture [expr {($::py - 30) / 2}] [expr {$::py / 2}]]
            set near [lmap row $rows {lrange $row [expr {$px / 2}] [expr {($px + 160) / 2}]}]
            lappend answers [expr {[lindex [pixelsLike $near $::colours(distance)] 0] > 20}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 90000
} -result {0 1 1}

file delete -force $base
cleanupTests
