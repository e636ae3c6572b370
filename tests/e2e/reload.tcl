# End-to-end runs of the real program's reload of an object, as a user
# works it: a terrain tile set to wireframe through its menu, with an
# animator and a posable the user hung below its address, is reloaded by
# `tq tellObject <object> reload`. The tile comes back under its name and
# id, still drawn as wireframe (read from the main window), the animator is
# listed and goes on moving its target, and the posable is still reached
# and deleted by its address. Deleting the tile afterwards still takes the
# animator along.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder reload
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-reload-1.1 {a reload keeps the settings and what the user hung below the object} -constraints {
    program display
} -setup {
    set dir [freshRun reload]
    set result [file join $dir result.txt]
    writeFile [file join $dir work tile.zelk] [levelTileText 33 33 32 1]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        $e2ePictureDefinition [e2eReportDefinition $result] {
        set ::tile .Posable.Object.tile_zelk
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        # The count of the main window's lit pixels, once the picture no
        # longer changes (the refining pass has finished).
        set ::last {}
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            expr {$::last eq $previous && [lindex [pixelsLike $::last .] 0] > 0}
        }
        proc ::whenDrawn {script} {
            set ::last {}
            $::toglPath(main) postredisplay
            whenSeen {[steady]} "set ::lit \[lindex \[pixelsLike \$::last .\] 0\]; $script"
        }
        # The object list's node of that text.
        proc ::nodeNamed {text} {
            set tree $::objframe.objects.listframe.objTree
            foreach node [$tree children {}] {
                if {[$tree item $node -text] eq $text} {
                    return $node
                }
            }
            return {}
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            tq posable set Window.main xyzhprs 512 512 0 0 90 0 0.0003
            foreach p {pT pO} {tq posable create .Posable $p object}
            tq posable set pO x 100
            tq animator create $::tile follow ImitatingAnimator pT pO
            tq tellObject $::tile.follow effect x
            tq posable create $::tile mine object
            tq posable set $::tile.mine x 7
            set ::answers [list id [expr {[idOf tile_zelk] ne ""}]]
            set ::id [idOf tile_zelk]
            whenDrawn ::wireframe
        }
        # The tile's menu in the object list: Wireframe.
        proc ::wireframe {} {
            lappend ::answers solid $::lit
            objectTreeMenu [nodeNamed tile_zelk]
            .objectMenu unpost
            .objectMenu invoke [.objectMenu index Wireframe]
            whenDrawn ::reload
        }
        proc ::reload {} {
            lappend ::answers wire $::lit reload [answerOf {tq tellObject tile_zelk reload}]
            tq posable set pO x 250
            e2eWhen {[tq posable get pT x] == 250} ::reloaded
        }
        proc ::reloaded {} {
            lappend ::answers sameId [expr {[idOf tile_zelk] eq $::id}] \
                animators [tq animator list $::tile] follows [tq posable get pT x] \
                mine [answerOf {tq posable get $::tile.mine x}] \
                wireframe [tq tellObject tile_zelk wireframe]
            whenDrawn ::deleted
        }
        proc ::deleted {} {
            lappend ::answers drawn $::lit \
                deleteMine [answerOf {tq posable delete $::tile.mine}] \
                afterDelete [tq address list $::tile]
            tq tellObject tile_zelk delete
            e2eWhen {[llength [tq address list Posable.Object]] == 0} {
                lappend ::answers animatorAfterDelete [tq address exists $::tile.follow]
                finish $::answers
            }
        }
        after 1000 {e2eWhen {[info exists toglPath(main)]} {
            tq loadobject tile.zelk
            e2eWhen {[nodeNamed tile_zelk] ne ""} ::stage
        }}
    }] \n]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    set solid [dict get $answers solid]
    set wire [dict get $answers wire]
    set drawn [dict get $answers drawn]
    # Wireframe leaves most of the tile's area dark, before and after.
    list $status [dict get $answers id] [dict get $answers reload] [dict get $answers sameId] \
        [dict get $answers animators] [dict get $answers follows] [dict get $answers mine] \
        [dict get $answers wireframe] [expr {$wire < 0.6 * $solid}] \
        [expr {$drawn < 0.6 * $solid && abs($drawn - $wire) < 0.1 * $wire}] \
        [dict get $answers deleteMine] [dict get $answers afterDelete] \
        [dict get $answers animatorAfterDelete] [list $solid $wire $drawn]
} -match glob -result {0 1 {0 {}} 1 {.Posable.Object.tile_zelk.follow .Posable.Object.tile_zelk.mine} 250.0* {0 7.0*} 1 1 1 {0 {}} .Posable.Object.tile_zelk.follow 0 *}

# A reload stands the object where the old one stood. The harbour plan of
# data/demo/harbour.tqx, placed by its scene element's local_origin (a DXF
# holds no place of its own), is reloaded: it stays there, is drawn where
# it was in the main window (its blue quay grid), and a scene saved
# afterwards keeps the element's place; so it does when every top-level
# object is reloaded, and so does a plan inside a collection. A point set
# that the user moved away from its file's LOCAL_ORIGIN stays where the
# user put it; once its file itself gives another LOCAL_ORIGIN, a reload
# takes that one.

