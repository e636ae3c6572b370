# End-to-end runs of the real program with live feeds as devices send
# them, each fed by a real sender (tests/support/gps_sender.py):
# - a GPS that sends each sentence in a datagram of its own, 81 a second
#   beside 100 junk datagrams a second from a faulty device, and one on a
#   serial line (a pseudo-terminal in its default line mode): each pass
#   of the program takes what has come, and the own ship shows it;
# - a harbour watched from shore, AIS alone: the scene time goes on with
#   the clock and each ship stands where it last reported, and the time
#   moved back shows the history;
# - devices flooding an AIS port, the view slave's port and a sounding
#   stream with what they cannot use: the log grows by a bounded number of
#   lines that tell how many were left out, while the user's own refused
#   soundings are each still told;
# - devices behind one address, on one AIS port or two: each is a sender
#   of its own in the log.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder livefeeds
source [file join [file dirname [info script]] ../support/display.tcl]

set sender [file join [file dirname [file normalize [info script]]] ../support/gps_sender.py]

# A sanitizer build runs the viewer several times slower, beside other
# runs: there the AIS run takes its reports' stamps with bounds as much
# wider.
set sanitized [info exists env(TETHYRA_ADDRESS_SANITIZER)]

# Configuration-file text that defines, in the program, startSender: a
# sender process on the target given (a port, or "pty"), its standard
# input and output one channel (line-buffered); and awaitLine: runs a
# script with the next line the sender writes.
set e2eSenderDefinition [string map [list @SENDER@ [list $sender]] {
    proc ::startSender {target} {
        set chan [open [list | /usr/bin/python3 @SENDER@ $target] r+]
        fconfigure $chan -buffering line -blocking 0
        return $chan
    }
    proc ::awaitLine {chan script} {
        set line [gets $chan]
        if {$line eq "" && ![eof $chan]} {
            after 50 [list ::awaitLine $chan $script]
            return
        }
        uplevel #0 [list {*}$script $line]
    }
}]

# A GPS streaming each sentence on its own for 6 s (RMC, GGA, VTG, HDT,
# GSA and three GSV each fix at 10 Hz, ZDA each second: 81 a second), each
# fix at the time it is sent: first as datagrams with 100 junk datagrams a
# second to the same port, then on a serial line. The scene time follows
# the GPS: the time a pass leaves is the fix its receiver took in the pass
# before. Judged by what the program does, pass by pass, not by the
# machine's speed: each pass while the stream runs leaves the newest fix
# the sender had sent (it tells when it sends each) before the pass two
# before it began, so each pass took what had come; a receiver taking a
# datagram (or line) a pass falls further behind with every pass, however
# long the passes. A pass that stalls (a busy machine, a sanitizer build
# beside other runs) delays what it takes, not what the next takes. The
# stream begins once the ship has shown two fixes, as the first draws of
# what a fix brings may stall for seconds.

