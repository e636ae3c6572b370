# End-to-end run of the real program on data/demo/vessel.tqx: the own ship
# replaying its GPS log and the two AIS targets heard beside it are drawn,
# with the harbour it leaves, and the view frames them.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/samples.tcl]
e2eRunFolder sample-vessel
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-sample-vessel-1.1 {the ship and both AIS targets are drawn and framed} -constraints {
    program display
} -body {
    lassign [sampleRun vessel.tqx {[llength [tq address list Posable.Object.AIS_Targets]] == 2} \
                 {Saga AIS_Targets harbour}] status answers
    list $status [sampleVerdict $answers {Saga AIS_Targets harbour}]
} -result {0 {Saga 1 1 AIS_Targets 1 1 harbour 1 1 framed 1}}

file delete -force $base
cleanupTests
