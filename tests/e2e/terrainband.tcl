# End-to-end run of the real program with a terrain tile of our own: the
# rubber band lent by `tq tellObject ... rubberband` is a scene object,
# drawn in the main window as the X server shows it, with its handles, and
# dragged by its far handle with the pointer as any rubber band; the key h
# (sent as the window's key binding sends it) then hides the block the band
# selects, not the whole tile; a band lent to a tile that is deleted
# leaves the picture with it. The picture is read from the X server, so
# the runs go alone.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder terrainband
source [file join [file dirname [info script]] ../support/display.tcl]
# Each look at the X server's picture takes seconds on a loaded machine;
# the first run waits for four settled pictures, the second for three:
# five minutes for both.
set deadline [expr {[clock milliseconds] + 300000}]

# What both runs define in the program: the colours they count, the
# answers they gather, and the looks at the picture.
set bandLooks {
        # The tile's colour (height 50 through the default table), the
        # band's walls, and its handles' markers (blue in grey).
        set ::tile {^#c[2-4]d[0-2]5[0-1]$}
        set ::band {^#e6cc66$}
        set ::handle {^#(6666cc|b[23]b[23]b[23])$}
        set ::answers {}
        # The counts and boxes of the tile's, the band's and the handles'
        # pixels in the picture the X server shows.
        proc ::look {} {
            set ::picture [shownPicture]
            set ::seen [list [pixelsLike $::picture $::tile] [pixelsLike $::picture $::band] \
                            [pixelsLike $::picture $::handle]]
        }
        # Looks again; true when the picture is what the previous look
        # found: the refining pass, which draws the tile a few rows at a
        # time, has finished.
        set ::seen {}
        proc ::steady {} {
            set previous $::seen
            look
            expr {$::seen eq $previous}
        }
        proc ::count {which} {
            lindex $::seen [lsearch -exact {tile band handle} $which] 0
        }
        proc ::box {which} {
            lindex $::seen [lsearch -exact {tile band handle} $which] 1
        }
        # The tile seen obliquely from the south, the whole of it in view.
        proc ::stage {} {
            tqtime stop
            tq widgets off
            lappend ::answers [catch {tq loadobject [file join [pwd] seabed.zelk]} m]
            tq posable set Window.main xyzhprs 200 200 50 0 45 0 0.0005
            whenSeen {[steady] && [count tile] > 2000} lend
        }
}

# A fresh run of that name over a level tile, seabed.zelk, whose
# configuration is the definitions above and the script; answers its
# folder.
proc bandRun {name script} {
    set dir [freshRun $name]
    writeFile [file join $dir work seabed.zelk] [levelTileText 40 40 10 50]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $::e2eWhenDefinition \
        $::e2ePictureDefinition [e2eReportDefinition [file join $dir result.txt]] $::bandLooks \
        $script] \n]
    return $dir
}

test e2e-terrainband-1.1 {the band lent to a tile shows, drags by its handle and selects its block} -constraints {
    program display
} -setup {
    set dir [bandRun terrain-band {
        proc ::lend {} {
            set ::before [count tile]
            lappend ::answers [catch {tq tellObject Object.seabed_zelk rubberband} m]
            whenSeen {[steady] && [count band] > 200 && [count handle] > 4} banded
        }
        # The band stands on the tile's edges; its far handle (the north-
        # east corner) is the topmost marker. A drag takes it to the middle
        # of the tile's picture.
        proc ::banded {} {
            lassign [box tile] left top right bottom
            lassign [box band] bandLeft bandTop bandRight bandBottom
            lappend ::answers [expr {$bandLeft <= $left + 4 && $bandRight >= $right - 4 &&
                                     $bandTop <= $top + 4 && $bandBottom >= $bottom - 4}]
            set handleTop [lindex [box handle] 1]
            set xs {}
            set ys {}
            set y 0
            foreach row $::picture {
                if {$y <= $handleTop + 8} {
                    foreach i [lsearch -all -regexp $row $::handle] {
                        lappend xs [expr {2 * $i}]
                        lappend ys $y
                    }
                }
                incr y 2
            }
            set hx [expr {round([tcl::mathop::+ {*}$xs] / double([llength $xs]))}]
            set hy [expr {round([tcl::mathop::+ {*}$ys] / double([llength $ys]))}]
            set tx [expr {($left + $right) / 2}]
            set ty [expr {($top + $bottom) / 2}]
            # Moved at least half way down: the far side follows the pointer.
            set ::target [expr {$hy + ($ty - $hy) / 2}]
            set w $::toglPath(main)
            $w motion $hx $hy 0 0
            $w mouse $hx $hy 0 1 0
            $w motion [expr {($hx + $tx) / 2}] [expr {($hy + $ty) / 2}] 0 256
            $w motion $tx $ty 0 256
            $w mouse $tx $ty 0 1 1
            whenSeen {[steady] && [llength [box band]] && [lindex [box band] 1] > $::target} dragged
        }
        # The band's far side now runs across the middle: h hides its
        # block (about a quarter of the tile) and takes the band back.
        proc ::dragged {} {
            lappend ::answers [expr {[llength [box band]] && [lindex [box band] 1] > $::target}]
            scan h %c code
            toglInput $::toglPath(main) keyboard 10 10 0 h 0 $code
            lappend ::answers [tq tellObject Object.seabed_zelk getat 105 105] \
                [tq tellObject Object.seabed_zelk getat 300 300]
            whenSeen {[steady] && [count band] == 0 && [count tile] < $::before * 9 / 10} hidden
        }
        proc ::hidden {} {
            set left [count tile]
            lappend ::answers [expr {$left > $::before * 4 / 10 && $left < $::before * 9 / 10}] [count band]
            finish $::answers
        }
        e2eWhen {[info exists toglPath(main)] && [winfo width $toglPath(main)] > 100} {after 1000 ::stage}
    }]
    set result [file join $dir result.txt]
} -body {
    runAndRead $dir $result -wait 170000
} -result {0 0 0 1 1 -10000000.000000 50.000000 1 0}

test e2e-terrainband-1.2 {a band lent to a tile leaves the picture when the tile is deleted, with no key} -constraints {
    program display
} -setup {
    set dir [bandRun terrain-band-deleted {
        proc ::lend {} {
            lappend ::answers [catch {tq tellObject Object.seabed_zelk rubberband} m]
            whenSeen {[steady] && [count band] > 200 && [count handle] > 4} banded
        }
        # The tile goes as a script deletes it; no key follows.
        proc ::banded {} {
            set id [lindex [regexp -inline {/object/(\d+)">\d+: seabed_zelk<} [tq htmlInfo object 0]] 1]
            lappend ::answers [catch {tq deleteobject $id} m]
            whenSeen {[steady] && [count tile] == 0} gone
        }
        proc ::gone {} {
            lappend ::answers [count tile] [count band] [count handle]
            finish $::answers
        }
        e2eWhen {[info exists toglPath(main)] && [winfo width $toglPath(main)] > 100} {after 1000 ::stage}
    }]
    set result [file join $dir result.txt]
} -body {
    runAndRead $dir $result -wait 140000
} -result {0 0 0 0 0 0 0}

file delete -force $base
cleanupTests