test e2e-reload-2.1 {a reload keeps where the object stands, unless its file changed its place} -constraints {
    program display
} -setup {
    set dir [freshRun place]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    foreach name {harbour.tqx harbour.dxf seabed.zelk stations.gdp} {
        file copy [file join $env(TETHYRA_SOURCE) data demo $name] $work
    }
    writeFile [file join $work port.tqx] {<?xml version="1.0"?>
<TQ><Collection label="port"><Object filename="harbour.dxf" label="quay" local_origin="1000 2000 3"/></Collection></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        $e2ePictureDefinition [e2eReportDefinition $result] {
        set ::harbour .Posable.Object.harbour
        set ::stations .Posable.Object.stations_gdp
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        proc ::placeOf {address} {
            lmap v [tq posable get $address xyz] {format %.3f $v}
        }
        # The count of the quay grid's blue pixels, once the picture no
        # longer changes (the refining pass has finished).
        set ::last {}
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            expr {$::last eq $previous}
        }
        proc ::whenDrawn {script} {
            set ::last {}
            $::toglPath(main) postredisplay
            whenSeen {[steady]} "set ::blue \[lindex \[pixelsLike \$::last #0000ff\] 0\]; $script"
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            tq loadobject harbour.tqx
            e2eWhen {![catch {tq posable get $::harbour x}]} {whenDrawn ::reloadHarbour}
        }
        proc ::reloadHarbour {} {
            set ::answers [list before [placeOf $::harbour] blueBefore $::blue \
                               reload [answerOf {tq tellObject harbour reload}] after [placeOf $::harbour]]
            whenDrawn ::harbourDrawn
        }
        proc ::harbourDrawn {} {
            lappend ::answers blueAfter $::blue
            tq savescene [file join [pwd] saved.tqx] {}
            set in [open saved.tqx]
            set saved [read $in]
            close $in
            set origin {}
            regexp {filename="[^"]*harbour.dxf"[^>]*local_origin="([^"]*)"} $saved -> origin
            lappend ::answers saved $origin
            # Every top-level object at once, and a plan inside a collection.
            lappend ::answers reload [answerOf {tq reloadobject 0}] all [placeOf $::harbour]
            tq loadobject port.tqx
            lappend ::answers reload [answerOf {tq tellObject port.quay reload}] \
                inCollection [placeOf .Posable.Object.port.quay]
            # The stations, moved by the user 1 km east and north.
            tq loadobject stations.gdp
            tq posable set $::stations xyz 443000 7121000 0
            lappend ::answers moved [placeOf $::stations] \
                reload [answerOf {tq tellObject stations_gdp reload}] kept [placeOf $::stations]
            # Their file now gives them another place.
            set in [open stations.gdp]
            set text [read $in]
            close $in
            set out [open stations.gdp w]
            puts -nonewline $out [string map {"LOCAL_ORIGIN 442000 7120000 0" "LOCAL_ORIGIN 441000 7119000 0"} $text]
            close $out
            lappend ::answers reload [answerOf {tq tellObject stations_gdp reload}] fileMoved [placeOf $::stations]
            finish $::answers
        }
        after 1000 {e2eWhen {[info exists toglPath(main)]} ::stage}
    }] \n]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    set before [dict get $answers blueBefore]
    set after [dict get $answers blueAfter]
    list $status [dict get $answers before] [dict get $answers after] \
        [expr {$before > 50 && abs($after - $before) <= $before / 20}] [dict get $answers saved] \
        [dict get $answers all] [dict get $answers inCollection] [dict get $answers moved] [dict get $answers kept] [dict get $answers fileMoved] \
        [lsort -unique [lmap {key value} $answers {expr {$key eq "reload" ? $value : [continue]}}]] \
        [list $before $after]
} -match glob -result {0 {454275.000 7114401.000 5.000} {454275.000 7114401.000 5.000} 1 {454275 7114401 5} {454275.000 7114401.000 5.000} {1000.000 2000.000 3.000} {443000.000 7121000.000 0.000} {443000.000 7121000.000 0.000} {441000.000 7119000.000 0.000} {{0 {}}} *}

# A reload follows what the file decides. A curtain read from an RGB file
# (opaque) is reloaded after its file became RGBA with half-transparent
# samples: the reloaded curtain takes the transparency level 1 that the
# file now calls for and is drawn blended, as a fresh load of the same file
# is, while the minimum pixels a metre the user set still carries over.

