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

# netCDF-4 files may hold the scene as a string attribute (ncgen's
# "string :tqx", the Python module's setncattr_string) as well as
# characters; the first loads from the command line, the others through
# the console, and an attribute that holds no single text is refused by
# what it holds.
test e2e-netcdf-1.2 {a netCDF-4 scene whose tqx is a string loads; other kinds are named} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun netcdf4]
    set result [file join $dir result.txt]
    set scene {<TQ><Collection label=\"Harbour\"><Collection label=\"Pier\"/></Collection></TQ>}
    foreach {name attribute} [list \
        string.tqx "string :tqx = \"$scene\" ;" \
        characters.tqx ":tqx = \"[string map {Harbour Quay} $scene]\" ;" \
        strings.tqx {string :tqx = "<TQ>", "</TQ>" ;} \
        numbers.tqx {:tqx = 1, 2 ;} \
        empty.tqx {string :tqx = "" ;}] {
        set cdl [file join $dir [file rootname $name].cdl]
        writeFile $cdl "netcdf scene {\n// global attributes:\n\t\t$attribute\n}"
        exec ncgen -k nc4 -o [file join $dir work $name] $cdl
    }
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        [e2eReportDefinition $result] {
        after 1500 {e2eWhen {[llength [tq address list Posable.Object.Harbour]] > 0} {
            set answers [list [tq address list Posable.Object.Harbour]]
            foreach name {characters.tqx strings.tqx numbers.tqx empty.tqx} {
                lappend answers [catch {tq loadobject [file join [pwd] $name]} message] \
                    [string range $message [string first : $message] end]
            }
            lappend answers [tq address list Posable.Object.Quay]
            finish $answers
        }}
    }] \n]
} -body {
    runAndRead $dir $result string.tqx
} -result [list 0 .Posable.Object.Harbour.Pier 0 {} \
               1 {: the netCDF file's tqx attribute holds 2 strings, not one} \
               1 {: the netCDF file's tqx attribute is of type int, not text} \
               1 {: no scene (tqx attribute) in the netCDF file} \
               .Posable.Object.Quay.Pier]

file delete -force $base
cleanupTests
