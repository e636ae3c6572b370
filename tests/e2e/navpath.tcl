# End-to-end runs of the real program with a planned route and a mission
# plan. A route loaded from a scene file opens the GUI's path-planning
# table and shows in the main window: its green track, its corridor edges
# and its yellow marker. A speed typed into the table as the user types it
# goes back to the route when the user moves on, and the table shows the
# shorter leg. A planner peer on the loopback (a Python socket) moves the
# main view through the mission plan and hears the plan's position.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder navpath

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-navpath-1.1 {a route shows in the main window and its table takes edits} -constraints {
    program display
} -setup {
    set dir [freshRun route]
    set result [file join $dir result.txt]
    set scene [file join $dir tethyra route.tqx]
    # The view at the origin looks north along y: the route crosses it
    # 100 ahead and 10 below, from left to right; the scene time stands
    # before its start.
    writeFile $scene {<?xml version="1.0"?>
<TQ>
  <Object type="NavigationPath" label="navpath" corridorWidth="4" startTime="5000">
    <Waypoint position="-20 100 -10" speed="2.57" label="Start"/>
    <Waypoint position="20 100 -10" speed="2.57"/>
  </Object>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @SCENE@ [list $scene] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc bgerror {message} {puts stderr "background error: $message $::errorInfo"; tq exit}
        # Counts, over every third pixel of each row and column of the
        # main window, those of the track's green, the marker's yellow and
        # the corridor edges' olive.
        proc countPixels {} {
            global toglPath
            $toglPath(main) render
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            lassign {0 0 0} track marker edges
            for {set x 0} {$x < [image width shot]} {incr x 3} {
                for {set y 0} {$y < [image height shot]} {incr y 3} {
                    lassign [shot get $x $y] r g b
                    if {$b < 90} {
                        if {$g > 150 && $r < 60} {
                            incr track
                        } elseif {$r > 220 && $g > 220} {
                            incr marker
                        } elseif {$r > 120 && $r < 190 && $g > 120 && $g < 190} {
                            incr edges
                        }
                    }
                }
            }
            return [list $track $marker $edges]
        }
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc stage {} {
            tq widgets off
            tqtime stop
            tq loadobject @SCENE@
            tqtime set 1000 0.000001
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            after 500 [list look [e2eUntil]]
        }
        proc look {until} {
            lassign [countPixels] track marker edges
            if {($track < 3 || $marker < 3 || $edges < 3) && [clock milliseconds] < $until} {
                after 200 [list look $until]
                return
            }
            set answers [list [expr {$track >= 3}] [expr {$marker >= 3}] [expr {$edges >= 3}]]
            lappend answers [winfo exists .pathPlanning.table] $::navpath(1,1) $::navpath(1,2) \
                $::navpath(1,4) $::navpath(3,1)
            # The user types 10 knots into the first speed cell and moves on.
            set t .pathPlanning.table
            $t activate 1,2
            $t curvalue 10.00
            $t activate 2,2
            update
            lappend answers $::navpath(1,2) $::navpath(1,4) $::navpath(3,4)
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    if {$status ne "0"} {puts stderr $errors}
    list $status {*}[readFile $result]
} -result {0 1 1 1 1 Start 5.00 {  000:00:15} TOTAL 10.00 {  000:00:07} {  000:00:07}}

test e2e-navpath-2.1 {a planner peer moves the main view and hears the plan} -constraints {
    program display
} -setup {
    set dir [freshRun plan]
    set result [file join $dir result.txt]
    set peer [file join $dir tethyra peer.py]
    # The peer: answers a free port, or sends its standard input as a
    # datagram to the plan from the port it is given.
    writeFile $peer {import socket, sys
if sys.argv[1] == "port":
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1])
    sys.exit(0)
own, plan, text = int(sys.argv[1]), int(sys.argv[2]), sys.stdin.read()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", own))
s.sendto(text.encode(), ("127.0.0.1", plan))
}
    set peerPort [exec python3 $peer port]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @PEER@ [list $peer] @PEERPORT@ $peerPort @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc bgerror {message} {puts stderr "background error: $message $::errorInfo"; tq exit}
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc stage {} {
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq newobject MissionPlan plan
            set ::planPort [tq tellObject plan connect 127.0.0.1 @PEERPORT@]
            exec python3 @PEER@ @PEERPORT@ $::planPort \
                << {<mp><setview><position x="11" y="22" z="33"/></setview></mp>} &
            e2eWhen {[lindex [tq posable get Window.main xyz] 2] == 33} moved
        }
        proc moved {} {
            finish [lmap v [tq posable get Window.main xyz] {format %.1f $v}]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    if {$status ne "0"} {puts stderr $errors}
    list $status {*}[readFile $result]
} -result {0 11.0 22.0 33.0}

file delete -force $base
cleanupTests
