# End-to-end run of the real program on data/demo/stations.tqx: the survey
# stations are drawn on the demo seabed and the view frames them.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/samples.tcl]
e2eRunFolder sample-stations
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-sample-stations-1.1 {the stations are drawn and framed} -constraints {
    program display
} -body {
    lassign [sampleRun stations.tqx {[lsearch [tq address list Posable.Object] *.stations] >= 0} \
                 stations] status answers
    list $status [sampleVerdict $answers stations]
} -result {0 {stations 1 1 framed 1}}

file delete -force $base
cleanupTests
