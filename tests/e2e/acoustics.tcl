# End-to-end run of the real program with the acoustics objects: a
# multibeam sonar file of one record, loaded through the console's tq
# loadobject, shows its fan of saturated cells in the main window once the
# first idle step has read the record; a beam pattern made by tq newobject
# then draws its surface and scale where the fan was.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder acoustics

source [file join [file dirname [info script]] ../support/display.tcl]

# One kind-10 record: header (tag, kind, length, date, time, fraction),
# then a data block of range 50 m whose samples are all at full scale.
proc sonarRecord {} {
    set header [binary format a3cSx2a11xa8xa2 837 10 8192 05-MAR-2004 12:34:56 .5]
    append header [string repeat \0 [expr {100 - [string length $header]}]]
    set block [binary format x7cx4 50]
    append block [string repeat \xff [expr {500 * 16}]]
    append block [string repeat \0 [expr {8092 - [string length $block]}]]
    return $header$block
}

test e2e-acoustics-1.1 {the sonar fan and the beam pattern show in the main window} -constraints {
    program display
} -setup {
    set dir [freshRun acoustics]
    set result [file join $dir result.txt]
    set sonar [file join $dir tethyra fan.837]
    set out [open $sonar wb]
    puts -nonewline $out [sonarRecord]
    close $out
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @SONAR@ [list $sonar] @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # The main view at the origin looks north along y; the sonar hangs
        # 120 units ahead, its fan opening downwards in the x-z plane.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::whiteBefore [countColour {255 255 255} 4]
            tq loadobject @SONAR@
            tq posable set Object.deltat xyz 0 120 25
            after 500 [list fan [e2eUntil]]
        }
        proc fan {until} {
            set white [expr {[countColour {255 255 255} 4] - $::whiteBefore}]
            if {$white < 200 && [clock milliseconds] < $until} {
                after 200 [list fan $until]
                return
            }
            set answers [list [expr {$white >= 200}] [tq tellObject deltat beamCount]]
            tq deleteobject [lindex [regexp -inline {/object/(\d+)">\d+: deltat<} [tq htmlInfo object 0]] 1]
            after 300 [list gone $answers [e2eUntil]]
        }
        proc gone {answers until} {
            set white [expr {[countColour {255 255 255} 4] - $::whiteBefore}]
            if {$white > 20 && [clock milliseconds] < $until} {
                after 200 [list gone $answers $until]
                return
            }
            lappend answers [expr {$white <= 20}]
            set ::background [countColour [list 0 0 0] 4]
            tq newobject BeamPattern bp
            tq posable set Object.bp xyz 0 120 -10
            tq posable set Object.bp s 40
            after 500 [list pattern $answers [e2eUntil]]
        }
        proc pattern {answers until} {
            set covered [expr {$::background - [countColour [list 0 0 0] 4]}]
            if {$covered < 200 && [clock milliseconds] < $until} {
                after 200 [list pattern $answers $until]
                return
            }
            finish [concat $answers [list [expr {$covered >= 200}] \
                [catch {tq tellObject bp setNM 8}] [tq tellObject bp setNM 8 1]]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 25 1 1 1 {}}

file delete -force $base
cleanupTests
