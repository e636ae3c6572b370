# End-to-end runs of the real program on each data/demo scene: it opens the
# scene, waits for its objects, stops the scene clock so that the picture
# stands still, and reads the main window back with each of the scene's
# subjects shown and then hidden. A subject is drawn when the two pictures
# differ, and the view frames it when the pixels that differ keep clear of
# the window's edges.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder samples
source [file join [file dirname [info script]] ../support/display.tcl]

set sampleMeasure {
    proc ::pause {ms} {
        after $ms {set ::pauseDone 1}
        vwait ::pauseDone
    }
    # The main window's picture, drawn afresh, as binary PPM data.
    proc ::photo {} {
        global toglPath
        $toglPath(main) render
        catch {image delete ::sampleShot}
        image create photo ::sampleShot
        $toglPath(main) takephoto ::sampleShot
        set data [::sampleShot data -format ppm]
        image delete ::sampleShot
        return $data
    }
    # A picture once it has stood still for 2 s (the refinement and the
    # data's loading have ended: on a loaded machine a step of either may
    # take more than the 300 ms between two pictures), or the last one once
    # e2eUntil's time has passed.
    proc ::stillPhoto {} {
        set last [::photo]
        set stillSince [clock milliseconds]
        set until [::e2eUntil]
        while {[clock milliseconds] - $stillSince < 2000 && [clock milliseconds] < $until} {
            ::pause 300
            set next [::photo]
            if {$next ne $last} {
                set stillSince [clock milliseconds]
            }
            set last $next
        }
        return $last
    }
    # How many pixels of two PPM pictures differ, and the box around them.
    proc ::difference {a b} {
        regexp {^P6\s+(\d+)\s+(\d+)\s+\d+\s} $a header width height
        set start [string length $header]
        set rowBytes [expr {3 * $width}]
        set count 0
        lassign {100000 100000 -1 -1} x0 y0 x1 y1
        for {set y 0} {$y < $height} {incr y} {
            set from [expr {$start + $y * $rowBytes}]
            set to [expr {$from + $rowBytes - 1}]
            set rowA [string range $a $from $to]
            set rowB [string range $b $from $to]
            if {$rowA eq $rowB} {
                continue
            }
            binary scan $rowA cu* bytesA
            binary scan $rowB cu* bytesB
            for {set x 0} {$x < $width} {incr x} {
                set i [expr {3 * $x}]
                if {[lrange $bytesA $i [expr {$i + 2}]] ne [lrange $bytesB $i [expr {$i + 2}]]} {
                    incr count
                    set x0 [expr {min($x0, $x)}]
                    set x1 [expr {max($x1, $x)}]
                    set y0 [expr {min($y0, $y)}]
                    set y1 [expr {max($y1, $y)}]
                }
            }
        }
        return [list $count $x0 $y0 $x1 $y1]
    }
    proc ::measure {subjects resultFile} {
        global toglPath
        # A still picture: the scene clock stops.
        tqtime stop
        set shown [::stillPhoto]
        set answers [list window [list [winfo width $toglPath(main)] [winfo height $toglPath(main)]] \
                         view [tq posable get Window.main xyzhpS]]
        foreach subject $subjects {
            tq tellObject $subject hide
            set hidden [::stillPhoto]
            tq tellObject $subject show
            lappend answers $subject [::difference $shown $hidden]
        }
        set out [open $resultFile w]
        puts $out $answers
        close $out
        tq exit
    }
}

# Runs the program on the scene; answers the program's exit status and what
# the measurement found.
proc sampleRun {scene ready subjects} {
    global env sampleMeasure e2eWhenDefinition
    set dir [freshRun [file rootname $scene]]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @MEASURE@ $sampleMeasure \
        @WHEN@ $e2eWhenDefinition @READY@ [list $ready] @SUBJECTS@ [list $subjects] \
        @RESULT@ [list $result]] {
        @WHEN@
        @MEASURE@
        # The command line's scene loads at the first idle pass.
        after 1000 [list ::e2eWhen @READY@ [list ::measure @SUBJECTS@ @RESULT@]]
    }]
    set status [lindex [runTethyra $dir [file join $env(TETHYRA_SOURCE) data demo $scene]] 0]
    return [list $status [readFile $result]]
}

# For each subject: whether it is drawn (enough pixels change when it is
# hidden) and whether the view frames it (none of them on the window's
# edge); then whether the view left the empty scene's origin.
proc sampleVerdict {answers subjects {enough 20}} {
    lassign [dict get $answers window] width height
    set verdict {}
    foreach subject $subjects {
        lassign [dict get $answers $subject] count x0 y0 x1 y1
        lappend verdict $subject [expr {$count >= $enough}] \
            [expr {$x0 > 0 && $y0 > 0 && $x1 < $width - 1 && $y1 < $height - 1}]
    }
    lappend verdict framed [expr {[lindex [dict get $answers view] 5] != 1.0}]
    return $verdict
}

# Scene, when its objects are there (a Tcl expression), and its subjects.
set samples {
    stations.tqx {[lsearch [tq address list Posable.Object] *.stations] >= 0} {stations}
    harbour.tqx {[lsearch [tq address list Posable.Object] *.harbour] >= 0} {harbour}
    vessel.tqx {[llength [tq address list Posable.Object.AIS_Targets]] == 2}
        {Saga AIS_Targets harbour}
    chart.tqx {[lsearch [tq address list Posable.Object] *.harbour_000] >= 0} {harbour_000}
}

set n 0
foreach {scene ready subjects} $samples {
    set expected 0
    foreach subject $subjects {
        lappend expected $subject 1 1
    }
    lappend expected framed 1
    test e2e-samples-1.[incr n] "$scene: each sample is drawn and the view frames it" -constraints {
        program display
    } -body {
        lassign [sampleRun $scene $ready $subjects] status answers
        list $status {*}[sampleVerdict $answers $subjects]
    } -result $expected
}

file delete -force $base
cleanupTests
