# End-to-end runs of the real program on the frame a scene draws in:
# - a scene in POLAR.NORTH off Svalbard, in a Mercator projection made
#   with `tq projection create`, and in a created southern UTM off Santos,
#   each with a point set and a planned route, saved with `tq savescene`
#   or File > Save Scene and opened in a fresh viewer: it reopens in the
#   projection it was saved in, the point set stands where it stood (and
#   where PROJ puts it) and the route table shows the same latitudes and
#   longitudes, those the route was planned at;
# - a ship on live UDP GPS and AIS off Santos in a scene without a
#   projection: its first fix gives the scene the southern UTM zone it
#   places the ship in, so a point set opened later at the ship's last fix
#   is drawn with the ship and its targets, where PROJ puts them all; a
#   script's `tq projection set POLAR.NORTH` is refused once the feed has
#   given the scene its frame; the saved scene reopens in that frame, the
#   point set and the ship where they stood;
# - north of the equator, a ship first fixed at 72.05 W (zone 18) and a
#   point set opened 8 km east of it (zone 19) are drawn 8 km apart.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder sceneframes
source [file join [file dirname [info script]] ../support/display.tcl]

set sender [file join [file dirname [file normalize [info script]]] ../support/gps_sender.py]

# Configuration-file text that defines, in the program:
# - cells: the route table's latitude and longitude cells, {latitude
#   longitude} for each waypoint, as the table widget shows them;
# - showsWaypoints: whether the table shows that many waypoints and their
#   total;
# - placeOf: an object's place {x y};
# - whereIs: the longitude and latitude of an object's place, as the
#   scene's projection gives them;
# - saveThroughMenu: File > Save Scene... with the file dialog answering
#   the file given.
set frameDefinition {
    proc ::cells {} {
        set t .pathPlanning.table
        set rows {}
        for {set r 1} {$r < [$t cget -rows] - 1} {incr r} {
            lappend rows [list [$t get $r,7] [$t get $r,8]]
        }
        return $rows
    }
    proc ::showsWaypoints {count} {
        set t .pathPlanning.table
        expr {[winfo exists $t] && [$t cget -rows] == $count + 2 && [$t get [expr {$count + 1}],1] eq "TOTAL"}
    }
    proc ::placeOf {label} {
        lrange [tq posable get Object.$label xyz] 0 1
    }
    proc ::whereIs {label} {
        tq projection invert $::currentProjection {*}[placeOf $label]
    }
    proc ::saveThroughMenu {file} {
        set ::target $file
        proc ::tk_getSaveFile {args} {return $::target}
        .menubar.file invoke [.menubar.file index "Save Scene..."]
    }
}