test e2e-reload-3.1 {a reload takes the transparency its file now calls for and keeps what the user set} -constraints {
    program display
} -setup {
    set dir [freshRun transparency]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    # 40 columns along x, 20 red samples 10 apart below z 0: opaque, then
    # half transparent.
    foreach {mode sample} {RGB ff0000 RGBA ff000080} {
        set curtain "BEGIN CURTAIN 1.0\n$mode\nNCOLS 40\nZ_STEP 10\nDEGRADATION OFF\nLOCAL_ORIGIN 0 0 0\n"
        for {set i 0} {$i < 40} {incr i} {
            append curtain "[expr {$i * 10}] 0 0 20 [string repeat $sample 20]\n"
        }
        writeFile [file join $work $mode.txt] $curtain
    }
    file copy [file join $work RGB.txt] [file join $work wall.ctn]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        $e2ePictureDefinition [e2eReportDefinition $result] {
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        # The counts of the curtain's opaque red and of its red blended
        # over the black background, once the picture no longer changes.
        set ::last {}
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            expr {$::last eq $previous && [lindex [pixelsLike $::last {^#[fe]}] 0] +
                  [lindex [pixelsLike $::last {^#[6-9]}] 0] > 0}
        }
        proc ::reds {} {
            list [lindex [pixelsLike $::last {^#[ef].[0-3].[0-3].$}] 0] \
                [lindex [pixelsLike $::last {^#[6-9].[0-3].[0-3].$}] 0]
        }
        proc ::whenDrawn {script} {
            set ::last {}
            $::toglPath(main) postredisplay
            whenSeen {[steady]} "set ::reds \[::reds\]; $script"
        }
        proc ::copyFile {from to} {
            file copy -force $from $to
        }
        # Seen from the side: the curtain hangs in the x-z plane.
        proc ::look {} {
            tq posable set Window.main p 80
            tq posable set Window.main xyz 200 -100 -100
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            tq loadobject [file join [pwd] wall.ctn]
            ::look
            tq tellObject wall_ctn minimumPixelsPerMeter 0.5
            whenDrawn ::reload
        }
        proc ::reload {} {
            set ::answers [list opaque $::reds levelBefore [tq tellObject wall_ctn transparencyLevel]]
            copyFile RGBA.txt wall.ctn
            lappend ::answers reload [answerOf {tq tellObject wall_ctn reload}] \
                levelAfter [tq tellObject wall_ctn transparencyLevel] \
                pixelsPerMeter [tq tellObject wall_ctn minimumPixelsPerMeter]
            whenDrawn ::reloaded
        }
        proc ::reloaded {} {
            lappend ::answers reloaded $::reds
            tq tellObject wall_ctn delete
            e2eWhen {[llength [tq address list Posable.Object]] == 0} {
                tq loadobject [file join [pwd] wall.ctn]
                # The same view again: the scene emptied by the delete may
                # have reset it.
                ::look
                lappend ::answers freshLevel [tq tellObject wall_ctn transparencyLevel]
                whenDrawn ::fresh
            }
        }
        proc ::fresh {} {
            lappend ::answers fresh $::reds
            finish $::answers
        }
        after 1000 {e2eWhen {[info exists toglPath(main)]} ::stage}
    }] \n]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    lassign [dict get $answers opaque] opaqueRed opaqueBlended
    lassign [dict get $answers reloaded] reloadedRed reloadedBlended
    lassign [dict get $answers fresh] freshRed freshBlended
    list $status [dict get $answers levelBefore] [dict get $answers reload] \
        [dict get $answers levelAfter] [dict get $answers freshLevel] \
        [format %.1f [dict get $answers pixelsPerMeter]] \
        [expr {$opaqueRed > 500 && $opaqueBlended < $opaqueRed / 50}] \
        [expr {$freshBlended > 500 && $freshRed < $freshBlended / 50}] \
        [expr {abs($reloadedBlended - $freshBlended) <= $freshBlended / 20 && $reloadedRed < $freshBlended / 50}] \
        [list $opaqueRed $opaqueBlended $reloadedRed $reloadedBlended $freshRed $freshBlended]
} -match glob -result {0 0 {0 {}} 1 1 0.5 1 1 1 *}

# Records along x at 100, 200, 300 ... with the times given, of a point
# set (or, with lines 1, a line set of one line). The runs know it too.
set trackBody {
    set count [llength $times]
    if {$lines} {
        set text "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nXYZ\nDATA COLUMN 4 \"time\"\nLOCAL_ORIGIN 0 0 0\nNEW $count\n"
    } else {
        set text "BEGIN DATA_POINTS 1.0\nN_RECORDS $count\nXYZ\nDATA COLUMN 4 \"time\"\nLOCAL_ORIGIN 0 0 0\n"
    }
    set x 100
    foreach time $times {
        append text "$x 0 0 $time\n"
        incr x 100
    }
    return $text
}
proc track {times {lines 0}} $trackBody

# The ride of a path animator over a point set's "time" column, the set
# and the ridden boat reloaded as a user does, and the column rewritten
# with gaps (NaN, as loggers write them). Runs the program on a scene of
# the track file (its text), a boat (a point set of one record) and the
# animator, then each step of `steps`: {script condition answer}: the
# script runs, and once the condition holds (or after e2eWhen's time) the
# answer's value is noted. Answers the run's status, its notes and whether
# its error stream told of a time attribute disabled.
proc rideSteps {name file lines text steps} {
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    writeFile [file join $dir work $file] $text
    writeFile [file join $dir work boat.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n0 0 0\n"
    writeFile [file join $dir work ride.tqx] "<?xml version=\"1.0\"?>
<TQ>
<Object filename=\"$file\" label=\"track\"/>
<Object filename=\"boat.gdp\" label=\"boat\"/>
<Animator type=\"PathAnimator\" label=\"rider\" target=\".Posable.Object.boat\" operand=\"track\" effect=\"xyz\"
    spline=\"false\" time_name=\"time\"/>
</TQ>
"
    set definitions [join [list [list set ::steps $steps] [list set ::file $file] \
        [list proc ::track [list times [list lines $lines]] $::trackBody]] \n]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $definitions {
        proc ::boatX {} {
            format %.0f [tq posable get .Posable.Object.boat x]
        }
        # The time bar's ends, read as its slider moves it there.
        proc ::range {} {
            tqtime timescale 0
            set start [format %.0f [tqtime get]]
            tqtime timescale 1
            list $start [format %.0f [tqtime get]]
        }
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        proc ::rewrite {file text} {
            set out [open $file w]
            puts -nonewline $out $text
            close $out
        }
        proc ::next {} {
            if {![llength $::steps]} {
                finish $::answers
                return
            }
            set ::steps [lassign $::steps step]
            lassign $step script condition answer
            uplevel #0 $script
            e2eWhen $condition "lappend ::answers \[uplevel #0 [list $answer]\]; ::next"
        }
        set ::answers {}
        tqtime stop
        tq loadobject ride.tqx
        # The animator's first step has mapped the time and placed the boat.
        e2eWhen {[tq posable get .Posable.Object.boat x] != 0} ::next
    }]
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    list $status [string trim $answers] [string match "*Attribute disabled*" $errors]
}

# The step that sets the time and notes where the boat stands once it is
# at the place expected.
proc at {time expected} {
    list "tqtime set $time 0" "\[::boatX\] == $expected" ::boatX
}

test e2e-reload-4.1 {a path animator rides on when its track or its boat is reloaded, its time range mapped anew} -constraints {
    program display
} -body {
    rideSteps ride track.gdp 0 [track {10 20 30}] [list \
        [at 25 250] \
        {{set ::reload [::answerOf {tq tellObject track reload}]} 1 {set ::reload}} \
        [at 15 150] {{} 1 ::range} \
        [list {::rewrite track.gdp [::track {40 50 60}]; set ::reload [::answerOf {tq reloadobject [idOf track]}]} 1 {set ::reload}] \
        [at 55 250] [at 45 150] {{} 1 ::range} \
        {{set ::reload [::answerOf {tq tellObject boat reload}]} 1 {set ::reload}} \
        [at 55 250] [at 60 300]]
} -result {0 {250 {0 {}} 150 {10 30} {0 {}} 250 150 {40 60} {0 {}} 250 300} 0}

test e2e-reload-4.2 {a time column with gaps spans its first to its last time, and the ride passes the gaps over} -constraints {
    program display
} -body {
    set gaps {}
    # A track whose first or last record has no time, or a middle one; a
    # point set, then a line set. Each is reloaded from its rewritten file.
    foreach {name file lines} {points track.gdp 0 lines track.gdl 1} {
        lappend gaps [rideSteps gaps-$name $file $lines [track {nan 10 20 30} $lines] [list \
            {{} 1 ::range} [at 10 200] [at 30 400] \
            {{::rewrite $::file [::track {10 nan 30}]; tq tellObject track reload} 1 {}} \
            [at 10 100] [at 20 200] [at 30 300] {{} 1 ::range} \
            {{::rewrite $::file [::track {10 20 30 nan}]; tq tellObject track reload} 1 {}} \
            [at 10 100] [at 30 300] {{} 1 ::range}]]
    }
    set gaps
} -result {{0 {{10 30} 200 400 {} 100 200 300 {10 30} {} 100 300 {10 30}} 0} {0 {{10 30} 200 400 {} 100 200 300 {10 30} {} 100 300 {10 30}} 0}}

# A point set coloured through the scene's default table (green at 0), a
# line set beside it, and a second point set coloured through a table of
# its own (yellow at 0), all of values 0, seen from 100 away (the kinds of
# tableKindFiles): after a reload of the first set, and after a reload of
# every object, each shows its colour as before (read from the main
# window), not white.
test e2e-reload-5.1 {a set coloured through a table is coloured from it once its records are read again} -constraints {
    program display
} -setup {
    set dir [freshRun colours]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    tableKindFiles $work
    writeFile [file join $work kinds.tqx] {<?xml version="1.0"?>
<TQ>
  <Texture filename="table.clut" label="table" default="true"/>
  <Texture filename="own.clut" label="own"/>
  <Object filename="points.gdp"/>
  <Object filename="lines.gdl"/>
  <Object filename="mine.gdp" texture="own"/>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [join [list $::e2ePictureDefinition $::tableKindLooks] \n] {
        proc ::coloured {} {
            expr {[showing green points lines] && [showing yellow mine]}
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
            tqtime stop
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            whenSeen {[coloured]} {
                set ::answers [list [coloured]]
                lappend ::answers [catch {tq reloadobject [idOf points_gdp]}]
                $::toglPath(main) postredisplay
                whenSeen {[coloured]} {
                    lappend ::answers [coloured]
                    lappend ::answers [catch {tq reloadobject 0}]
                    $::toglPath(main) postredisplay
                    whenSeen {[coloured]} {
                        lappend ::answers [coloured]
                        finish $::answers
                    }
                }
            }
        }
    }]
} -body {
    lassign [runTethyra $dir -wait 360000 kinds.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 0 1 0 1}

# Two tiles that an averaging overview, a proximity highlighter and a
# boundary manage, from a scene file; one tile is reloaded: each of the
# three still manages both (the reloaded tile in the old one's place), the
# overview stands where it stood, and the highlighter's alarm fires when
# the reloaded tile comes near the other.
test e2e-reload-6.1 {a reloaded object takes its old one's place in every composite that managed it} -constraints {
    program display
} -setup {
    set dir [freshRun composites]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work a.zelk] [string map {"LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN 0 0 0"} [levelTileText 3 3 10 1]]
    writeFile [file join $work b.zelk] [string map {"LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN 300 1200 0"} [levelTileText 3 3 10 1]]
    writeFile [file join $work managed.tqx] {<?xml version="1.0"?>
<TQ>
  <Object filename="a.zelk" label="a"/>
  <Object filename="b.zelk" label="b"/>
  <Object type="AveragingOverview" label="overview"><Operand address=".Posable.Object.a"/><Operand address=".Posable.Object.b"/></Object>
  <Object type="ProximityHighlighter" label="near" threshold="40"><Operand address=".Posable.Object.a"/><Operand address=".Posable.Object.b"/></Object>
  <Object type="Boundary" label="edge"><Operand address=".Posable.Object.a"/><Operand address=".Posable.Object.b"/></Object>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result {} {
        proc ::managing {} {
            lmap name {overview near edge} {tq tellObject $name numManaging}
        }
        proc ::place {name} {
            lmap v [tq posable get .Posable.Object.$name xyz] {format %.0f $v}
        }
        # The highlighter's events, as a script hears them: their names and
        # the operands they name.
        set ::heard {}
        foreach event {inProximity inCloseProximity} {
            tq event handler create heard_$event for $event \
                "lappend ::heard \[list \[lindex \[split %T .\] end\] %V %M\]; expr 0"
            tq tellObject .EventMediator.user push .Interactor.Handler.heard_$event
        }
        tqtime stop
        tq loadobject managed.tqx
        e2eWhen {![catch {::managing} counts] && $counts eq {2 2 2}} {
            set ::answers [list [::managing] [::place overview]]
            lappend ::answers [catch {tq reloadobject [idOf a]}]
            lappend ::answers [::managing] [::place overview]
            # The reloaded tile comes within the highlighter's 40 of the other.
            tq posable set .Posable.Object.a xyz 300 1170 0
            e2eWhen {[llength $::heard]} {
                lappend ::answers [lsort -unique [lmap event $::heard {lindex $event 0}]] \
                    [lsort -unique [concat {*}[lmap event $::heard {lrange $event 1 2}]]]
                finish $::answers
            }
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 {2 2 2} {150 600 0} 0 {2 2 2} {150 600 0} inProximity {.Posable.Object.a .Posable.Object.b}}

# The features of an X3D fragment (north, sign, south), each with its
# photograph; the user moves the sign and gives it another border colour.
# Reloading the sign reads the whole fragment once: the scene holds the
# three features once each, the sign where the user put it and with its
# colour, and so after a reload of another feature of it. A fragment that
# now builds east in place of south replaces those it builds again, adds
# east and drops south.
proc fragment {names} {
    set text "<X3D><Scene>\n"
    set x 0
    foreach name $names {
        append text "<ProtoInstance name=\"Feature\" DEF=\"$name\"><fieldValue name=\"position\" value=\"$x 100 -4\"/>
 <fieldValue name=\"children\">
  <ProtoInstance name=\"Image\" DEF=\"$name-photo\"><fieldValue name=\"width\" value=\"8\"/><fieldValue name=\"height\" value=\"8\"/>
   <fieldValue name=\"yaw\" value=\"0\"/><fieldValue name=\"url\" value='\"photo.tif\"'/></ProtoInstance>
 </fieldValue></ProtoInstance>\n"
        incr x 20
    }
    append text "</Scene></X3D>"
}

test e2e-reload-7.1 {a fragment reloads once, whole: its features replaced, never added again, each keeping what the user set} -constraints {
    program display
} -setup {
    set dir [freshRun fragment]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeTiff [file join $work photo.tif] 16 16 {0 0 200}
    writeFile [file join $work place.x3df] [fragment {north sign south}]
    writeFile [file join $work changed.x3df] [fragment {north sign east}]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result {} {
        proc ::features {} {
            lsort [lmap address [tq address list Posable.Object] {lindex [split $address .] end}]
        }
        proc ::sign {} {
            list [format %.0f [tq posable get .Posable.Object.sign x]] [tq tellObject sign borderColor]
        }
        tqtime stop
        tq loadobject place.x3df
        e2eWhen {[llength [::features]] == 3} {
            tq posable set .Posable.Object.sign x 55
            tq tellObject sign borderColor 0 1 0
            set ::answers [list [::features] [::sign]]
            lappend ::answers [catch {tq tellObject sign reload}] [::features] [::sign]
            lappend ::answers [catch {tq reloadobject [idOf north]}] [::features] [::sign]
            file copy -force changed.x3df place.x3df
            lappend ::answers [catch {tq tellObject south reload}] [::features] [::sign]
            finish $::answers
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 {north sign south} {55 {0.000000 1.000000 0.000000}} 0 {north sign south} {55 {0.000000 1.000000 0.000000}} 0 {north sign south} {55 {0.000000 1.000000 0.000000}} 0 {east north sign} {55 {0.000000 1.000000 0.000000}}}

# The demo scene's script sets the seabed's shade exaggeration to 20: a
# reload of the seabed keeps that shading, as the main window shows it
# (every pixel of the steady picture much as before), not flat.
test e2e-reload-8.1 {the demo's seabed keeps its shading through a reload} -constraints {
    program display
} -setup {
    set dir [freshRun demo]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    foreach name {demo.tqx seabed.zelk} {
        file copy [file join $env(TETHYRA_SOURCE) data demo $name] $work
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $::e2ePictureDefinition {
        # The picture once it no longer changes (the refining pass done).
        set ::last {}
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            expr {$::last eq $previous && [lindex [pixelsLike $::last .] 0] > 1000}
        }
        # The share of pixels that differ between two pictures by more
        # than a few levels in some channel.
        proc ::differing {a b} {
            set all 0
            set changed 0
            foreach rowA $a rowB $b {
                foreach p $rowA q $rowB {
                    incr all
                    scan $p #%2x%2x%2x r1 g1 b1
                    scan $q #%2x%2x%2x r2 g2 b2
                    if {abs($r1 - $r2) > 6 || abs($g1 - $g2) > 6 || abs($b1 - $b2) > 6} {
                        incr changed
                    }
                }
            }
            expr {double($changed) / max($all, 1)}
        }
        tqtime stop
        tq widgets off
        tq loadobject demo.tqx
        e2eWhen {![catch {tq tellObject seabed shadeExaggeration} value] && $value == 20} {
            whenSeen {[steady]} {
                set ::before $::last
                set ::answers [list [catch {tq tellObject seabed reload}] [tq tellObject seabed shadeExaggeration]]
                set ::last {}
                $::toglPath(main) postredisplay
                whenSeen {[steady]} {
                    lappend ::answers [expr {[differing $::before $::last] < 0.02}]
                    finish $::answers
                }
            }
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 0 20.000000 1}

# The object list after reloads whose files now build something else: a
# copy of the demo's harbour plan whose layer QUAYS its file now names
# WHARF, and a fragment whose file now builds east where it built south.
# In the program, the rows of the object list (every row, at any depth,
# read from the Tk tree) must be the scene's objects (read through the
# scene's pages), each by its id and its current name, after each reload
# and after the saved scene is opened again. Only an object that succeeds
# the old one keeps its id: the unchanged layers keep theirs, WHARF and
# east have their own, and the ids QUAYS and south had address nothing
# (a script that kept south's id hides nothing: the three photographs are
# still drawn). WHARF's row works: its menu's Hide takes the quays off
# the main window.

# In the program: the scene's objects and the list's rows, each as
# {parent id name}; whether they agree ("ok", else both); the id of the
# row of a name; the count of pixels of a pattern once the picture is
# steady.
set listedDefinition {
    proc ::sceneObjects {{id 0}} {
        set found {}
        foreach {- child name} [regexp -all -inline {/object/(\d+)">\d+: ([^<]*)<} [tq htmlInfo object $id]] {
            lappend found [list $id $child $name] {*}[::sceneObjects $child]
        }
        return $found
    }
    proc ::listRows {{node {}}} {
        set tree $::objframe.objects.listframe.objTree
        set found {}
        foreach row [$tree children $node] {
            lappend found [list [expr {$node eq {} ? 0 : $node}] $row [$tree item $row -text]] \
                {*}[::listRows $row]
        }
        return $found
    }
    proc ::listed {} {
        set objects [lsort [::sceneObjects]]
        set rows [lsort [::listRows]]
        expr {$objects eq $rows ? "ok" : [list objects $objects rows $rows]}
    }
    proc ::rowNamed {name} {
        foreach row [::listRows] {
            if {[lindex $row 2] eq $name} {
                return [lindex $row 1]
            }
        }
    }
    proc ::answerOf {script} {
        list [catch {uplevel #0 $script} message] [expr {$message ne ""}]
    }
    proc ::countWhenSteady {pattern script} {
        $::toglPath(main) postredisplay
        settleThen [list apply {{pattern script} {
            set ::count [lindex [pixelsLike [mainPicture] $pattern] 0]
            uplevel #0 $script
        }} $pattern $script]
    }
}

test e2e-reload-9.1 {after reloads whose files build something else, the list holds every object by its id and name, and ids pass only to successors} -constraints {
    program display
} -setup {
    set dir [freshRun succession]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    file copy [file join $env(TETHYRA_SOURCE) data demo harbour.dxf] $work
    writeTiff [file join $work photo.tif] 16 16 {0 0 200}
    writeFile [file join $work place.x3df] [fragment {north sign south}]
    writeFile [file join $work changed.x3df] [fragment {north sign east}]
    writeFile [file join $work scene.tqx] {<TQ><Object filename="harbour.dxf" label="harbour" local_origin="5000 5000 0"/><Object filename="place.x3df"/></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [join [list $::e2ePictureDefinition $::listedDefinition] \n] {
        set ::layers {null_layer BREAKWATERS BERTHS CHANNEL NAVAIDS GRID}
        proc ::layerIds {} {
            lmap name $::layers {rowNamed $name}
        }
        proc ::lookAtHarbour {} {
            tq posable set Window.main xyzhprs 4700 5300 0 0 90 0 0.0002
        }
        proc ::lookAtPhotos {} {
            tq posable set Window.main xyzhprs 20 -100 -4 0 0 0 1
        }
        proc ::rewrite {file text} {
            set out [open $file w]
            puts -nonewline $out $text
            close $out
        }
        proc ::rows {names} {
            lmap name $names {expr {[rowNamed $name] ne ""}}
        }
        # The list is right once the reload has returned (an object a load
        # marked goes at the next idle pass): a generous wait, not the
        # longest, so that every wrong list is told.
        proc ::whenListed {script} {
            e2eWhen {[listed] eq "ok"} $script [expr {[clock milliseconds] + 30000}]
        }
        tqtime stop
        tq widgets off
        tq loadobject scene.tqx
        e2eWhen {[rowNamed GRID] ne "" && [rowNamed south-photo] ne "" && [listed] eq "ok"} {
            set ::answers [list loaded [listed]]
            set ::quays [rowNamed QUAYS]
            set ::south [rowNamed south]
            set ::kept [layerIds]
            lookAtPhotos
            countWhenSteady {#0000[89a-f]} {
                set ::photos $::count
                lookAtHarbour
                countWhenSteady #ffffff ::renamed
            }
        }
        proc ::renamed {} {
            set ::quayPixels $::count
            set in [open harbour.dxf]
            set text [read $in]
            close $in
            rewrite harbour.dxf [string map {QUAYS WHARF} $text]
            lappend ::answers reload [answerOf {tq tellObject harbour reload}]
            whenListed {
                lappend ::answers layer [listed] [rows {WHARF QUAYS}] \
                    [expr {[layerIds] eq $::kept}] [expr {[rowNamed WHARF] ne $::quays}] \
                    [answerOf {tq tellObject $::quays wireframe}]
                countWhenSteady #ffffff ::hideWharf
            }
        }
        # WHARF's row's menu: Hide.
        proc ::hideWharf {} {
            lappend ::answers quays [expr {$::quayPixels > 50 && abs($::count - $::quayPixels) <= $::quayPixels / 10}]
            if {[rowNamed WHARF] eq ""} {
                lappend ::answers hidden {no row}
                ::fragment
                return
            }
            objectTreeMenu [rowNamed WHARF]
            .objectMenu unpost
            .objectMenu invoke [.objectMenu index Hide]
            countWhenSteady #ffffff {
                lappend ::answers hidden [expr {$::count < $::quayPixels / 10}]
                ::fragment
            }
        }
        proc ::fragment {} {
            file copy -force changed.x3df place.x3df
            lappend ::answers reloadAll [answerOf {tq reloadobject 0}]
            whenListed {
                lappend ::answers features [listed] [rows {east east-photo south south-photo}] \
                    [expr {[rowNamed east] ne $::south}] [expr {[layerIds] eq $::kept}]
                # A script that kept south's id.
                lappend ::answers hideSouth [answerOf {tq tellObject $::south hide}]
                lookAtPhotos
                countWhenSteady {#0000[89a-f]} ::reopen
            }
        }
        proc ::reopen {} {
            lappend ::answers photos [expr {$::photos > 1000 && abs($::count - $::photos) <= $::photos / 10}]
            tq savescene [file join [pwd] saved.tqx] {}
            tq clearScene
            e2eWhen {[llength [listRows]] == 0} {
                tq loadobject saved.tqx
                whenListed {
                    lappend ::answers reopened [listed] [rows {WHARF QUAYS east south}]
                    finish $::answers
                }
            }
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    list $status {*}$answers
} -result {0 loaded ok reload {0 0} layer ok {1 0} 1 1 {1 1} quays 1 hidden 1 reloadAll {0 0} features ok {1 1 0 0} 1 1 hideSouth {1 1} photos 1 reopened ok {1 0 1 0}}

# A screen keeps its true shape under the view's exaggeration, as the
# user asked (ignoreHeightExaggeration, which its pose keeps), through a
# reload of it and of every object, and through a saved scene opened
# again: a 100 x 100 screen seen from 3 km south under an exaggeration
# of 4 is as tall as it is wide in the main window, not four times as
# tall (its lit pixels' box); the saved scene's element says so.

test e2e-reload-10.1 {a screen's true shape under the exaggeration stays through reloads and saved scenes} -constraints {
    program display
} -setup {
    set dir [freshRun trueShape]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeTiff [file join $work shown.tif] 16 16 {200 0 0}
    writeFile [file join $work shown.screen] "BEGIN SCREEN 1.0\nLOCAL_ORIGIN 0 0 0\nshown.tif"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $::e2ePictureDefinition {
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        # The screen's height over its width as drawn, once the picture
        # is steady: square, 4x (as tall as the exaggeration makes it), or
        # the ratio; 0 while it is not drawn.
        proc ::shapeThen {script} {
            tq posable set Window.main xyzhprs 0 -3000 0 0 0 0 1
            $::toglPath(main) postredisplay
            settleThen [list apply {{script} {
                lassign [pixelsLike [mainPicture] .] count box
                set ::shape 0
                if {$count > 100} {
                    lassign $box left top right bottom
                    set ratio [expr {double($bottom - $top) / ($right - $left)}]
                    set ::shape [expr {abs($ratio - 1) < 0.2 ? "square" :
                                       abs($ratio - 4) < 0.5 ? "4x" : [format %.2f $ratio]}]
                }
                uplevel #0 $script
            }} $script]
        }
        proc ::element {} {
            tq savescene [file join [pwd] saved.tqx] {}
            set in [open saved.tqx]
            set text [read $in]
            close $in
            regexp {ignoreHeightExaggeration="([^"]*)"} $text -> value
            expr {[info exists value] ? $value : "none"}
        }
        tqtime stop
        tq widgets off
        tq loadobject shown.screen
        e2eWhen {![catch {tq tellObject shown_screen screenWidth 100}]} {
            tq tellObject shown_screen screenHeight 100
            $::toglPath(main) useHeightExaggeration 4
            shapeThen {
                set ::answers [list exaggerated $::shape]
                tq tellObject shown_screen ignoreHeightExaggeration
                shapeThen ::trueShape
            }
        }
        proc ::trueShape {} {
            lappend ::answers true $::shape reload [answerOf {tq tellObject shown_screen reload}]
            shapeThen {
                lappend ::answers reloaded $::shape reloadAll [answerOf {tq reloadobject 0}]
                shapeThen {
                    lappend ::answers all $::shape saved [element]
                    tq clearScene
                    e2eWhen {[catch {tq tellObject shown_screen screenWidth}]} {
                        tq loadobject saved.tqx
                        e2eWhen {![catch {tq tellObject shown_screen screenWidth}]} {
                            shapeThen {
                                lappend ::answers reopened $::shape
                                finish $::answers
                            }
                        }
                    }
                }
            }
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    list $status {*}$answers
} -result {0 exaggerated 4x true square reload {0 {}} reloaded square reloadAll {0 {}} all square saved true reopened square}

# A sounding stream from its keyword file (with an empty sounding file)
# takes 100 soundings live (addPoint, the path its datagrams take): a
# saved scene holds them as 100 Depth elements. A reload by its word, and
# a reload of every object, grid them again: the main window shows the
# grid they built as before, and the next saved scene still holds them; so
# does the saved scene opened again.

test e2e-reload-11.1 {a reloaded sounding stream keeps the soundings that came live} -constraints {
    program display
} -setup {
    set dir [freshRun liveSoundings]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work survey.sss] "BEGIN SOUNDING_STREAM\nFNAME empty.xyz\nFTYPE utmxyz\nRESOLUTION 1\nRADIUS 1\nHANDLER s"
    close [open [file join $work empty.xyz] w]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $::e2ePictureDefinition {
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        # The count of Depth elements of a scene saved now.
        proc ::depths {} {
            tq savescene [file join [pwd] saved.tqx] {}
            set in [open saved.tqx]
            set text [read $in]
            close $in
            regexp -all {<Depth } $text
        }
        # The grid's lit pixels, seen from above once the picture is steady.
        proc ::gridThen {script} {
            tq posable set Window.main xyzhprs 500010 7000010 0 0 90 0 0.01
            $::toglPath(main) postredisplay
            settleThen [list apply {{script} {
                set ::lit [lindex [pixelsLike [mainPicture] .] 0]
                uplevel #0 $script
            }} $script]
        }
        proc ::same {} {
            expr {$::lit > 1000 && abs($::lit - $::first) <= $::first / 20}
        }
        tqtime stop
        tq widgets off
        tq loadobject survey.sss
        e2eWhen {![catch {tq tellObject survey_sss degradation}]} {
            for {set i 0} {$i < 10} {incr i} {
                for {set j 0} {$j < 10} {incr j} {
                    tq tellObject survey_sss addPoint [expr {500000 + 2 * $i}] [expr {7000000 + 2 * $j}] \
                        [expr {-5 - $i}] nan
                }
            }
            gridThen {
                set ::first $::lit
                set ::answers [list saved [depths] reload [answerOf {tq tellObject survey_sss reload}]]
                gridThen {
                    lappend ::answers drawn [same] saved [depths] reloadAll [answerOf {tq reloadobject 0}]
                    gridThen {
                        lappend ::answers drawn [same] saved [depths]
                        tq clearScene
                        e2eWhen {[catch {tq tellObject survey_sss degradation}]} {
                            tq loadobject saved.tqx
                            e2eWhen {![catch {tq tellObject survey_sss degradation}]} {
                                gridThen {
                                    lappend ::answers reopened [same] saved [depths]
                                    finish $::answers
                                }
                            }
                        }
                    }
                }
            }
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    list $status {*}$answers
} -result {0 saved 100 reload {0 {}} drawn 1 saved 100 reloadAll {0 {}} drawn 1 saved 100 reopened 1 saved 100}

file delete -force $base
cleanupTests
