# End-to-end run of the real program with a current model: a netCDF scene
# made by ncgen is loaded at start, and floaters are dropped with real
# mouse events on the main window: addFloater places one at a button-1
# click and then stops, addManyFloaters places at every click until a
# button-3 press.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder currents

source [file join [file dirname [info script]] ../support/display.tcl]

# A 20 x 20 grid of 10-unit cells, a uniform flow east; its
# two steps bracket the scene's clock time at start.
proc currentCdl {} {
    set cells [expr {2 * 20 * 20}]
    set u [join [lrepeat $cells 4] ,]
    set v [join [lrepeat $cells 1] ,]
    set xml {<TQ><Object type="Current" scale="2"><Layer headColor="1 0 0" tailColor="1 0 0"/></Object></TQ>}
    return "netcdf scene {
dimensions:
 time = 2 ; row = 20 ; col = 20 ;
variables:
 double time(time) ;
 float u(time, row, col) ;
 float v(time, row, col) ;
 :tqx = \"[string map {\" \\\"} $xml]\" ;
 :localx = 0. ; :localy = 0. ; :localz = 0. ; :cellsize = 10.f ;
data:
 time = [expr {[clock seconds] - 3600}], [expr {[clock seconds] + 86400}] ;
 u = $u ;
 v = $v ;
}
"
}

test e2e-currents-1.1 {mouse clicks on the main window drop floaters} -constraints {
    program display
} -setup {
    set dir [freshRun currents]
    set result [file join $dir result.txt]
    set scene [file join $dir work currents.tqx]
    writeFile [file join $dir currents.cdl] [currentCdl]
    exec ncgen -o $scene [file join $dir currents.cdl]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc floaters {} {
            llength [lsearch -all [tq address list Posable.Object.Current.Layer] *Floater_*]
        }
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        # A press and release of a button at a point, after moving there.
        proc clickAt {x y button} {
            global toglPath
            set w $toglPath(main)
            $w motion $x $y 0 0
            $w mouse $x $y 0 $button 0
            $w mouse $x $y 0 $button 1
            update
        }
        proc stage {} {
            tq widgets off
            after 500 dropFloaters
        }
        proc dropFloaters {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2}]
            set cy [expr {[winfo height $w] / 2}]
            set answers {}
            tq tellObject Current.Layer addFloater
            clickAt $cx $cy 1
            lappend answers [floaters]
            clickAt [expr {$cx + 40}] $cy 1
            lappend answers [floaters]
            tq tellObject Current.Layer addManyFloaters
            clickAt $cx [expr {$cy + 40}] 1
            clickAt [expr {$cx - 40}] $cy 1
            lappend answers [floaters]
            clickAt $cx [expr {$cy - 40}] 3
            clickAt [expr {$cx + 40}] [expr {$cy + 40}] 1
            lappend answers [floaters]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir currents.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 3 3}

cleanupTests
