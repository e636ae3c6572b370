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

test e2e-demo-1.1 {the demo opens on the seabed tile with the view its script frames} -constraints {
    program display
} -setup {
    file delete -force $base
    foreach sub {home tethyra} {
        file mkdir [file join $base $sub]
    }
    set result [file join $base result.txt]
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
    file delete -force $base
    foreach sub {home tethyra} {
        file mkdir [file join $base $sub]
    }
    set result [file join $base result.txt]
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

cleanupTests
