# End-to-end runs of the real program with vessels on their feeds:
# - an own ship on a live GPS, fed by a real UDP sender: the scene clock
#   follows each fix, a pause holds the time and the ship at the last fix,
#   and the clock follows the fixes again when they resume or jump ahead;
# - the README's demo scene: an AIS target stands on the track its log
#   reports at every scene time, played, and jumped to forward and back;
# - a harbour's AIS log of thousands of ships loads at a cost per ship that
#   does not grow with the ships, the progress bar moving and the event
#   loop's idle work served while it loads, every ship in the object list;
# - ships and targets whose first place is on 180 E, and ships in a scene
#   whose data gave it its projection, drawn where PROJ puts them.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder vessels
source [file join [file dirname [info script]] ../support/display.tcl]

set support [file join [file dirname [file normalize [info script]]] ../support]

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
            # The time before the pass: its objects follow a time no earlier.
            set ::passBegan [expr {[info exists ::currentTQtime] ? $::currentTQtime : 0.0}]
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
    writeUdpVessel [file join $dir work live.tqx] Live gps $port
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

# The position reports (types 1 to 3) of an AIS log, as {time mmsi
# longitude latitude}: the time of the @TQTIM record before each (after
# the @TQTOF offset), the place from its six-bit payload.
proc aisPositionReports {path} {
    set in [open $path]
    set lines [split [read $in] \n]
    close $in
    set offset 0.0
    set time {}
    set reports {}
    foreach line $lines {
        if {[regexp {^@TQTOF,([-0-9.]+)} $line -> offset]} {
            continue
        }
        if {[regexp {^@TQTIM,([-0-9.]+)} $line -> seconds]} {
            set time [expr {$offset + $seconds}]
            continue
        }
        if {![regexp {^!AIVDM,1,1,[^,]*,[^,]*,([^,]*),} $line -> payload]} {
            continue
        }
        set bits {}
        foreach character [split $payload {}] {
            set value [expr {[scan $character %c] - 48}]
            append bits [format %06b [expr {$value > 40 ? $value - 8 : $value}]]
        }
        set type [expr 0b[string range $bits 0 5]]
        if {$type < 1 || $type > 3} {
            continue
        }
        set mmsi [expr 0b[string range $bits 8 37]]
        set longitude [expr 0b[string range $bits 61 88]]
        set latitude [expr 0b[string range $bits 89 115]]
        if {$longitude >= 1 << 27} {
            incr longitude [expr {-(1 << 28)}]
        }
        if {$latitude >= 1 << 26} {
            incr latitude [expr {-(1 << 27)}]
        }
        lappend reports [list $time $mmsi [expr {$longitude / 600000.0}] [expr {$latitude / 600000.0}]]
    }
    return $reports
}

# The demo's AIS targets, 251234560 and 251987650, reporting every 10 s
# (the second from a second after the first): at every scene time each
# stands on the track its log reports, at the place reported for that time
# or (between reports, before the next is heard) on the stretch from the
# last report heard to that place, and before its first report at that
# report; played, and after jumps forward and back, the time running or
# held. The log is read ahead of the time as the load reaches it.

