# End-to-end runs of the real program with a mission plan and a planner
# peer on the loopback (tests/support/planner_peer.py): the peer builds a
# command with a red point and a blue handle ahead of the view, and the
# user works on them with the mouse through the main window's own
# bindings. A click on an item tells the peer which item of which command
# was chosen; a drag of the handle tells it where the handle went.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder missionplan

source [file join [file dirname [info script]] ../support/display.tcl]

set peer [file join [file dirname [file normalize [info script]]] ../support/planner_peer.py]

test e2e-missionplan-1.1 {clicks on a plan's items reach the planner, and a handle drags} -constraints {
    program display
} -setup {
    set dir [freshRun items]
    set result [file join $dir result.txt]
    set heard [file join $dir heard.txt]
    set stop [file join $dir stop]
    set peerPort [exec python3 $peer port]
    # The view 50 south of the plan looks north along y: the red point
    # stands 150 ahead, 10 left and 5 below, the blue handle 10 right.
    set command {<mp><newcmd id="7"><item id="1" type="point" size="1"><color r="1" g="0" b="0"/><position x="-10" y="100" z="-5"/></item><item id="2" type="handle" size="1"><color r="0" g="0" b="1"/><position x="10" y="100" z="-5"/></item></newcmd></mp>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @PEER@ [list $peer] @PEERPORT@ $peerPort @HEARD@ [list $heard] @STOP@ [list $stop] \
        @COMMAND@ [list $command] @WHEN@ $e2eWhenDefinition @SHOT@ $e2eWindowDefinition] {
        @WHEN@
        @SHOT@
        proc bgerror {message} {puts stderr "background error: $message $::errorInfo"; finish {}}
        proc finish {answers} {
            close [open @STOP@ w]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        # The middle of the pixels of the main window whose colour
        # matches: {x y}, or nothing.
        proc spot {test} {
            set shot [renderedShot]
            lassign {0 0 0} count sx sy
            for {set y 0} {$y < [image height $shot]} {incr y 2} {
                for {set x 0} {$x < [image width $shot]} {incr x 2} {
                    lassign [$shot get $x $y] r g b
                    if $test {
                        incr count
                        incr sx $x
                        incr sy $y
                    }
                }
            }
            expr {$count ? [list [expr {$sx / $count}] [expr {$sy / $count}]] : {}}
        }
        # What the peer heard, one datagram a list element.
        proc heard {} {
            if {![file exists @HEARD@]} {
                return {}
            }
            set in [open @HEARD@]
            set lines [split [string trim [read $in]] \n]
            close $in
            return $lines
        }
        proc heardLike {pattern} {
            expr {[lsearch -glob [heard] $pattern] >= 0}
        }
        proc clickAt {at} {
            lassign $at x y
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
        }
        proc stage {} {
            tq widgets off
            tqtime stop
            tq posable set Window.main xyzhprs 0 -50 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 -50 0 0 0 0 1
            tq newobject MissionPlan plan
            set port [tq tellObject plan connect 127.0.0.1 @PEERPORT@]
            exec python3 @PEER@ @PEERPORT@ $port @HEARD@ @STOP@ << @COMMAND@ &
            e2eWhen {[llength [set ::red [spot {$r > 200 && $g < 80 && $b < 80}]]] &&
                     [llength [set ::blue [spot {$b > 200 && $r < 80 && $g < 80}]]]} clickPoint [expr {[clock milliseconds] + 40000}]
        }
        proc clickPoint {} {
            if {![llength $::red] || ![llength $::blue]} {
                finish [list nothing drawn red $::red blue $::blue]
                return
            }
            clickAt $::red
            e2eWhen {[heardLike *<select*]} clickHandle
        }
        proc clickHandle {} {
            lappend ::answers [heard]
            clickAt $::blue
            e2eWhen {[heardLike {*<select id="7"><item id="2"/>*}]} dragHandle
        }
        # Press on the chosen handle and draw it 60 pixels to the right.
        proc dragHandle {} {
            lappend ::answers [lindex [heard] end]
            lassign $::blue x y
            pointer move $x $y
            pointer press $x $y
            for {set step 1} {$step <= 6} {incr step} {
                pointer move [expr {$x + 10 * $step}] $y
            }
            pointer release [expr {$x + 60}] $y
            # An update goes out at each step of the drag, and the peer may
            # not have written the last ones yet: wait for one that has the
            # handle moved right.
            e2eWhen {[movedRight]} moved
        }
        # Whether the last update heard has the handle right of where it
        # stood (x 10).
        proc movedRight {} {
            set last [lsearch -inline -glob -all [heard] {*<update id="7"><item id="2">*}]
            set x none
            regexp {x="\s*([-0-9.]+)"} [lindex $last end] -> x
            expr {[string is double -strict $x] && $x > 12}
        }
        proc moved {} {
            lappend ::answers [movedRight]
            finish $::answers
        }
        lassign {{} {} {}} ::answers ::red ::blue
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 90000
} -result {0 {{<mp><select id="7"><item id="1"/></select></mp>}} {<mp><select id="7"><item id="2"/></select></mp>} 1}

file delete -force $base
cleanupTests
