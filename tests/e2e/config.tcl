# End-to-end: the configuration file of the working folder, reached again
# through TETHYRA and ~/.Tethyra by other paths, runs once.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder config

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-config-1.1 {a configuration file reached by three paths runs once} -constraints {
    program
} -setup {
    set dir [freshRun once]
    set result [file join $dir result.txt]
    writeFile [file join $dir work Tethyra.conf] [string map [list @RESULT@ [list $result]] {
        lappend ::confOrder work
        after 500 {
            set out [open @RESULT@ w]
            puts $out [list confOrder $::confOrder]
            close $out
            tq exit
        }
    }]
    # TETHYRA names the working folder by another spelling; ~/.Tethyra
    # holds a link to the working folder's file.
    file mkdir [file join $dir home .Tethyra]
    file link -symbolic [file join $dir home .Tethyra Tethyra.conf] \
        [file join $dir work Tethyra.conf]
} -body {
    lassign [runTethyra $dir -tethyra [file join $dir work .. work]] status pid errors
    list $status [dict get [readFile $result] confOrder] \
        [llength [lsearch -all -glob [split $errors \n] "*Tethyra.conf found in*"]]
} -result {0 work 1}

cleanupTests
