# End-to-end run of the real program on data/demo/chart.tqx: the S-57 cell
# data/charts/harbour.000 is drawn and the view frames it.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/samples.tcl]
e2eRunFolder sample-chart
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-sample-chart-1.1 {the chart is drawn and framed} -constraints {
    program display
} -body {
    lassign [sampleRun chart.tqx {[lsearch [tq address list Posable.Object] *.harbour_000] >= 0} \
                 harbour_000] status answers
    list $status [sampleVerdict $answers harbour_000]
} -result {0 {harbour_000 1 1 framed 1}}

file delete -force $base
cleanupTests