# The degrees a table's text shows (such as 78`12'00.00"N), signed.
proc degreesOf {text} {
    if {![regexp {^(\d+)`(\d+)'([\d.]+)"([NSEW])$} $text - d m s h]} {
        return $text
    }
    set value [expr {[scan $d %d] + [scan $m %d] / 60.0 + $s / 3600.0}]
    expr {$h in {S W} ? -$value : $value}
}

# Whether the table's cells show the places {longitude latitude} to a
# hundredth of a second, as its texts round them (a place on a whole
# minute may show as 59.995 seconds rounded: 60.00): the word given, else
# the cells.
proc showsPlaces {word cells places} {
    if {[llength $cells] != [llength $places]} {
        return $cells
    }
    foreach row $cells place $places {
        lassign $row latitude longitude
        lassign $place lon lat
        set la [degreesOf $latitude]
        set lo [degreesOf $longitude]
        if {![string is double -strict $la] || ![string is double -strict $lo] ||
                abs($la - $lat) > 0.006 / 3600 || abs($lo - $lon) > 0.006 / 3600} {
            return $cells
        }
    }
    return $word
}

# Whether a longitude and latitude are those of the place {longitude
# latitude} (within 1e-7 degrees, a centimetre, or the tolerance given):
# the word given, else them.
proc atPlace {word found place {tolerance 1e-7}} {
    lassign $found lon lat
    lassign $place elon elat
    if {[string is double -strict $lon] && [string is double -strict $lat] &&
            abs($lon - $elon) < $tolerance && abs($lat - $elat) < $tolerance} {
        return $word
    }
    return $found
}

# Whether a place {x y} stands within a metre of the one expected: the word
# given, else the place.
proc withinMetreOf {word place expected} {
    lassign $place x y
    lassign $expected ex ey
    if {[string is double -strict $x] && [string is double -strict $y] && hypot($x - $ex, $y - $ey) < 1.0} {
        return $word
    }
    return $place
}

# A point set of one record at {longitude latitude} in the folder, pts.gdp,
# and the scene pts.tqx that opens it as "pts".
proc writePointSet {folder place} {
    writeFile [file join $folder pts.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nPROJECT AUTO\n[join $place { }] 0"
    writeFile [file join $folder pts.tqx] {<?xml version="1.0"?>
<TQ><Object filename="pts.gdp" label="pts"/></TQ>}
}

# A run that makes the scene's projection with the commands given, plans a
# route of the places (longitude and latitude) in it, opens the point set
# and, once the table shows the route, notes the scene's projection, the
# table's cells and the point set's place; then saves the scene with
# `tq savescene` as saved.tqx and through File > Save Scene as menu.tqx.
proc saveRun {dir setup route} {
    global frameDefinition
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        "$frameDefinition\n[list set ::setup $setup]\n[list set ::route $route]" {
        proc ::bgerror {message} {
            finish [list error $message]
        }
        tq widgets off
        tqtime stop
        uplevel #0 $::setup
        set out [open route.tqx w]
        puts $out "<?xml version=\"1.0\"?>\n<TQ>\n<Object type=\"NavigationPath\" label=\"route\" startTime=\"5000\">"
        foreach place $::route {
            puts $out "<Waypoint position=\"[tq projection apply $::currentProjection {*}$place] 0\" speed=\"2.57\"/>"
        }
        puts $out "</Object>\n</TQ>"
        close $out
        tq loadobject route.tqx
        tq loadobject pts.tqx
        e2eWhen {[showsWaypoints 3]} {
            set answers [list $::currentProjection [cells] [placeOf pts] [whereIs pts]]
            tq savescene [file join [pwd] saved.tqx]
            saveThroughMenu [file join [pwd] menu.tqx]
            finish $answers
        }
    }]
    runAndRead $dir [file join $dir result.txt]
}

# A fresh viewer that opens the scene file and, once the table shows its
# route, answers the same as saveRun.
proc reopenRun {dir scene} {
    global frameDefinition
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        "$frameDefinition\n[list set ::scene $scene]" {
        proc ::bgerror {message} {
            finish [list error $message]
        }
        tq widgets off
        tqtime stop
        tq loadobject $::scene
        e2eWhen {[showsWaypoints 3]} {
            finish [list $::currentProjection [cells] [placeOf pts] [whereIs pts]]
        }
    }]
    runAndRead $dir [file join $dir result.txt]
}

# The first element below the root of a saved scene.
proc firstElement {path} {
    regexp -inline {<TQ>\s*(<[^>]*>)} [readFile $path]
}

# Each scene saved in its projection and opened in a fresh viewer, saved
# through savescene, File > Save Scene, or both: the projection, the table
# and the point set's place as they were, the table showing the planned
# places, the point set where PROJ puts it in that projection.
set svalbard {{15.5 78.2} {15.9 78.25} {16.3 78.3}}
set santos {{-45.2 -25.0} {-45.1 -25.05} {-45.0 -25.1}}
foreach {case setup route point frame name element saves} [list \
    polar {tq projection set POLAR.NORTH} $svalbard {15.6 78.22} \
        "+proj=stere +lat_0=90 +lat_ts=90 +lon_0=0 +datum=WGS84" POLAR.NORTH \
        {<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>} {saved.tqx menu.tqx} \
    mercator {tq projection create MERCATOR route Mercator 15 78; tq projection set MERCATOR.route} \
        $svalbard {15.6 78.22} "+proj=merc +lon_0=15 +lat_ts=78 +datum=WGS84" MERCATOR.route \
        {<Projection name="MERCATOR.route" type="Mercator" parameters="15 78 0 0"/>} {saved.tqx} \
    south {tq projection create UTM south23 UTM -45 -25; tq projection set UTM.south23} \
        $santos {-45.15 -25.02} "+proj=utm +zone=23 +south +datum=WGS84" UTM.south23 \
        {<Projection name="UTM.south23" type="UTM" parameters="-45 -25 0 0"/>} {menu.tqx}] {
    test e2e-sceneframes-1.$case "a scene saved in $name reopens in it: the route table and the point set as they were" -constraints {
        program display
    } -setup {
        set dir [freshRun save-$case]
        writePointSet [file join $dir work] $point
        set expectedPoint [lindex [projPlaces $frame [list $point]] 0]
    } -body {
        lassign [saveRun $dir $setup $route] status projection cells place where
        set outcome [list $status $projection [showsPlaces "planned places" $cells $route] \
                         [withinMetreOf "placed as PROJ" $place $expectedPoint] [atPlace "at its place" $where $point]]
        foreach saved $saves {
            set scene [file join $dir work $saved]
            lappend outcome [lindex [firstElement $scene] 1]
            set again [freshRun reopen-$case-[file rootname $saved]]
            lassign [reopenRun $again $scene] status reopened cellsAgain placeAgain whereAgain
            lappend outcome $status $reopened [showsPlaces "planned places" $cellsAgain $route] \
                [expr {$placeAgain eq $place ? "same place" : $placeAgain}] [atPlace "at its place" $whereAgain $point]
        }
        set outcome
    } -result [concat [list 0 $name "planned places" "placed as PROJ" "at its place"] \
                   {*}[lrepeat [llength $saves] [list $element 0 $name "planned places" "same place" "at its place"]]]
}

# A run with a ship whose GPS and AIS come over UDP, two senders feeding
# them: GPS fixes every second at the places given ({longitude latitude}
# each, the first count before the point set pts.tqx is opened, the rest
# after it), one AIS report of each target ({mmsi longitude latitude})
# after the first fix. Once the ship stands at the last fix before the
# point set, a script sets POLAR.NORTH (what it answers is noted); then the
# point set is opened. At the end it notes the scene's projection, the
# ship's place at the last fix before the point set and at the last fix,
# the point set's place and the targets' places, and saves the scene as
# saved.tqx.
proc feedRun {dir fixes before targets} {
    global frameDefinition sender
    set gpsPort [freeUdpPort]
    set aisPort [freeUdpPort]
    writeFile [file join $dir work ship.tqx] "<?xml version=\"1.0\"?>\n<TQ><Object type=\"Vessel\" label=\"Ship\"\
        gps_udp=\"true\" gps_address=\"127.0.0.1\" gps_port=\"$gpsPort\"\
        ais_udp=\"true\" ais_address=\"127.0.0.1\" ais_port=\"$aisPort\"/></TQ>"
    set definitions [string map [list @SENDER@ [list $sender] @FIXES@ [list $fixes] @BEFORE@ $before \
        @TARGETS@ [list $targets]] {
        proc ::bgerror {message} {
            finish [list error $message]
        }
        proc ::sender {port} {
            set chan [open [list | /usr/bin/python3 @SENDER@ $port] w]
            fconfigure $chan -buffering line
            return $chan
        }
        # The passes of the program's frame loop, counted as each ends.
        proc ::countPasses {} {
            set ::passes 0
            rename ::idleProc ::framePass
            proc ::idleProc {} {
                ::framePass
                incr ::passes
            }
        }
        # The ship stands at the fix: the scene time is the fix's, a whole
        # pass has run since that time was first read (the time moves at
        # the end of the pass whose receiver took the fix, the ship in the
        # next pass), and the ship has left the place of the fix before
        # (each fix is 55 m or more from the last).
        proc ::atFix {index} {
            if {abs($::currentTQtime - ($::start + $index)) >= 0.001} {
                return 0
            }
            if {![info exists ::timeSeen($index)]} {
                set ::timeSeen($index) $::passes
                return 0
            }
            expr {$::passes > $::timeSeen($index) && ![catch {placeOf Ship} place] && $place ne $::lastPlace}
        }
        proc ::sendFix {index then} {
            lassign [lindex @FIXES@ $index] longitude latitude
            puts $::gps "fix [expr {$::start + $index}] $latitude $longitude"
            set ::sentAt [clock milliseconds]
            e2eWhen "\[atFix $index\]" [list arrived $index $then]
        }
        proc ::arrived {index then} {
            set ::lastPlace [placeOf Ship]
            if {$index == 0} {
                foreach target @TARGETS@ {
                    puts $::ais "datagram [aisPositionReport {*}$target]"
                }
            }
            if {$index == @BEFORE@ - 1} {
                set ::shipBefore [placeOf Ship]
                set ::setAnswer [list [catch {tq projection set POLAR.NORTH} message] $message]
                tq loadobject pts.tqx
            }
            if {$index + 1 < [llength @FIXES@]} {
                after [expr {max(0, 1000 - ([clock milliseconds] - $::sentAt))}] \
                    [list sendFix [expr {$index + 1}] $then]
            } else {
                uplevel #0 $then
            }
        }
        proc ::targetsPlaced {} {
            foreach target @TARGETS@ {
                if {[catch {tq posable get .Posable.Object.AIS_Targets.[lindex $target 0] xyz}]} {
                    return 0
                }
            }
            return 1
        }
        proc ::ended {} {
            set targets [lmap target @TARGETS@ {
                lrange [tq posable get .Posable.Object.AIS_Targets.[lindex $target 0] xyz] 0 1
            }]
            set answers [list $::currentProjection $::setAnswer $::shipBefore [placeOf Ship] [placeOf pts] $targets]
            tq savescene [file join [pwd] saved.tqx]
            foreach chan [list $::gps $::ais] {
                puts $chan quit
                close $chan
            }
            finish $answers
        }
    }]
    append definitions \n [list proc aisPositionReport {mmsi longitude latitude} [info body aisPositionReport]]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        "$frameDefinition\n$definitions" [string map [list @GPS@ $gpsPort @AIS@ $aisPort] {
        countPasses
        set ::start [clock seconds]
        set ::lastPlace {}
        set ::gps [sender @GPS@]
        set ::ais [sender @AIS@]
        tq loadobject ship.tqx
        sendFix 0 {e2eWhen {[targetsPlaced]} ended}
    }]]
    runAndRead $dir [file join $dir result.txt]
}

# Whether each {x y} stands within a metre of the one expected for it:
# the word given, else the places.
proc allWithinMetre {word places expected} {
    if {[llength $places] != [llength $expected]} {
        return $places
    }
    foreach place $places want $expected {
        if {[withinMetreOf ok $place $want] ne "ok"} {
            return $places
        }
    }
    return $word
}

test e2e-sceneframes-2.1 {a ship on live GPS and AIS off Santos gives the scene its southern zone: a point set opened later is drawn with it, a script's other projection is refused, and the saved scene reopens in it} -constraints {
    program display
} -setup {
    set dir [freshRun santos]
    set fixes {}
    for {set second 0} {$second < 8} {incr second} {
        lappend fixes [list -45.2 [expr {-25.0 - 0.0005 * $second}]]
    }
    set targets {{710000001 -45.15 -25.02} {710000002 -45.25 -24.98}}
    writePointSet [file join $dir work] [lindex $fixes 5]
    set frame "+proj=utm +zone=23 +south +datum=WGS84"
    set expectedFixes [projPlaces $frame [list [lindex $fixes 5] [lindex $fixes end]]]
    set expectedTargets [projPlaces $frame [lmap target $targets {lrange $target 1 2}]]
} -body {
    lassign [feedRun $dir $fixes 6 $targets] status projection setAnswer shipBefore ship point placed
    set outcome [list $status $projection $setAnswer \
                     [allWithinMetre "ship placed" [list $shipBefore $ship] $expectedFixes] \
                     [withinMetreOf "point set with the ship" $point [lindex $expectedFixes 0]] \
                     [allWithinMetre "targets placed" $placed $expectedTargets]]
    set saved [file join $dir work saved.tqx]
    lappend outcome [lindex [firstElement $saved] 1]
    # Opened in a fresh viewer, the scene is in the zone the feed gave it:
    # the point set and the ship stand where they stood, at their own
    # longitudes and latitudes (the ship within a metre of its last fix,
    # as it was placed).
    set again [freshRun santos-reopened]
    writeFile [file join $again tethyra Tethyra.conf] [e2eStagedRun [file join $again result.txt] \
        "$frameDefinition\n[list set ::scene $saved]" {
        tqtime stop
        tq loadobject $::scene
        e2eWhen {![catch {placeOf pts}] && ![catch {placeOf Ship}]} {
            finish [list $::currentProjection [placeOf pts] [whereIs pts] [placeOf Ship] [whereIs Ship]]
        }
    }]
    lassign [runAndRead $again [file join $again result.txt]] status reopened pointAgain whereAgain \
        shipAgain whereShip
    lappend outcome $status $reopened [expr {$pointAgain eq $point ? "same place" : $pointAgain}] \
        [atPlace "at its place" $whereAgain [lindex $fixes 5]] \
        [expr {$shipAgain eq $ship ? "ship's same place" : $shipAgain}] \
        [atPlace "at its last fix" $whereShip [lindex $fixes end] 1e-5]
} -result [list 0 UTM.ZONE23S {1 {POLAR.NORTH was requested, but UTM.ZONE23S is active.}} \
               "ship placed" "point set with the ship" "targets placed" \
               {<Projection name="UTM.ZONE23S" type="UTM" parameters="-45 -1 0 0"/>} \
               0 UTM.ZONE23S "same place" "at its place" "ship's same place" "at its last fix"]

test e2e-sceneframes-2.2 {a ship first fixed at 72.05 W and a point set opened 8 km east, across the zone edge, are drawn 8 km apart} -constraints {
    program display
} -setup {
    set dir [freshRun edge]
    set fixes {{-72.05 19.9} {-72.05 19.901} {-72.05 19.902}}
    # 8 km east of the last fix, in zone 19.
    set east [list [expr {-72.05 + 8000.0 / (111320.0 * cos(19.902 * acos(-1) / 180.0))}] 19.902]
    writePointSet [file join $dir work] $east
    set frame "+proj=utm +zone=18 +datum=WGS84"
    set expectedShip [lindex [projPlaces $frame [list [lindex $fixes end]]] 0]
    set expectedPoint [lindex [projPlaces $frame [list $east]] 0]
} -body {
    lassign [feedRun $dir $fixes 3 {}] status projection setAnswer - ship point
    list $status $projection $setAnswer [withinMetreOf "ship placed" $ship $expectedShip] \
        [withinMetreOf "point set placed" $point $expectedPoint] \
        [format "%.1f km apart" [expr {hypot([lindex $point 0] - [lindex $ship 0], [lindex $point 1] - [lindex $ship 1]) / 1000}]]
} -result {0 UTM.ZONE18 {1 {POLAR.NORTH was requested, but UTM.ZONE18 is active.}} {ship placed} {point set placed} {8.0 km apart}}

# Configuration-file text that defines, in the program, openThrough: File
# > Open... with the file dialog answering the file given; the title and
# text of the message dialog it showed (read, then closed), or {}.
set openDefinition {
    proc ::watchDialog {} {
        set w .__tk__messagebox
        if {[winfo exists $w] && [winfo ismapped $w]} {
            set ::shown [list [wm title $w] [$w.msg cget -text]]
            $w.ok invoke
            return
        }
        set ::watching [after 50 ::watchDialog]
    }
    proc ::openThrough {file} {
        set ::target $file
        proc ::tk_getOpenFile {args} {return $::target}
        set ::shown {}
        ::watchDialog
        .menubar.file invoke [.menubar.file index "Open..."]
        after cancel $::watching
        return $::shown
    }
    proc ::objectCount {} {
        llength [tq address list Posable.Object]
    }
}

test e2e-sceneframes-3.1 {a scene in another projection than the viewer's is refused whole through File > Open, saying so; one in the viewer's loads, and the refused one opens once the scene is cleared} -constraints {
    program display
} -setup {
    set dir [freshRun refused]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # Data of the viewer in UTM.ZONE27, off Reykjavik.
    writeFile [file join $work reykjavik.gdp] \
        "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nPROJECT AUTO\n-21.9 64.15 0"
    # Scenes saved in other projections, each with a point set whose
    # numbers are places in that projection.
    writeFile [file join $work svalbard.gdp] \
        "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n409000 -1233000 0"
    foreach {scene element} {
        polar.tqx {<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>}
        mercator.tqx {<Projection name="MERCATOR.route" type="Mercator" parameters="15 78 0 0"/>}
        south.tqx {<Projection name="UTM.south23" type="UTM" parameters="-45 -25 0 0"/>}
    } {
        writeFile [file join $work $scene] "<?xml version=\"1.0\"?>\n<TQ>\n$element\n<Object filename=\"svalbard.gdp\" label=\"far\"/>\n</TQ>"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $openDefinition {
        tq loadobject [file join [pwd] reykjavik.gdp]
        tq savescene [file join [pwd] here.tqx]
        set answers [list $::currentProjection]
        foreach scene {polar.tqx mercator.tqx} {
            lappend answers [openThrough [file join [pwd] $scene]] [objectCount] $::currentProjection
        }
        # A scene in the viewer's projection joins it.
        lappend answers [openThrough [file join [pwd] here.tqx]] [objectCount]
        set ::answers $answers
        tq clearScene
        e2eWhen {[objectCount] == 0} {
            # A script's own UTM.south23 is not the scene's.
            tq projection create UTM south23 UTM -39 -25
            lappend ::answers [openThrough [file join [pwd] south.tqx]] [objectCount]
            # Cleared, the viewer takes the scene's projection.
            lappend ::answers [openThrough [file join [pwd] polar.tqx]] [objectCount] $::currentProjection
            finish $::answers
        }
    }]
} -body {
    runAndRead $dir $result
} -cleanup {
    file delete -force $base
} -result [list 0 UTM.ZONE27 \
    [list "Open failed" "Problem loading [file join $base refused work polar.tqx]: the scene's places are in POLAR.NORTH (Polar 0 90 0 0), and this viewer's are in UTM.ZONE27 (UTM -21 0 0 0): nothing of it was loaded, as its places would be taken in the wrong projection. Clear this viewer's scene first (tq clearScene), or open the scene in another viewer"] 1 UTM.ZONE27 \
    [list "Open failed" "Problem loading [file join $base refused work mercator.tqx]: the scene's places are in MERCATOR.route (Mercator 15 78 0 0), and this viewer's are in UTM.ZONE27 (UTM -21 0 0 0): nothing of it was loaded, as its places would be taken in the wrong projection. Clear this viewer's scene first (tq clearScene), or open the scene in another viewer"] 1 UTM.ZONE27 \
    {} 2 \
    [list "Open failed" "Problem loading [file join $base refused work south.tqx]: the scene's places are in UTM.south23 (UTM -45 -25 0 0), and UTM.south23 in this viewer is another projection (UTM -39 -25 0 0): nothing of it was loaded, as its places would be taken in the wrong projection. Clear this viewer's scene first (tq clearScene), or open the scene in another viewer"] 0 \
    {} 1 POLAR.NORTH]

file delete -force $base
cleanupTests
