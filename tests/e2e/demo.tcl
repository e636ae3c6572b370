# End-to-end run of the viewer as `make run` starts it: scripts/run-viewer.sh
# with no file names runs the real program in data/demo on demo.tqx. The
# seabed tile is in the scene under its label and the main view starts on
# the whole grid: centred on it, at the scale that fits its larger side.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder demo

set top [file dirname [file dirname [file dirname [file normalize [info script]]]]]
set runner [file join $top scripts run-viewer.sh]
source [file join [file dirname [info script]] ../support/display.tcl]

# Runs the command with HOME and TETHYRA in dir; answers its exit status,
# or "killed" when it outlives 60 s.
proc runWithin {dir args} {
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     {*}$args 2> [file join $dir stderr.txt] < /dev/null]
    return [awaitRun [open |$command r] 60000]
}

test e2e-demo-1.1 {the demo opens on the seabed tile with the view on the whole grid} -constraints {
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
            # The tile's bounds: x -200 to 1280 km, y 5760 to 7760 km.
            lassign [tq posable get Window.main xyzS] x y z inverseScale
            lappend answers [format "%.0f %.0f %.0f" $x $y $inverseScale]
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
    lassign [readFile $result] folder objects view
    list $status [file tail $folder] $objects $view
} -cleanup {
    file delete -force $base
} -result {0 demo .Posable.Object.seabed {540000 6760000 8000000}}

test e2e-demo-1.2 {the main window shows the seabed tile, not only its background} -constraints {
    program display
} -setup {
    file delete -force $base
    foreach sub {home tethyra} {
        file mkdir [file join $base $sub]
    }
    set result [file join $base result.txt]
    set out [open [file join $base tethyra Tethyra.conf] w]
    puts $out [string map [list @RESULT@ [list $result]] {
        # Samples a 20 x 20 grid of the main window's picture; answers how
        # many samples differ from the top left corner (the background).
        # The picture is refined piece by piece in idle time: on a busy
        # machine it is looked at again, for up to 15 s.
        proc report {{tries 30}} {
            global toglPath
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            set width [image width shot]
            set height [image height shot]
            set background [shot get 0 0]
            set differing 0
            for {set i 0} {$i < 20} {incr i} {
                for {set j 0} {$j < 20} {incr j} {
                    set x [expr {($width - 1) * $i / 19}]
                    set y [expr {($height - 1) * $j / 19}]
                    if {[shot get $x $y] ne $background} {
                        incr differing
                    }
                }
            }
            set centre [shot get [expr {$width / 2}] [expr {$height / 2}]]
            if {($centre eq $background || $differing < 10) && $tries > 0} {
                after 500 [list report [expr {$tries - 1}]]
                return
            }
            set out [open @RESULT@ w]
            puts $out [list $width $height $differing [expr {$centre ne $background}]]
            close $out
            tq exit
        }
        # The command-line files load at the first idle pass; the frame
        # and its refinement follow.
        after 3000 report
    }]
    close $out
} -body {
    set status [runWithin $base $runner $bin]
    lassign [readFile $result] width height differing centreShown
    # The tile covers the middle of the view, about a tenth of the window.
    list $status [expr {$width > 0 && $height > 0}] [expr {$differing >= 10}] $centreShown
} -cleanup {
    file delete -force $base
} -result {0 1 1 1}

cleanupTests