test e2e-vessels-2.1 {the demo's AIS targets stand on their reported tracks, played and jumped to in either direction} -constraints {
    program display
} -setup {
    set dir [freshRun demo]
    set result [file join $dir result.txt]
    set demo [file join $env(TETHYRA_SOURCE) data demo]
    set tracks [dict create 251234560 {} 251987650 {}]
    foreach report [aisPositionReports [file join $demo ais-targets.nmea]] {
        lassign $report time mmsi longitude latitude
        if {[dict exists $tracks $mmsi]} {
            dict lappend tracks $mmsi [list $time $longitude $latitude]
        }
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @PASSES@ $e2ePassesDefinition @TRACKS@ [list $tracks] \
        @SCENE@ [list [file join $demo vessel.tqx]]] {
        @WHEN@
        @REPORT@
        @PASSES@
        set ::tracks @TRACKS@
        # Times are told from the first target's first report.
        set ::start [lindex [dict get $::tracks 251234560] 0 0]
        # The scene place of a longitude and latitude.
        proc scenePlace {longitude latitude} {
            tq projection apply [tq projection longToUTM $longitude] $longitude $latitude
        }
        # The reported place of a track at a time, interpolated between
        # the reports around it, and the place of the last report heard by
        # an earlier time (the first report before the track).
        proc reported {track heardBy time} {
            set heard [lindex $track 0]
            foreach report $track {
                if {[lindex $report 0] <= $heardBy} {
                    set heard $report
                }
            }
            set previous [lindex $track 0]
            set now [lrange [lindex $track end] 1 2]
            foreach report [lrange $track 1 end] {
                if {[lindex $report 0] >= $time} {
                    lassign $previous t0 lon0 lat0
                    lassign $report t1 lon1 lat1
                    set f [expr {max(0.0, ($time - $t0) / ($t1 - $t0))}]
                    set now [list [expr {$lon0 + ($lon1 - $lon0) * $f}] [expr {$lat0 + ($lat1 - $lat0) * $f}]]
                    break
                }
                set previous $report
            }
            list [scenePlace {*}$now] [scenePlace {*}[lrange $heard 1 2]]
        }
        # How far (metres) a target stands from the stretch of its track
        # from the last report heard by the time its pass began to the
        # place reported for the time now: the targets stand where the
        # pass's time put them, and a pass ends at a later time.
        proc offTrack {mmsi time} {
            lassign [tq posable get .Posable.Object.AIS_Targets.$mmsi xyz] x y
            set heardBy [expr {min($::passBegan, $time)}]
            lassign [reported [dict get $::tracks $mmsi] $heardBy $time] now heard
            lassign $heard ax ay
            lassign $now bx by
            set dx [expr {$bx - $ax}]
            set dy [expr {$by - $ay}]
            set length2 [expr {$dx * $dx + $dy * $dy}]
            set f [expr {$length2 > 0 ? (($x - $ax) * $dx + ($y - $ay) * $dy) / $length2 : 0.0}]
            set f [expr {min(1.0, max(0.0, $f))}]
            expr {hypot($x - ($ax + $f * $dx), $y - ($ay + $f * $dy))}
        }
        # The targets at the scene time: each on its track (within a
        # metre)? Answers the time (from the first report) when they are,
        # else the time with each target off and the distance.
        proc check {} {
            set time $::currentTQtime
            set second [expr {round($time - $::start)}]
            set answer [list $second]
            dict for {mmsi track} $::tracks {
                set off [offTrack $mmsi $time]
                if {$off >= 1.0} {
                    lappend answer [format "%d %.0f m off" $mmsi $off]
                }
            }
            expr {[llength $answer] == 1 ? $second : $answer}
        }
        # Checks count times, each after a few frame passes.
        proc checks {count then} {
            if {$count == 0} {
                uplevel #0 $then
                return
            }
            lappend ::answers [check]
            afterPasses 8 [list checks [expr {$count - 1}] $then]
        }
        # Jumps to that second of the track; checks once the jump has been
        # taken, then on.
        proc jump {second count then} {
            tqtime set [expr {$::start + $second}]
            afterPasses 3 [list checks $count $then]
        }
        proc stage {} {
            countPasses
            set ::answers {}
            tq loadobject @SCENE@
            e2eWhen {![catch {tq posable get .Posable.Object.AIS_Targets.251987650 xyz}]} {
                afterPasses 3 {checks 4 {
                    jump 400 3 {
                        jump 100 3 {
                            jump 650 3 {
                                jump 35 2 {
                                    tqtime stop
                                    jump 215 1 {
                                        jump 615 1 {
                                            jump 0 1 {finish [list checked $::answers]}}}}}}}}}
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runAndRead $dir $result] status checked answers
    # Every answer is a time alone (the targets on their tracks); the held
    # jumps land on their seconds.
    list $status $checked [lsearch -all -inline -not -regexp $answers {^\d+$}] \
        [lrange $answers end-2 end] [expr {[llength $answers] == 18}]
} -result {0 checked {} {215 615 0} 1}

# A harbour's AIS log: one position report from each of that many ships,
# their MMSIs from the first one given, spread over a grid off Reykjavik.
proc harbourLog {path first ships} {
    set out [open $path w]
    for {set i 0} {$i < $ships} {incr i} {
        puts $out [aisPositionReport [expr {$first + $i}] [expr {-21.9 + ($i % 200) * 0.001}] \
                       [expr {64.15 + ($i / 200) * 0.001}]]
    }
    close $out
}

# A harbour's log of 4,000 ships loads at no more cost a ship than one of
# 400 (the object list draws only the rows in sight); while it loads the
# progress bar's variable moves and the event loop's idle work is served,
# and every ship is listed.

test e2e-vessels-3.1 {a log of thousands of ships loads at a cost in step with the ships, the GUI served as it loads} -constraints {
    program display
} -setup {
    set dir [freshRun harbour]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    harbourLog [file join $work few.nmea] 211000000 400
    harbourLog [file join $work many.nmea] 212000000 4000
    foreach name {few many} {
        writeFile [file join $work $name.tqx] "<?xml version=\"1.0\"?>\n<TQ><Object type=\"Vessel\" label=\"$name\" ais_filename=\"$name.nmea\" ais_preload=\"true\"/></TQ>"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        # Each write of the progress bar's variable during a load is noted,
        # and asks for idle work that notes whether it ran while the load
        # was still going on.
        set ::loading 0
        proc progressed {args} {
            if {$::loading} {
                lappend ::progress $::objProg
                after idle {if {$::loading} {incr ::served}}
            }
        }
        # Loads a scene; answers the milliseconds it took, the distinct
        # values the progress bar took and the idle passes served meanwhile.
        proc timedLoad {scene} {
            set ::progress {}
            set ::served 0
            set ::loading 1
            set started [clock milliseconds]
            tq loadobject $scene
            set took [expr {[clock milliseconds] - $started}]
            set ::loading 0
            list $took [llength [lsort -unique -real $::progress]] $::served
        }
        # The rows of the object list below the one of that name.
        proc listed {name} {
            set tree $::objframe.objects.listframe.objTree
            foreach row [$tree children {}] {
                if {[$tree item $row -text] eq $name} {
                    return [llength [$tree children $row]]
                }
            }
            return 0
        }
        proc stage {} {
            trace add variable ::objProg write progressed
            lassign [timedLoad few.tqx] fewTook
            lassign [timedLoad many.tqx] manyTook steps served
            set perShip [expr {($manyTook / 4000.0) / max($fewTook / 400.0, 0.001)}]
            finish [list [expr {$perShip <= 2.0 ? "in step" : "$fewTook ms for 400, $manyTook ms for 4000"}] \
                        [expr {$steps >= 20}] [expr {$served >= 10}] [listed AIS_Targets]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result
} -result {0 {in step} 1 1 4400}

# The $-sentence of an NMEA body, with its checksum.
proc nmeaSentence {body} {
    set sum 0
    foreach character [split $body {}] {
        set sum [expr {$sum ^ [scan $character %c]}]
    }
    format {$%s*%02X} $body $sum
}

# An angle as NMEA writes it (ddmm.mmmm with that many degree digits) and
# its hemisphere letter.
proc nmeaAngle {value digits positive negative} {
    set magnitude [expr {abs($value)}]
    set degrees [expr {int($magnitude)}]
    set minutes [format %07.4f [expr {($magnitude - $degrees) * 60.0}]]
    list [format %0${digits}d $degrees]$minutes [expr {$value < 0 ? $negative : $positive}]
}

# A GPS log on 12 June 2024: its date, then a fix a second from 10:00:00
# UTC at each {longitude latitude}.
proc gpsLog {path places} {
    set out [open $path w]
    puts $out [nmeaSentence GPZDA,100000.00,12,06,2024,00,00]
    set second 0
    foreach place $places {
        lassign $place longitude latitude
        lassign [nmeaAngle $latitude 2 N S] lat ns
        lassign [nmeaAngle $longitude 3 E W] lon ew
        puts $out [nmeaSentence [format {GPGGA,1000%02d.00,%s,%s,%s,%s,1,09,0.9,5.0,M,0.0,M,,} \
                                     $second $lat $ns $lon $ew]]
        incr second
    }
    close $out
}

# The scene times of the log's first count fixes.
proc gpsLogTimes {count} {
    set times {}
    for {set second 0} {$second < $count} {incr second} {
        lappend times [expr {1718186400 + $second}]
    }
    return $times
}

# An AIS log of one position report for each {mmsi longitude latitude}.
proc aisLog {path ships} {
    set out [open $path w]
    foreach ship $ships {
        puts $out [aisPositionReport {*}$ship]
    }
    close $out
}

# Whether each {x y} of the list stands within a metre of the one expected
# for it: the word given when all do, else the places.
proc withinMetre {word places expected} {
    if {[llength $places] != [llength $expected]} {
        return $places
    }
    foreach place $places want $expected {
        lassign $place x y
        lassign $want ex ey
        if {![string is double -strict $x] || ![string is double -strict $y] ||
                !(hypot($x - $ex, $y - $ey) < 1.0)} {
            return $places
        }
    }
    return $word
}

# A run of its folder that loads the scene file (in work), stops the clock,
# notes what the script noted answers, then where each AIS target of the
# MMSIs stands ({x y}, or {none}), then visits each scene time of the list
# and notes where each object of the labels stands there; it finishes
# with the noted answers, the targets and a list of places per label. A
# run ends at its first error, with it (the GUI's own handler, loaded after
# the configuration, only prints).
proc placesRun {dir scene noted mmsis times labels} {
    global e2eWhenDefinition e2ePassesDefinition
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list \
        @REPORT@ [e2eReportDefinition [file join $dir result.txt]] @WHEN@ $e2eWhenDefinition \
        @PASSES@ $e2ePassesDefinition @SCENE@ [list $scene] @NOTED@ [list $noted] \
        @MMSIS@ [list $mmsis] @TIMES@ [list $times] @LABELS@ [list $labels]] {
        @WHEN@
        @REPORT@
        @PASSES@
        proc visit {times places} {
            if {![llength $times]} {
                finish [list {*}$::noted $::targets {*}$places]
                return
            }
            tqtime set [lindex $times 0]
            afterPasses 3 [list visited $times $places]
        }
        proc visited {times places} {
            set index 0
            foreach label @LABELS@ {
                lassign [tq posable get $label xyz] x y
                lset places $index [concat [lindex $places $index] [list [list $x $y]]]
                incr index
            }
            visit [lrange $times 1 end] $places
        }
        proc stage {} {
            proc ::bgerror {message} {
                finish [list error $message]
            }
            countPasses
            tq loadobject @SCENE@
            tqtime stop
            set ::noted [uplevel #0 @NOTED@]
            set ::targets [lmap mmsi @MMSIS@ {
                if {[catch {tq posable get .Posable.Object.AIS_Targets.$mmsi xyz} place]} {
                    list none
                } else {
                    lrange $place 0 1
                }
            }]
            visit @TIMES@ [lrepeat [llength @LABELS@] {}]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
}

# A ship whose log starts on 180 E, off Fiji, and sails east on into west
# longitudes, alone in a scene: every fix is placed in the UTM frame of its
# first fix (180 E is the edge of zones 60 and 1: zone 60, south), within a
# metre of PROJ. An AIS log whose first report is a ship on 180 E places
# every target: that ship, one 50 km west and one across the date line.

test e2e-vessels-4.1 {a first fix and a first AIS report on 180 E are placed, with everything after them} -constraints {
    program display
} -setup {
    set dir [freshRun dateline]
    set work [file join $dir work]
    set track {}
    for {set second 0} {$second < 5} {incr second} {
        set longitude [expr {$second == 0 ? 180.0 : -180.0 + 0.01 * $second}]
        lappend track [list $longitude [expr {-17.5 - 0.001 * $second}]]
    }
    gpsLog [file join $work fiji.nmea] $track
    set ships {{301000001 180.0 -17.2} {301000002 179.53 -17.2} {301000003 -179.9 -17.3}}
    aisLog [file join $work fiji-ais.nmea] $ships
    writeFile [file join $work fiji.tqx] {<?xml version="1.0"?>
<TQ><Object type="Vessel" label="Fiji" gps_filename="fiji.nmea" preload="true"/>
<Object type="Vessel" label="Listener" ais_filename="fiji-ais.nmea" ais_preload="true"/></TQ>}
    placesRun $dir fiji.tqx {list} [lmap ship $ships {lindex $ship 0}] [gpsLogTimes 5] Object.Fiji
    set frame "+proj=utm +zone=60 +south +datum=WGS84"
    set expectedTrack [projPlaces $frame $track]
    set expectedTargets [projPlaces $frame [lmap ship $ships {lrange $ship 1 2}]]
} -body {
    lassign [runAndRead $dir [file join $dir result.txt]] status targets fixes
    list $status [withinMetre "targets placed" $targets $expectedTargets] \
        [withinMetre "fixes placed" $fixes $expectedTrack]
} -result {0 {targets placed} {fixes placed}}

# Ships in a scene whose point set gave it its projection (UTM zone 56,
# northern, from a point off Sydney): the own ship off Sydney, south of the
# equator, and one at 57 N 156.2 E, a zone east of the scene's, are drawn
# at every fix where PROJ puts them in the scene's frame, and so are the
# AIS targets heard by the first, beside the point set laid at the ship's
# first fix.

test e2e-vessels-4.2 {own ships and their targets are drawn in the frame the scene's data gave it} -constraints {
    program display
} -setup {
    set dir [freshRun frame]
    set work [file join $dir work]
    set south {}
    set east {}
    for {set second 0} {$second < 4} {incr second} {
        lappend south [list [expr {151.3 + 0.001 * $second}] [expr {-33.85 - 0.001 * $second}]]
        lappend east [list [expr {156.2 + 0.001 * $second}] [expr {57.0 + 0.001 * $second}]]
    }
    writeFile [file join $work sydney.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nPROJECT AUTO\n[join [lindex $south 0] { }] 0"
    gpsLog [file join $work south.nmea] $south
    gpsLog [file join $work east.nmea] $east
    set ships {{503000001 151.35 -33.8} {503000002 151.25 -33.95}}
    aisLog [file join $work sydney-ais.nmea] $ships
    writeFile [file join $work sydney.tqx] {<?xml version="1.0"?>
<TQ><Object filename="sydney.gdp" label="chart"/>
<Object type="Vessel" label="South" gps_filename="south.nmea" preload="true" ais_filename="sydney-ais.nmea" ais_preload="true"/>
<Object type="Vessel" label="East" gps_filename="east.nmea" preload="true"/></TQ>}
    placesRun $dir sydney.tqx {list $::currentProjection [lrange [tq posable get Object.chart xyz] 0 1]} \
        [lmap ship $ships {lindex $ship 0}] [gpsLogTimes 4] {Object.South Object.East}
    set frame "+proj=utm +zone=56 +datum=WGS84"
    set expectedSouth [projPlaces $frame $south]
    set expectedEast [projPlaces $frame $east]
    set expectedTargets [projPlaces $frame [lmap ship $ships {lrange $ship 1 2}]]
} -body {
    lassign [runAndRead $dir [file join $dir result.txt]] status projection chart targets southFixes eastFixes
    list $status $projection [withinMetre "chart placed" [list $chart] [lrange $expectedSouth 0 0]] \
        [withinMetre "targets placed" $targets $expectedTargets] \
        [withinMetre "south placed" $southFixes $expectedSouth] \
        [withinMetre "east placed" $eastFixes $expectedEast]
} -result {0 UTM.ZONE56 {chart placed} {targets placed} {south placed} {east placed}}

file delete -force $base
cleanupTests
