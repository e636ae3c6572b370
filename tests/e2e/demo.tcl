# End-to-end run of the viewer as `make run` starts it: scripts/run-viewer.sh
# with no file names runs the real program in data/demo on demo.tqx. The
# seabed tile is in the scene under its label, the scene's script frames
# the main view on it, and the window's light shades its relief.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder demo

set top [file dirname [file dirname [file dirname [file normalize [info script]]]]]
set runner [file join $top scripts run-viewer.sh]
source [file join [file dirname [info script]] ../support/display.tcl]

# Runs the command with HOME and TETHYRA in dir; answers its exit status,
# or "killed" when it outlives 180 s (a loaded machine slows a run many
# times over).
proc runWithin {dir args} {
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     {*}$args 2> [file join $dir stderr.txt] < /dev/null]
    return [awaitRun [open |$command r] 180000]
}

# Empties the run's HOME and TETHYRA folders; answers the result file's path.
proc freshFolders {} {
    global base
    file delete -force $base
    foreach sub {home tethyra} {
        file mkdir [file join $base $sub]
    }
    return [file join $base result.txt]
}

test e2e-demo-1.1 {the demo opens on the seabed tile with the view its script frames} -constraints {
    program display
} -setup {
    set result [freshFolders]
    set out [open [file join $base tethyra Tethyra.conf] w]
    puts $out [string map [list @RESULT@ [list $result] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc report {} {
            set answers [list [pwd] [tq address list Posable.Object]]
            # The tile's bounds: x -200 to 1280 km, y 5760 to 7760 km; the
            # view is pitched 45 degrees, north up, at 1:5,000,000, and that
            # is its home too.
            lassign [tq posable get Window.main xyzhpS] x y z heading pitch inverseScale
            lappend answers [format "%.0f %.0f %.0f %.0f %.0f" $x $y $heading $pitch $inverseScale]
            lappend answers [format "%.0f %.0f %.0f" {*}[tq posable get Window.main HypS]]
            lappend answers [format %.0f [tq tellObject seabed shadeExaggeration]]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        # The command-line files load at the first idle pass.
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} report}
    }]
    close $out
} -body {
    set status [runWithin $base $runner $bin]
    lassign [readFile $result] folder objects view home shade
    list $status [file tail $folder] $objects $view $home $shade
} -cleanup {
    file delete -force $base
} -result {0 demo .Posable.Object.seabed {540000 6740000 0 45 5000000} {6740000 45 5000000} 20}

test e2e-demo-1.2 {the main window shows the seabed lit and framed} -constraints {
    program display
} -setup {
    set result [freshFolders]
    set out [open [file join $base tethyra Tethyra.conf] w]
    puts $out [string map [list @RESULT@ [list $result] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # The main window's picture as read back from its own front buffer
        # (the window's context made current: the last drawn may be the
        # time bar's), every second pixel of every second row.
        proc picture {} {
            global toglPath
            $toglPath(main) makecurrent
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            set pixels {}
            foreach row [lmap {a b} [shot data] {set a}] {
                lappend pixels {*}[lmap {a b} $row {set a}]
            }
            return $pixels
        }
        # How much of the picture differs from its corner (the background),
        # and in how many colours.
        proc coverage {pixels} {
            set background [lindex $pixels 0]
            set shown 0
            array set colours {}
            foreach p $pixels {
                if {$p ne $background} {
                    incr shown
                    set colours($p) 1
                }
            }
            list [expr {double($shown) / [llength $pixels]}] [array size colours]
        }
        # The share of pixels that are at least 8 units darker in lit than
        # in flat (in any channel).
        proc darker {lit flat} {
            set count 0
            foreach a $lit b $flat {
                scan $a #%2x%2x%2x r1 g1 b1
                scan $b #%2x%2x%2x r2 g2 b2
                if {$r2 - $r1 >= 8 || $g2 - $g1 >= 8 || $b2 - $b1 >= 8} {
                    incr count
                }
            }
            expr {double($count) / [llength $lit]}
        }
        # The picture is refined piece by piece in idle time: it is looked
        # at once the window has drawn it whole, or once e2eUntil's time
        # has passed.
        proc whenDrawn {script {until {}}} {
            if {$until eq {}} {
                set until [e2eUntil]
            }
            if {[lindex [coverage [picture]] 0] < 0.25 && [clock milliseconds] < $until} {
                after 500 [list whenDrawn $script $until]
                return
            }
            after 1000 $script
        }
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc report {} {
            global lit
            set lit [picture]
            lassign [coverage $lit] share colours
            set ::answers [list [expr {$share >= 0.25}] [expr {$colours >= 8}]]
            # The same frame under an ambient light of full strength: the
            # relief's shading is gone.
            tq tellObject Window.main.Light ambient 1 1 1 1
            lappend ::answers [tq tellObject Window.main.Light ambient]
            after 500 [list unlit [e2eUntil]]
        }
        # Once the picture shows the light's change (or the wait gives up):
        # the view moved away and brought home.
        proc unlit {until} {
            set share [darker $::lit [picture]]
            if {$share < 0.05 && [clock milliseconds] < $until} {
                after 500 [list unlit $until]
                return
            }
            lappend ::answers [expr {$share >= 0.05}]
            # Moved away, the view comes home with key h.
            tq posable set Window.main xyzhpS 0 0 0 90 10 20000000
            set ::seen [tq posable get Window.main xyzhpS]
            $::toglPath(main) keyboard 10 10 0 h 0 104
            lappend ::answers [format "%.0f %.0f %.0f %.0f %.0f" \
                                   {*}[lrange [tq posable get Window.main xyzhpS] 0 1] \
                                   {*}[lrange [tq posable get Window.main xyzhpS] 3 5]]
            finish $::answers
        }
        # The command-line files load at the first idle pass; the frame
        # and its refinement follow.
        after 3000 {whenDrawn report}
    }]
    close $out
} -body {
    set status [runWithin $base $runner $bin]
    list $status {*}[readFile $result]
} -cleanup {
    file delete -force $base
} -result {0 1 1 {1 1 1 1} 1 {540000 6740000 0 45 5000000}}

