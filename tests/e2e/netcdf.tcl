# End-to-end run of the real program with a scene carried in a netCDF file
# on its command line: netCDF's library is not mapped at start-up, and the
# scene loads through it at the first idle pass.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder netcdf

source [file join [file dirname [info script]] ../support/display.tcl]
testConstraint ncgen [expr {[auto_execok ncgen] ne ""}]

test e2e-netcdf-1.1 {netCDF is mapped with the first netCDF scene, not at start-up} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun netcdf]
    set result [file join $dir result.txt]
    set cdl [file join $dir carried.cdl]
    writeFile $cdl {netcdf carried {
// global attributes:
		:tqx = "<TQ><Collection label=\"Harbour\"><Collection label=\"Pier\"/></Collection></TQ>" ;
}}
    exec ncgen -o [file join $dir work carried.tqx] $cdl
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::mappedNow {} {
            set in [open /proc/self/maps]
            set maps [read $in]
            close $in
            expr {[string first libnetcdf $maps] >= 0}
        }
        set ::atStart [::mappedNow]
        after 1500 {e2eWhen {[llength [tq address list Posable.Object.Harbour]] > 0} {
            set out [open @RESULT@ w]
            puts $out [list $::atStart [::mappedNow] [tq address list Posable.Object.Harbour]]
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir carried.tqx] status pid errors
    list $status [readFile $result]
} -result [list 0 [list 0 1 .Posable.Object.Harbour.Pier]\n]

file delete -force $base
cleanupTests
