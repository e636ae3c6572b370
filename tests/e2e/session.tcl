# End-to-end run of the real program recording a session of its main view
# and playing it back: the view comes back as it was recorded, at the
# demo's scale of 1:5,000,000 and at an odd one, every number of the
# recorded line reading back as the value it was.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder session

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-session-1.1 {a recorded session replays the view it recorded} -constraints {
    program display
} -setup {
    set dir [freshRun session]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @REPORT@
        proc view {} {
            tq posable get Window.main xyzhprS
        }
        proc recordedLine {file} {
            set in [open $file]
            set lines [split [read $in] \n]
            close $in
            lsearch -inline -glob $lines {tq posable set Window.main *}
        }
        proc stage {} {
            global toglPath
            set window $toglPath(main)
            tq widgets off
            set answers {}
            foreach {name scale} {far 5000000 odd 123456} {
                set file [file join [pwd] $name.tcl]
                tq posable set Window.main xyzhpS 0 0 100 0 0 1000
                $window recorder record $file
                tq posable set Window.main xyzhpS 454275.123456789 7114401.987654321 540000.5 \
                    12.3456789 -60.87654321 $scale
                set recorded [view]
                $window recorder stop
                # Back where it started, then the session played back.
                tq posable set Window.main xyzhpS 0 0 100 0 0 1000
                $window recorder play $file
                set line [recordedLine $file]
                lappend answers $name [expr {[view] eq $recorded}] [lrange $line 0 4] \
                    [expr {[lindex $line 5] == 1.0 / $scale}]
            }
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped $toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -cleanup {
    file delete -force $base
} -result {0 far 1 {tq posable set Window.main sxyzph} 1 odd 1 {tq posable set Window.main sxyzph} 1}

cleanupTests
