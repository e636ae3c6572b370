# End-to-end runs of the real program with vessels on their feeds:
# - an own ship on a live GPS, fed by a real UDP sender: the scene clock
#   follows each fix, a pause holds the time and the ship at the last fix,
#   and the clock follows the fixes again when they resume or jump ahead;
# - the README's demo scene: an AIS target stands on the track its log
#   reports at every scene time, played, and jumped to forward and back;
# - a harbour's AIS log of thousands of ships loads at a cost per ship that
#   does not grow with the ships, the progress bar moving and the event
#   loop's idle work served while it loads, every ship in the object list.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder vessels
source [file join [file dirname [info script]] ../support/display.tcl]

set support [file join [file dirname [file normalize [info script]]] ../support]

# Runs the program in dir; answers its status and the words it wrote to
# the result file. A run that did not finish shows what it reported.
proc runAndRead {dir result args} {
    lassign [runTethyra $dir {*}$args] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[readFile $result]
}

# A UDP port no one holds now.
proc freeUdpPort {} {
    exec /usr/bin/python3 -c {import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])}
}

# Configuration-file text that defines, in the program, the frame loop's
# passes counted (::passes, from the first call of countPasses on) and
# afterPasses: runs a script once that many more passes have run.
set e2ePassesDefinition {
    proc ::countPasses {} {
        if {[info exists ::passes]} {
            return
        }
        set ::passes 0
        rename ::idleProc ::framePass
        proc ::idleProc {} {
            incr ::passes
            ::framePass
        }
    }
    proc ::afterPasses {count script} {
        e2eWhen "\$::passes >= [expr {$::passes + $count}]" $script
    }
}

test e2e-vessels-1.1 {a live GPS drives the clock through pauses and jumps: the time and the ship stay at the last fix} -constraints {
    program display
} -setup {
    set dir [freshRun live]
    set result [file join $dir result.txt]
    set port [freeUdpPort]
    writeFile [file join $dir work live.tqx] [string map [list @PORT@ $port] {<?xml version="1.0"?>
<TQ><Object type="Vessel" label="Live" gps_udp="true" gps_address="127.0.0.1" gps_port="@PORT@"/></TQ>}]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SENDER@ [list [file join $support gps_sender.py]] @PORT@ $port] {
        @WHEN@
        @REPORT@
        # 12 June 2024, 10:00 UTC, off Reykjavik, sailing north at 5 m/s.
        set ::start 1718186400
        # The fix of that second of the voyage: its time, latitude and
        # longitude.
        proc fixAt {second} {
            list [expr {$::start + $second}] [expr {64.15 + $second * 5.0 / 111320.0}] -21.9
        }
        # Sends the fix of that second; the checks that follow expect it.
        proc send {second} {
            lassign [fixAt $second] ::fixTime latitude longitude
            set ::fixPlace [tq projection apply [tq projection longToUTM $longitude] $longitude $latitude]
            puts $::sender "fix $::fixTime $latitude $longitude"
        }
        # Whether the scene time is the last fix's, at the end of the time
        # range, with the ship drawn at that fix (within the metre its
        # track's single-precision points keep at these northings).
        proc atLastFix {} {
            lassign [tq posable get Object.Live xyz] x y
            lassign $::fixPlace fx fy
            expr {abs($::currentTQtime - $::fixTime) < 0.001 && $::TQtime > 0.999 &&
                  hypot($x - $fx, $y - $fy) < 1.0}
        }
        # How the scene stands against the last fix: time behind it and
        # metres from it.
        proc standing {} {
            lassign [tq posable get Object.Live xyz] x y
            lassign $::fixPlace fx fy
            format "%.2f s %.1f m fraction %.3f" [expr {$::fixTime - $::currentTQtime}] \
                [expr {hypot($x - $fx, $y - $fy)}] $::TQtime
        }
        # Sends the fixes of those seconds, one a second, each followed
        # (within 20 s) by the scene at that fix; a fix that the scene
        # does not reach is answered with how it stands.
        proc sail {label seconds then} {
            if {![llength $seconds]} {
                lappend ::answers $label [expr {[info exists ::missed($label)] ? $::missed($label) : "followed"}]
                uplevel #0 $then
                return
            }
            send [lindex $seconds 0]
            set ::sentAt [clock milliseconds]
            set rest [lrange $seconds 1 end]
            set deadline [expr {[clock milliseconds] + 20000}]
            e2eWhen {[atLastFix]} [list reached $label $rest $then $deadline] $deadline
        }
        proc reached {label rest then deadline} {
            if {![atLastFix] && ![info exists ::missed($label)]} {
                set ::missed($label) [list $::fixTime [standing]]
            }
            after [expr {max(0, 1000 - ([clock milliseconds] - $::sentAt))}] \
                [list sail $label $rest $then]
        }
        # No fix for 2.5 s: the time and the ship hold at the last fix.
        proc pause {then} {
            set ::held {}
            set ::pauseEnd [expr {[clock milliseconds] + 2500}]
            watchPause $then
        }
        proc watchPause {then} {
            if {![atLastFix]} {
                lappend ::held [standing]
            }
            if {[clock milliseconds] < $::pauseEnd} {
                after 250 [list watchPause $then]
                return
            }
            lappend ::answers pause [expr {[llength $::held] ? [lindex $::held 0] : "held"}]
            uplevel #0 $then
        }
        proc stage {} {
            set ::answers {}
            tq loadobject live.tqx
            set ::sender [open [list | /usr/bin/python3 @SENDER@ @PORT@] w]
            fconfigure $::sender -buffering line
            # A voyage of five fixes; a pause; fixes again, the sender's
            # clock having gone on; a fix a minute ahead, and on from there.
            sail first {0 1 2 3 4} {
                pause {
                    sail resumed {8 9 10} {
                        sail ahead {70 71} {
                            puts $::sender quit
                            close $::sender
                            finish $::answers
                        }
                    }
                }
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 150000
} -result {0 first followed pause held resumed followed ahead followed}

file delete -force $base
cleanupTests
