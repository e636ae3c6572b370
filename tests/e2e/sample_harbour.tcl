# End-to-end run of the real program on data/demo/harbour.tqx: the DXF
# harbour plan is drawn where its scene element places it on the demo
# seabed, and the view frames it.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/samples.tcl]
e2eRunFolder sample-harbour
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-sample-harbour-1.1 {the harbour plan is drawn and framed} -constraints {
    program display
} -body {
    lassign [sampleRun harbour.tqx {[lsearch [tq address list Posable.Object] *.harbour] >= 0} \
                 harbour] status answers
    list $status [sampleVerdict $answers harbour]
} -result {0 {harbour 1 1 framed 1}}

file delete -force $base
cleanupTests