# The blobs of one colour in a part of a picture (rows of #rrggbb words):
# the width and height of each group of pixels of that colour that touch
# or nearly touch.
proc blobSizes {picture colour left top right bottom} {
    set seen [dict create]
    set sizes {}
    for {set y $top} {$y <= $bottom} {incr y} {
        for {set x $left} {$x <= $right} {incr x} {
            if {[dict exists $seen $x,$y] || [lindex $picture $y $x] ne $colour} {
                continue
            }
            set low $y
            set high $y
            set first $x
            set last $x
            set todo [list $x $y]
            dict set seen $x,$y 1
            while {[llength $todo]} {
                set todo [lassign $todo px py]
                set low [expr {min($low, $py)}]
                set high [expr {max($high, $py)}]
                set first [expr {min($first, $px)}]
                set last [expr {max($last, $px)}]
                # The outline of a label's letters: pixels up to 3 apart
                # across and 2 up or down count as touching.
                for {set ny [expr {$py - 2}]} {$ny <= $py + 2} {incr ny} {
                    for {set nx [expr {$px - 3}]} {$nx <= $px + 3} {incr nx} {
                        if {$nx < $left || $nx > $right || $ny < $top || $ny > $bottom ||
                            [dict exists $seen $nx,$ny] || [lindex $picture $ny $nx] ne $colour} {
                            continue
                        }
                        dict set seen $nx,$ny 1
                        lappend todo $nx $ny
                    }
                }
            }
            lappend sizes [expr {$last - $first + 1}] [expr {$high - $low + 1}]
        }
    }
    return $sizes
}

test e2e-demo-1.2 {the scale bars' labels at the middle of the demo's view stand clear of each other} -constraints {
    program display
} -setup {
    set result [freshFolders]
    set out [open [file join $base tethyra Tethyra.conf] w]
    puts $out [string map [list @RESULT@ [list $result] @WHEN@ $e2eWhenDefinition \
                               @XPIXEL@ [list $xpixelScript]] {
        @WHEN@
        # The whole picture as the X server shows it.
        proc picture {} {
            exec /usr/bin/python3 @XPIXEL@ [winfo id $::toglPath(main)] -every 1
        }
        # Kept once the labels' black outlines show on the background.
        proc ready {} {
            set w [winfo width $::toglPath(main)]
            set h [winfo height $::toglPath(main)]
            set black 0
            set ::shown [picture]
            foreach row [lrange $::shown [expr {$h / 2 - 100}] [expr {$h / 2 + 40}]] {
                incr black [llength [lsearch -all -exact \
                                         [lrange $row [expr {$w / 2 - 150}] [expr {$w / 2 + 150}]] #000000]]
            }
            expr {$black >= 100 && $black <= 3000}
        }
        proc report {} {
            set w [winfo width $::toglPath(main)]
            set h [winfo height $::toglPath(main)]
            set out [open @RESULT@ w]
            puts $out [list $w $h $::shown]
            close $out
            tq exit
        }
        # The view the demo's script frames: pitched 45 degrees at
        # 1:5,000,000.
        proc framed {} {
            lassign [tq posable get Window.main pS] pitch inverseScale
            expr {abs($pitch - 45) < 0.5 && abs($inverseScale / 5e6 - 1) < 0.01}
        }
        # The demo's view over a plain blue background: the seabed is
        # hidden, so that the picture does not wait for its refining.
        proc plain {} {
            tq tellObject seabed hide
            $::toglPath(main) bgcolor #203050
            e2eWhen {[ready]} report [expr {[clock milliseconds] + 40000}]
        }
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0 &&
                             [winfo ismapped $::toglPath(main)] && [framed]} plain \
                   [expr {[clock milliseconds] + 40000}]}
    }]
    close $out
} -body {
    set status [runWithin $base $runner $bin]
    lassign [readFile $result] w h picture
    # The labels are light text outlined in black, near the middle: each outline is one label high (two that overlap make
    # one taller blob). The black edges of the axis lines are narrow; the
    # upright axis's edges are left out, so that no label near it joins
    # them.
    set picture [lmap row $picture {
        lreplace $row [expr {$w / 2 - 4}] [expr {$w / 2 + 4}] {*}[lrepeat 9 axis]
    }]
    set sizes [blobSizes $picture #000000 [expr {$w / 2 - 150}] [expr {$h / 2 - 100}] \
                   [expr {$w / 2 + 150}] [expr {$h / 2 + 40}]]
    set labels {}
    foreach {width height} $sizes {
        if {$width >= 12} {
            lappend labels $height
        }
    }
    list $status [expr {[llength $labels] >= 3}] [lsort -integer -unique [lmap height $labels {
        expr {$height > 14 ? $height : [continue]}
    }]]
} -cleanup {
    file delete -force $base
} -result {0 1 {}}

cleanupTests
