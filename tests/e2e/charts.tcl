# End-to-end run of the real program with an S-57 cell on its command line:
# GDAL and the chart module are not mapped at start-up, and the cell loads
# at the first idle pass through the module: the chart with a node of its
# own, its layers below it.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder charts

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-charts-1.1 {GDAL is loaded with the first chart, not at start-up} -constraints {
    program display
} -setup {
    set dir [freshRun charts]
    set result [file join $dir result.txt]
    file copy [file join $env(TETHYRA_SOURCE) data charts harbour.000] [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::mappedNow {} {
            set in [open /proc/self/maps]
            set maps [read $in]
            close $in
            list [expr {[string first tethyra_s57.so $maps] >= 0}] \
                [expr {[string first libgdal $maps] >= 0}]
        }
        set ::atStart [::mappedNow]
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} {
            set out [open @RESULT@ w]
            puts $out [list $::atStart [::mappedNow] [tq address list Posable.Object] \
                           [tq address list Posable.Object.harbour_000]]
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir harbour.000] status pid errors
    list $status [readFile $result]
} -result [list 0 [list {0 0} {1 1} .Posable.Object.harbour_000 {.Posable.Object.harbour_000.Beacon,_special_purpose/general .Posable.Object.harbour_000.Bridge .Posable.Object.harbour_000.Building,_single .Posable.Object.harbour_000.Buoy,_lateral .Posable.Object.harbour_000.Caution_area .Posable.Object.harbour_000.Dredged_area .Posable.Object.harbour_000.Fog_signal .Posable.Object.harbour_000.Land_area .Posable.Object.harbour_000.Landmark .Posable.Object.harbour_000.Light .Posable.Object.harbour_000.Sounding .Posable.Object.harbour_000.Top_mark}]\n]

file delete -force $base
cleanupTests