test e2e-livefeeds-1.1 {a GPS sending each sentence on its own, by UDP with junk beside it or on a serial line, is followed pass by pass} -constraints {
    program display
} -setup {
    set dir [freshRun gps]
    set result [file join $dir result.txt]
    set port [freeUdpPort]
    writeUdpVessel [file join $dir work udp.tqx] udp gps $port
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SENDERS@ $e2eSenderDefinition @PORT@ $port] {
        @WHEN@
        @REPORT@
        @SENDERS@
        # Each pass of the program's frame loop, noted with when it began
        # (ms) and the scene time it left.
        proc watchPasses {} {
            set ::passes {}
            rename ::idleProc ::framePass
            proc ::idleProc {} {
                set began [clock milliseconds]
                ::framePass
                lappend ::passes [list $began $::currentTQtime]
            }
        }
        # Sends two fixes, each shown and followed by three passes, then
        # streams from the sender (junk datagrams a second beside); once it
        # has streamed, notes how the passes followed it and whether it
        # sent at least that many, ends it and runs the script. (The first
        # draws of the ship, its label and its track may stall a busy
        # machine's software renderer for seconds, compiling them.) A
        # stream of fewer than three passes (a stall all along) is sent
        # again, up to three times.
        proc follow {name sender junk least then {fixes 2} {rounds 3}} {
            if {$fixes > 0} {
                set at [format %.2f [expr {[clock milliseconds] / 1000.0}]]
                puts $sender "fix $at 64.15 -21.9"
                set ::passes {}
                e2eWhen "abs(\$::currentTQtime - $at) < 0.02" [list e2eWhen {[llength $::passes] >= 3} \
                    [list follow $name $sender $junk $least $then [expr {$fixes - 1}] $rounds]]
                return
            }
            set ::passes {}
            set ::sent {}
            puts $sender "stream 6 10 1 $junk 64.15 -21.9 stamps"
            collect $sender [list streamed $name $sender $junk $least $then $rounds]
        }
        # The fixes the sender says it sent ({time it carries, when it was
        # sent}), until it says it has streamed; then the script with that
        # line.
        proc collect {sender then} {
            while {[gets $sender line] >= 0} {
                if {[lindex $line 0] eq "fix"} {
                    lappend ::sent [lrange $line 1 2]
                } else {
                    uplevel #0 [list {*}$then $line]
                    return
                }
            }
            if {[eof $sender]} {
                uplevel #0 [list {*}$then {}]
                return
            }
            after 50 [list collect $sender $then]
        }
        proc streamed {name sender junk least then rounds line} {
            set sent [lindex $line 1]
            set how [followed $::passes $::sent]
            if {[string match "* passes while it streamed" $how] && $rounds > 1} {
                follow $name $sender $junk $least $then 0 [expr {$rounds - 1}]
                return
            }
            lappend ::answers $name $how [expr {[string is integer -strict $sent] && $sent >= $least}]
            puts $sender quit
            close $sender
            uplevel #0 $then
        }
        # "kept up" when every pass that began while the stream ran (from
        # its first fix to its last) left the newest fix sent before the
        # pass two before it began; else those that did not, and by how
        # much. (The time a pass leaves is the fix the pass before took.)
        proc followed {passes sent} {
            if {[llength $sent] < 2} {
                return "[llength $sent] fixes sent"
            }
            set judged 0
            set behind {}
            set newest 0
            for {set i 2} {$i < [llength $passes]} {incr i} {
                set earlier [expr {[lindex $passes $i-2 0] / 1000.0}]
                if {$earlier < [lindex $sent 0 1] || $earlier > [lindex $sent end 1]} {
                    continue
                }
                while {$newest + 1 < [llength $sent] && [lindex $sent $newest+1 1] <= $earlier} {
                    incr newest
                }
                incr judged
                set late [expr {[lindex $sent $newest 0] - [lindex $passes $i 1]}]
                if {$late > 0.005} {
                    lappend behind [format %.2f $late]
                }
            }
            if {$judged < 3} {
                return "$judged passes while it streamed"
            }
            expr {[llength $behind] ? "[llength $behind] of $judged passes behind by [lrange $behind 0 9] s" : "kept up"}
        }
        proc stage {} {
            set ::answers {}
            watchPasses
            tq loadobject udp.tqx
            follow udp [startSender @PORT@] 100 900 serial
        }
        # The serial line: its device is the sender's first line.
        proc serial {} {
            tq deleteobject [idOf udp]
            set sender [startSender pty]
            awaitLine $sender [list serialOpened $sender]
        }
        proc serialOpened {sender device} {
            set out [open serial.tqx w]
            puts $out "<?xml version=\"1.0\"?>\n<TQ><Object type=\"Vessel\" label=\"serial\" gps_filename=\"$device\"/></TQ>"
            close $out
            tq loadobject serial.tqx
            follow serial $sender 0 400 {finish $::answers}
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result
} -result {0 udp {kept up} 1 serial {kept up} 1}

# A harbour watched from shore, AIS alone (no GPS): a ship at 10 knots
# reports every 2 s for 12 s, each report heard as it comes and stamped
# with the scene time. Sampled every 200 ms from the second report on:
# the scene time stands within a second of the clock, and the ship within
# 20 m of its latest report (it sails 10 m between two), at nine samples in
# ten at least: a time that wraps or lags strays at every sample, while a
# busy machine may stall a pass now and then, which only some samples see.
# Then the time, paused and moved back to a second after the second report,
# shows the ship between its second and third reports.

test e2e-livefeeds-2.1 {live AIS without a GPS: the time goes on with the clock, each ship stands at its latest report, and the time moved back shows its history} -constraints {
    program display
} -setup {
    set dir [freshRun ais]
    set result [file join $dir result.txt]
    set port [freeUdpPort]
    writeUdpVessel [file join $dir work harbour.tqx] shore ais $port
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SENDERS@ $e2eSenderDefinition @PORT@ $port \
        @REPORTER@ [list proc aisPositionReport {mmsi longitude latitude} [info body aisPositionReport]] \
        @SANITIZED@ $sanitized] {
        @WHEN@
        @REPORT@
        @SENDERS@
        @REPORTER@
        # Off Reykjavik, sailing east at 10 knots (5.144 m/s).
        proc placeAt {seconds} {
            list [expr {-21.9 + $seconds * 5.144 / (111320.0 * cos(64.15 * acos(-1) / 180.0))}] 64.15
        }
        proc scenePlace {place} {
            lassign $place longitude latitude
            tq projection apply [tq projection longToUTM $longitude] $longitude $latitude
        }
        proc distance {a b} {
            expr {hypot([lindex $a 0] - [lindex $b 0], [lindex $a 1] - [lindex $b 1])}
        }
        proc shipAt {} {
            lrange [tq posable get .Posable.Object.AIS_Targets.251000001 xyz] 0 1
        }
        # Sends the report of that second of the voyage (every 2 s, up to
        # 12 s), sampling meanwhile.
        proc report {second} {
            set ::latest [scenePlace [placeAt $second]]
            lappend ::sentAt [clock milliseconds]
            lappend ::places $::latest
            puts $::sender "datagram [aisPositionReport 251000001 {*}[placeAt $second]]"
            if {$second < 12} {
                after 2000 [list report [expr {$second + 2}]]
            } else {
                after 2000 replay
            }
        }
        # The time behind the clock and the ship off its latest report,
        # noted when they stray, from the second report on.
        proc sample {} {
            if {[info exists ::replayed]} {
                return
            }
            if {[llength $::sentAt] >= 2 && ![catch {shipAt} ship]} {
                set behind [expr {[clock milliseconds] / 1000.0 - $::currentTQtime}]
                set off [distance $ship $::latest]
                if {abs($behind) > 1.0 || $off > 20.0} {
                    lappend ::strays [format "%.1f s behind, %.0f m off" $behind $off]
                }
                incr ::samples
            }
            after 200 sample
        }
        proc replay {} {
            set ::replayed 1
            tqtime stop
            tqtime set [expr {[lindex $::sentAt 1] / 1000.0 + 1.0}]
            e2eWhen {[between]} replayShown [expr {[clock milliseconds] + 20000}]
        }
        # Whether the ship stands between its second and third reports, a few
        # metres past the second (in a sanitizer build, whose reports may be
        # stamped a second or more late, between its first and third).
        proc between {} {
            set ship [shipAt]
            if {@SANITIZED@} {
                return [expr {[distance $ship [lindex $::places 1]] < 11.0
                              && [distance $ship [lindex $::places 0]] < 21.0
                              && [distance $ship [lindex $::places 2]] < 21.0}]
            }
            expr {[distance $ship [lindex $::places 1]] < 8.0 && [distance $ship [lindex $::places 2]] < 8.0}
        }
        proc replayShown {} {
            puts $::sender quit
            close $::sender
            set kept [expr {[llength $::strays] <= $::samples / 10}]
            finish [list [expr {$::samples >= 30}] $kept [expr {$kept ? {} : [lrange $::strays 0 4]}] \
                        [expr {![catch between shown] && $shown}]]
        }
        proc stage {} {
            set ::sentAt {}
            set ::places {}
            set ::strays {}
            set ::samples 0
            tq loadobject harbour.tqx
            set ::sender [startSender @PORT@]
            report 0
            sample
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result
} -result {0 1 1 {} 1}

# Devices that keep sending what cannot be used, 3 s at 500 datagrams a
# second each: junk to an AIS port; junk to the view slave's port from a
# host that is not its master, and from the master's host (paths of no
# file); and soundings too far out to grid from a sounding stream's peer.
# The log grows by a bounded number of lines for all 6,000, and tells how
# many were left out; the host that is not the slave's master is told of
# once, with the setting that would take it; the soundings the user gives
# the stream by hand are each told, as they always were.

test e2e-livefeeds-3.1 {devices flooding the AIS port, the slave port and a sounding stream leave a bounded log that counts what it left out; the user's own refusals are all told} -constraints {
    program display
} -setup {
    set dir [freshRun flood]
    set result [file join $dir result.txt]
    set aisPort [freeUdpPort]
    set slavePort [freeUdpPort]
    set peerPort [freeUdpPort]
    writeUdpVessel [file join $dir work harbour.tqx] shore ais $aisPort
    writeFile [file join $dir work survey.sss] \
        "BEGIN SOUNDING_STREAM\nFNAME empty.xyz\nFTYPE utmxyz\nRESOLUTION 1\nRADIUS 1\nHANDLER s\nPOSITIVE_DEPTH 1\n"
    writeFile [file join $dir work empty.xyz] ""
    # A sounding datagram: time, x and y (doubles), z (float), three bytes
    # unused and a value byte, little-endian; this one 1e12 m out.
    binary scan [binary format q3rx3c {1718186400.0 1e12 1e12} 5.0 0] H* farOut
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SENDERS@ $e2eSenderDefinition @AIS@ $aisPort \
        @SLAVE@ $slavePort @PEER@ $peerPort @FAROUT@ $farOut] {
        @WHEN@
        @REPORT@
        @SENDERS@
        set slavePort @SLAVE@
        proc stage {} {
            tq loadobject harbour.tqx
            tq loadobject survey.sss
            set streamPort [tq tellObject survey_sss connect 127.0.0.1 @PEER@]
            set ::flooding 0
            set ::sent 0
            foreach {from port bytes} [list 127.0.0.1 @AIS@ junk 127.0.0.2 @SLAVE@ junk \
                                           127.0.0.1 @SLAVE@ junk \
                                           127.0.0.1:@PEER@ $streamPort @FAROUT@] {
                set chan [startSender @AIS@]
                puts $chan "flood 3 500 $from $port $bytes"
                incr ::flooding
                awaitLine $chan [list flooded $chan]
            }
        }
        proc flooded {chan line} {
            set count [lindex $line 1]
            if {[string is integer -strict $count]} {
                incr ::sent $count
            }
            puts $chan quit
            close $chan
            if {[incr ::flooding -1] == 0} {
                after 1000 byHand
            }
        }
        # The user's own soundings, too far out as well: each is told.
        proc byHand {} {
            for {set i 0} {$i < 15} {incr i} {
                catch {tq tellObject survey_sss addPoint 2e12 2e12 5 1718186400}
            }
            finish [list [expr {$::sent >= 3000}]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid log
    set lines [split $log \n]
    # The three devices' lines, and the user's own.
    list $status {*}[readFile $result] [expr {[llength $lines] < 400 ? "bounded" : "[llength $lines] lines"}] \
        [llength [lsearch -all $lines "*2e+12 2e+12 is too far out*"]] \
        [expr {[llength [lsearch -all $lines "*more like*left out*"]] >= 3}] \
        [llength [lsearch -all $lines "*127.0.0.2*"]] \
        [llength [lsearch -all $lines "*Datagrams from 127.0.0.2 are dropped*set slaveMaster to 127.0.0.2*"]]
} -result {0 1 bounded 15 1 1 1}

# Two vessels, each with its AIS port, both fed from this machine, as from
# a ship's gateway: A's receiver sends 40 junk datagrams, many more than
# the first lines the log writes of one sender. Then B's receiver sends a
# few junk sentences of its own to B's port, and a second device sends a
# few to A's port from a port of its own: each of them is a sender of its
# own, so that every one of their lines is written (not one of them was,
# when a sender was its address alone). The log is read from the
# program's own error file as it grows.

test e2e-livefeeds-4.1 {two devices behind one address, on one feed or on two, each have their first lines written} -constraints {
    program display
} -setup {
    set dir [freshRun devices]
    set result [file join $dir result.txt]
    set portA [freeUdpPort]
    set portB [freeUdpPort]
    writeFile [file join $dir work gateway.tqx] "<?xml version=\"1.0\"?>\n<TQ>\n\
<Object type=\"Vessel\" label=\"alpha\" ais_udp=\"true\" ais_address=\"127.0.0.1\" ais_port=\"$portA\"/>\n\
<Object type=\"Vessel\" label=\"bravo\" ais_udp=\"true\" ais_address=\"127.0.0.1\" ais_port=\"$portB\"/>\n</TQ>\n"
    binary scan {$XXJNK,bravo receiver*00} H* bravoJunk
    binary scan {$XXJNK,second device*00} H* secondJunk
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SENDERS@ $e2eSenderDefinition @A@ $portA @B@ $portB \
        @BRAVO@ $bravoJunk @SECOND@ $secondJunk] {
        @WHEN@
        @REPORT@
        @SENDERS@
        # The lines of the program's error stream (its log) that hold the
        # text.
        proc ::logged {text} {
            set in [open ../stderr.txt]
            set log [read $in]
            close $in
            llength [lsearch -all [split $log \n] *$text*]
        }
        proc ::flood {args} {
            set chan [startSender @A@]
            puts $chan "flood $args"
            return $chan
        }
        proc ::stage {} {
            tq loadobject gateway.tqx
            set chan [flood 0.4 100 127.0.0.1 @A@ junk]
            awaitLine $chan [list ::alphaDone $chan]
        }
        proc ::alphaDone {chan line} {
            set ::alphaSent [lindex $line 1]
            puts $chan quit
            close $chan
            set ::others 2
            set bravo [flood 0.1 50 127.0.0.1 @B@ @BRAVO@]
            awaitLine $bravo [list ::otherDone bravo $bravo]
            set second [flood 0.1 50 127.0.0.1 @A@ @SECOND@]
            awaitLine $second [list ::otherDone second $second]
        }
        proc ::otherDone {name chan line} {
            set ::sent($name) [lindex $line 1]
            puts $chan quit
            close $chan
            if {[incr ::others -1] == 0} {
                e2eWhen {[logged {bravo receiver}] >= $::sent(bravo) &&
                         [logged {second device}] >= $::sent(second)} ::counted
            }
        }
        proc ::counted {} {
            finish [list [expr {$::alphaSent > 20}] $::sent(bravo) [logged {bravo receiver}] \
                        $::sent(second) [logged {second device}]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runAndRead $dir $result] status enough bravoSent bravoLogged secondSent secondLogged
    list $status $enough [expr {$bravoSent > 0 && $bravoLogged == $bravoSent}] \
        [expr {$secondSent > 0 && $secondLogged == $secondSent}] [list $bravoSent $bravoLogged $secondSent $secondLogged]
} -match glob -result {0 1 1 1 *}

file delete -force $base
cleanupTests
