# End-to-end run of the real program with a terrain tile and a coordinate
# grid of our own small files: the rubber band lent by `tq tellObject ...
# rubberband` and the key h (sent as the window's key binding sends it)
# hide the tile's cells, which leave the main window's refined picture
# while the grid's lines show; r brings them back where they were; getat
# and copy answer.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder terrain
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-terrain-1.1 {the band hides and restores the tile in the main window's picture; the grid draws its lines} -constraints {
    program display
} -setup {
    set dir [freshRun terrain]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file mkdir $work
    writeFile [file join $work seabed.zelk] [levelTileText 40 40 10 50]
    writeFile [file join $work frame.cga] "BEGIN COORD 1.0\nDIMENSIONS XYZ 400 400 100\nREFERENCE LOCAL\nLINECOLOR 1 0 0\nLOCAL_ORIGIN 0 0 60\nGRID XY MIN SPACING_EVEN 50\n"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        # The tile's colour (height 50 through the default table) and the
        # grid's pure red. GL's front buffer holds a picture only once the
        # window has been refined after a change; before that it may hold
        # any bytes. So each step waits for a picture that only the change
        # can give: the grid is loaded after the key h, and the tile comes
        # back under the grid only after r.
        set ::tile {^#c[2-4]d[0-2]5[0-1]$}
        set ::red {^#[c-f].[0-3].[0-3].$}
        proc ::key {letter} {
            global toglPath
            scan $letter %c code
            toglInput $toglPath(main) keyboard 10 10 0 $letter 0 $code
        }
        # The tile's and the grid's pixels (counts and boxes) in ::last;
        # true when they are what the previous look found: the refining
        # pass, which draws the tile a few rows at a time, has finished.
        # Every fourth pixel of every fourth row is enough for a 400 x 135
        # pixel tile, and keeps each look short: the program refines only
        # between looks.
        set ::last {}
        proc ::steady {} {
            global toglPath
            catch {image delete ::terrainShot ::terrainQuarter}
            image create photo ::terrainShot
            $toglPath(main) takephoto ::terrainShot
            image create photo ::terrainQuarter
            ::terrainQuarter copy ::terrainShot -subsample 4 4
            set picture [::terrainQuarter data]
            set previous $::last
            set ::last [list [pixelsLike $picture $::tile] [pixelsLike $picture $::red]]
            expr {$::last eq $previous}
        }
        proc ::finish {} {
            set out [open @RESULT@ w]
            puts $out $::answers
            close $out
            tq exit
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            set ::answers {}
            lappend ::answers [catch {tq loadobject [file join [pwd] seabed.zelk]} m]
            whenSeen {[::steady] && [lindex $::last 0 0] > 500} shown
        }
        # The band lent to the tile and the key h hide every cell but the
        # band's far row and column: the tile leaves the picture.
        proc ::shown {} {
            set ::shown [lindex $::last 0]
            lappend ::answers band [catch {tq tellObject Object.seabed_zelk rubberband} m]
            ::key h
            lappend ::answers heightHidden [tq tellObject Object.seabed_zelk getat 105 105]
            lappend ::answers cga [catch {tq loadobject [file join [pwd] frame.cga]} m]
            whenSeen {[::steady] && [lindex $::last 1 0] > 12 &&
                      [lindex $::last 0 0] < [lindex $::shown 0] / 20} hidden
        }
        # The key r with the band again: the whole tile is back where it was.
        proc ::hidden {} {
            set ::hidden $::last
            lappend ::answers band [catch {tq tellObject Object.seabed_zelk rubberband} m]
            ::key r
            lappend ::answers heightRestored [tq tellObject Object.seabed_zelk getat 105 105]
            whenSeen {[::steady] && [lindex $::last 1 0] > 12 &&
                      [lindex $::last 0 0] > [lindex $::shown 0] * 8 / 10} restored
        }
        proc ::restored {} {
            set count [lindex $::shown 0]
            # The tile (400 m square at height 50) lies under the grid (400 m
            # square at 60) in the same picture, whatever the view: back in
            # its place, not a part of it.
            lassign [lindex $::last 0 1] left top right bottom
            lassign [lindex $::last 1 1] gridLeft gridTop gridRight gridBottom
            set marginX [expr {($gridRight - $gridLeft) / 10}]
            set marginY [expr {($gridBottom - $gridTop) / 10}]
            set underGrid [expr {$left >= $gridLeft - $marginX && $right <= $gridRight + $marginX &&
                                 $top >= $gridTop - $marginY && $bottom <= $gridBottom + $marginY &&
                                 $right - $left >= 8 * $marginX && $bottom - $top >= 8 * $marginY}]
            lappend ::answers pictures [list [expr {$count > 500}] \
                [expr {[lindex $::hidden 0 0] < $count / 20}] [expr {[lindex $::hidden 1 0] > 12}] \
                [expr {[lindex $::last 0 0] > $count * 8 / 10}] $underGrid]
            lappend ::answers getat [tq tellObject Object.seabed_zelk getat 105 105]
            lappend ::answers copy [tq tellObject Object.seabed_zelk copy 0 0 9 9]
            ::finish
        }
        e2eWhen {[info exists toglPath(main)] && [winfo width $toglPath(main)] > 100} {after 1000 ::stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 90000] status pid errors
    set answers [readFile $result]
    set got [lrange $answers 1 end]
    list $status [lindex $answers 0] [dict get $got band] [dict get $got heightHidden] \
        [dict get $got cga] [dict get $got heightRestored] [dict get $got pictures] \
        [dict get $got getat] [dict get $got copy]
} -result {0 0 0 -10000000.000000 0 50.000000 {1 1 1 1 1} 50.000000 .Posable.Object.seabed_zelk_copy_0_0}

file delete -force $base
cleanupTests
