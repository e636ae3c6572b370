# End-to-end run of the viewer as `make run` starts it: scripts/run-viewer.sh
# with no file names runs the real program in data/demo on demo.tqx. The
# seabed tile is in the scene under its label and the main view starts on
# the whole grid: centred on it, at the scale that fits its larger side.

package require tcltest
namespace import ::tcltest::*

set bin [expr {[info exists env(TETHYRA_BIN)] ? $env(TETHYRA_BIN) : ""}]
set top [file dirname [file dirname [file dirname [file normalize [info script]]]]]
set runner [file join $top scripts run-viewer.sh]
testConstraint program [expr {$bin ne "" && [file executable $bin]}]
testConstraint display [info exists env(DISPLAY)]

set base [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
              tethyra-e2e-demo-[pid]-[clock clicks]]

source [file join [file dirname [info script]] ../support/e2e.tcl]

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
    puts $out [string map [list @RESULT@ [list $result]] {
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
        after 1500 report
    }]
    close $out
} -body {
    set status [runWithin $base $runner $bin]
    lassign [readFile $result] folder objects view
    list $status [file tail $folder] $objects $view
} -cleanup {
    file delete -force $base
} -result {0 demo .Posable.Object.seabed {540000 6760000 8000000}}

cleanupTests
