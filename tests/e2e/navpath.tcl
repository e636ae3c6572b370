# End-to-end runs of the real program with a planned route and a mission
# plan. A route loaded from a scene file opens the GUI's path-planning
# table and shows in the main window: its green track, its corridor edges
# and its yellow marker. A speed typed into the table as the user types it
# goes back to the route when the user moves on, and the table shows the
# shorter leg. A route's name, whatever it is, names none of the GUI's
# variables. A planner peer on the loopback (a Python socket) moves the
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
        @SCENE@ [list $scene] @WHEN@ $e2eWhenDefinition @SHOT@ $e2eWindowDefinition] {
        @WHEN@
        @SHOT@
        proc bgerror {message} {puts stderr "background error: $message $::errorInfo"; tq exit}
        # Counts, over every third pixel of each row and column of the
        # main window, those of the track's green, the marker's yellow and
        # the corridor edges' olive.
        proc countPixels {} {
            set shot [renderedShot]
            lassign {0 0 0} track marker edges
            for {set x 0} {$x < [image width $shot]} {incr x 3} {
                for {set y 0} {$y < [image height $shot]} {incr y 3} {
                    lassign [$shot get $x $y] r g b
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
            # Before the route's start, held there: without repeat a time
            # before the range stops at its start instead of wrapping to
            # its end, so the whole route lies ahead.
            tqtime dontrepeat
            tqtime set 1000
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
            set t .pathPlanning.table
            lappend answers [winfo exists $t] [$t get 1,1] [$t get 1,2] [$t get 1,4] [$t get 3,1]
            # The user types 10 knots into the first speed cell and moves on.
            $t activate 1,2
            $t curvalue 10.00
            $t activate 2,2
            update
            lappend answers [$t get 1,2] [$t get 1,4] [$t get 3,4]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result
} -result {0 1 1 1 1 Start 5.00 {  000:00:15} TOTAL 10.00 {  000:00:07} {  000:00:07}}

# Configuration-file text shared by the runs below: their beginning and
# end, the user's keys on the main window (through its own bindings), route
# files, and the table as the user reads it.
set tableRunDefinition {
    # Each stage begins here: the GUI's own error handler, loaded after
    # this file, only prints, so a run ends at its first error instead; no
    # widgets, the clock stopped.
    proc begin {} {
        proc ::bgerror {{message ""}} {
            puts stderr "background error: $message $::errorInfo"
            finish {}
        }
        tq widgets off
        tqtime stop
    }
    proc finish {answers} {
        set out [open @RESULT@ w]
        puts $out $answers
        close $out
        tq exit
    }
    # A key typed into the main window, once it has the focus.
    proc key {name} {
        global toglPath
        set w $toglPath(main)
        focusOn $w
        event generate $w <KeyPress> -keysym $name -x 200 -y 200
        event generate $w <KeyRelease> -keysym $name -x 200 -y 200
        update
    }
    # The user types a speed into the first waypoint's cell and moves on
    # to its label.
    proc typeFirstSpeed {value} {
        set t .pathPlanning.table
        $t activate 1,2
        $t curvalue $value
        $t activate 1,1
        update
    }
    # Every cell the table widget shows below its titles, row by row.
    proc shown {} {
        set t .pathPlanning.table
        set rows {}
        for {set r 1} {$r < [$t cget -rows]} {incr r} {
            set row {}
            for {set c 0} {$c < [$t cget -cols]} {incr c} {
                lappend row [$t get $r,$c]
            }
            lappend rows $row
        }
        return $rows
    }
    proc totals {rows} {
        llength [lsearch -all -index 1 $rows TOTAL]
    }
    # The table shows that many waypoints and, last, their total.
    proc showsWaypoints {count} {
        expr {[winfo exists .pathPlanning.table] && [llength [shown]] == $count + 1 &&
              [lindex [shown] end 1] eq "TOTAL"}
    }
    # The route "route" of the places, its corridor 4 wide, in the main
    # window from the view (x y z heading pitch roll scale), the whole of
    # it ahead: without repeat a time before the range stops at its start
    # instead of wrapping to its end. The looks of settled start afresh.
    proc showRoute {places view} {
        tq loadobject [routeFile route $places]
        tq tellObject route corridor 4
        tqtime dontrepeat
        tqtime set 1000
        tq posable set Window.main xyzhprs {*}$view
        tq posable set Window.main Hxyzhprs {*}$view
        lassign {{} 0} ::lastLook ::sameLooks
    }
    # Whether what was found stays put in a main window of one size.
    proc settledInWindow {found} {
        settled [list $found [winfo width $::toglPath(main)]x[winfo height $::toglPath(main)]]
    }
    proc routeFile {name places} {
        set path [file join [pwd] $name.tqx]
        set out [open $path w]
        puts $out "<?xml version=\"1.0\"?>\n<TQ>\n<Object type=\"NavigationPath\" label=\"$name\" startTime=\"5000\">"
        foreach place $places {
            puts $out "<Waypoint position=\"$place\" speed=\"2.57\"/>"
        }
        puts $out "</Object>\n</TQ>"
        close $out
        return $path
    }
    # The ids of the scene's objects of that name, oldest first.
    proc idsOf {name} {
        lmap {- id} [regexp -all -inline "/object/(\\d+)\">\\d+: $name<" [tq htmlInfo object 0]] {
            set id
        }
    }
    proc speedsSaved {} {
        set path [file join [pwd] saved.tqx]
        tq savescene $path
        set in [open $path]
        set text [read $in]
        close $in
        regexp -all -inline {speed="([0-9.]+)"} $text
    }
}

# A fresh run of that name whose configuration is the definitions above
# and the script; answers its folder.
proc tableRun {name script} {
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result]] \
        "$::e2eWhenDefinition\n$::e2eWindowDefinition\n$::tableRunDefinition\n$script"]
    return $dir
}

# Runs it: its exit status and what it finished with.
proc tableOutcome {dir} {
    runAndRead $dir [file join $dir result.txt] -wait 40000
}

test e2e-navpath-1.2 {the table follows the route it shows, and goes with it} -constraints {
    program display
} -setup {
    set dir [tableRun follow {
        proc stage {} {
            begin
            # Two routes under one name, from the key.
            key P
            e2eWhen {[showsWaypoints 1]} {
                key P
                e2eWhen {[llength [idsOf navpath]] == 2 && [showsWaypoints 1]} edit
            }
        }
        proc edit {} {
            # The user types 10 knots into the shown route's speed cell:
            # the second route takes it, the first keeps its own.
            typeFirstSpeed 10.00
            lappend ::answers [lmap {- speed} [speedsSaved] {set speed}]
            tq deleteobject [lindex [idsOf navpath] end]
            e2eWhen {[.pathPlanning.table cget -rows] == 1} deleted
        }
        proc deleted {} {
            # The table is empty, and a cell left as if edited goes nowhere.
            lappend ::answers [.pathPlanning.table cget -rows]
            set pathPlan::before {1,2 5.00}
            set ::pathPlan::cells(1,2) 3
            lappend ::answers [catch {pathPlanBrowsed .pathPlanning.table 1,2 1,1} message]
            # A route of three, deleted; then one of two shows two rows
            # and its total, nothing of the first.
            tq loadobject [routeFile three {{0 0 0} {100 0 0} {200 0 0}}]
            e2eWhen {[showsWaypoints 3]} {
                tq deleteobject [idsOf three]
                e2eWhen {[.pathPlanning.table cget -rows] == 1} {
                    tq loadobject [routeFile two {{0 0 0} {0 100 0}}]
                    e2eWhen {[showsWaypoints 2]} {
                        lappend ::answers [llength [shown]] [lmap row [shown] {lindex $row 1}]
                        finish $::answers
                    }
                }
            }
        }
        set ::answers {}
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 {2.570000 5.138889} 1 0 3 {{} {} TOTAL}}

test e2e-navpath-1.3 {after a waypoint is deleted with the key the table shows the route} -constraints {
    program display
} -setup {
    set dir [tableRun delete {
        proc stage {} {
            begin
            # A route of three from the key and the point handle, then the
            # edited (last) waypoint deleted.
            key P
            e2eWhen {[showsWaypoints 1]} {
                key Insert
                e2eWhen {[showsWaypoints 2]} {
                    key Insert
                    e2eWhen {[showsWaypoints 3]} deleteOne
                }
            }
        }
        proc deleteOne {} {
            key Delete
            set ::afterDelete [shown]
            tq tellObject navpath refresh
            update
            finish [list [llength $::afterDelete] [totals $::afterDelete] [expr {$::afterDelete eq [shown]}]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 3 1 1}

test e2e-navpath-1.4 {dragging a corridor edge changes the width, until the release} -constraints {
    program display
} -setup {
    set dir [tableRun corridor {
        # The topmost pixel of the corridor edges' olive: the far (left)
        # edge of the eastward leg; {x y} or nothing.
        proc farEdge {} {
            set shot [renderedShot]
            for {set y 0} {$y < [image height $shot]} {incr y} {
                for {set x 300} {$x < [image width $shot] - 300} {incr x} {
                    lassign [$shot get $x $y] r g b
                    if {$b < 90 && $r > 120 && $r < 190 && $g > 120 && $g < 190} {
                        return [list $x [expr {$y + 1}]]
                    }
                }
            }
            return {}
        }
        proc stage {} {
            begin
            # The view at the origin looks north: the leg runs east 100
            # ahead and 10 below, its edges 4 to each side.
            showRoute {{-20 100 -10} {20 100 -10}} {0 0 0 0 0 0 1}
            e2eWhen {[steadyEdge]} drag
        }
        # The edge, once five looks in a row find it at the same place in a
        # window of the same size: a press must land where the edge is drawn
        # now.
        proc steadyEdge {} {
            settledInWindow [set ::edge [farEdge]]
        }
        proc drag {} {
            lassign $::edge x y
            if {$x eq {}} {
                finish {no edge drawn}
                return
            }
            pointer move $x $y
            pointer press $x $y
            foreach dy {-5 -10 -20 -30} {
                pointer move $x [expr {$y + $dy}]
            }
            pointer release $x [expr {$y - 30}]
            set wider [tq tellObject route corridor]
            # A move after the release drags nothing.
            pointer move $x [expr {$y + 60}]
            finish [list [expr {$wider > 4.0}] [expr {[tq tellObject route corridor] == $wider}]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 1 1}

test e2e-navpath-1.5 {the table takes the side pane's room, and scrolls to its last column} -constraints {
    program display
} -setup {
    set dir [tableRun paneWidth {
        proc sizes {} {
            list [winfo width .] [winfo height .] [winfo width $::toglPath(main)] \
                [winfo height $::toglPath(main)]
        }
        proc stage {} {
            begin
            lassign {{} 0} ::lastLook ::sameLooks
            e2eWhen {[steady]} press
        }
        # The window laid out: five looks in a row find the same sizes.
        proc steady {} {
            settled [list [sizes] [winfo width $::objframe]]
        }
        proc press {} {
            set ::before $::lastLook
            key P
            e2eWhen {[showsWaypoints 1] && [winfo width .pathPlanning] > 1} measure
        }
        proc measure {} {
            lassign $::before sizes bridge
            set t .pathPlanning.table
            set answers [list [.pane panes] [expr {[sizes] eq $sizes}] \
                             [expr {[winfo width .pathPlanning] == $bridge}] [expr {$bridge > 100}]]
            # The table's scroll bar taken to its end shows the total's
            # cost.
            {*}[.pathPlanning.xscroll cget -command] moveto 1
            update
            set last [expr {[$t cget -rows] - 1}],[expr {[$t cget -cols] - 1}]
            lappend answers [llength [$t bbox $last]] [$t get [lindex [split $last ,] 0],1]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped .]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 {.pane.view .pathPlanning} 1 1 1 4 TOTAL}

# Routes named as the program's own variables are (the environment, Tk's
# state, the object menus, a name some GUI script might leave in the
# global namespace), loaded from scene files: each shows its table, whose
# cells are the GUI's own, and takes an edit; none changes what those
# variables hold.

test e2e-navpath-1.6 {a route's name never touches the GUI's own variables} -constraints {
    program display
} -setup {
    set dir [tableRun names {
        proc kept {} {
            list [array get ::env] [array get ::objectMenus] [lsort [array names ::tk::Priv]] \
                [info exists ::name] [info exists ::label] [info exists ::key]
        }
        proc stage {} {
            begin
            set ::before [kept]
            set ::answers {}
            shows {env tk::Priv objectMenus name label} 2
        }
        # Loads a route of each name, one more waypoint each, and waits for
        # its table; the last takes a speed typed into its first row.
        proc shows {names count} {
            if {![llength $names]} {
                edit
                return
            }
            set places {}
            for {set i 0} {$i < $count} {incr i} {
                lappend places [list [expr {100 * $i}] 0 0]
            }
            set name [lindex $names 0]
            tq loadobject [routeFile $name $places]
            e2eWhen "\[showsWaypoints $count\]" [list apply {{name names count} {
                lappend ::answers $name [expr {[llength [shown]] - 1}]
                shows $names $count
            }} $name [lrange $names 1 end] [expr {$count + 1}]]
        }
        proc edit {} {
            typeFirstSpeed 10.00
            tq tellObject [lindex [idsOf label] end] refresh
            update
            set after [kept]
            # Tk's state may have grown with the clicks, never lost a key.
            set tkKept [expr {[llength [lmap key [lindex $::before 2] {
                expr {$key in [lindex $after 2] ? [continue] : $key}}]] == 0}]
            finish [list $::answers [.pathPlanning.table get 1,2] \
                        [expr {[lindex $after 0] eq [lindex $::before 0]}] \
                        [expr {[lindex $after 1] eq [lindex $::before 1]}] $tkKept \
                        [lrange $after 3 end]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 {env 2 tk::Priv 3 objectMenus 4 name 5 label 6} 10.00 1 1 1 {0 0 0}}

# Configuration-file text for the runs that drag a route's waypoints by
# hand, seen from straight above: the places a saved scene gives, the
# waypoints' markers and the green track found in the main window's
# picture (e2eWindowDefinition's pixelsOf and spotsOf), the pixel of a
# place, and a drag in steps.
set dragRunDefinition {
    # The waypoints' places {x y} as a scene saved now gives them.
    proc places {} {
        set path [file join [pwd] places.tqx]
        tq savescene $path
        set in [open $path]
        set text [read $in]
        close $in
        lmap {- x y} [regexp -all -inline {<Waypoint position="(\S+) (\S+) \S+"} $text] {
            list $x $y
        }
    }
    # The middles of the waypoints' blue markers, west to east.
    proc markers {} {
        spotsOf {^#[5-8].[5-8].[b-f].$}
    }
    # The track's topmost green pixel in the column, or nothing.
    proc trackAt {x} {
        lsearch -inline -index 0 -integer [pixelsOf {^#[0-3].[a-c].[0-3].$}] $x
    }
    # From the markers of waypoints 1 (at -40 0) and 3 (at 40 20): pixels a
    # unit (::scale) and the pixel of 0 0 (::origin).
    proc measure {} {
        lassign [markers] first - last
        set ::scale [expr {([lindex $last 0] - [lindex $first 0]) / 80.0}]
        set ::origin [list [expr {[lindex $first 0] + 40 * $::scale}] [lindex $first 1]]
    }
    proc pixelOf {x y} {
        lassign $::origin ox oy
        list [expr {round($ox + $x * $::scale)}] [expr {round($oy - $y * $::scale)}]
    }
    # The hand presses at from and moves to to in that many steps; after
    # each step, once the condition holds (the button still held; ::step is
    # the step made, and the viewer may take the motion late on a busy
    # machine) or 30 s have passed, the step's script runs; after the
    # release, the last script.
    proc dragBy {from to steps condition script last {step 0}} {
        lassign $from x0 y0
        lassign $to x1 y1
        if {$step == 0} {
            pointer move $x0 $y0
            pointer press $x0 $y0
        } else {
            set ::step $step
            uplevel #0 $script
        }
        if {$step == $steps} {
            pointer release $x1 $y1
            uplevel #0 $last
            return
        }
        incr step
        set ::step $step
        pointer move [expr {$x0 + ($x1 - $x0) * $step / $steps}] \
            [expr {$y0 + ($y1 - $y0) * $step / $steps}]
        e2eWhen $condition [list dragBy $from $to $steps $condition $script $last $step] \
            [expr {[clock milliseconds] + 30000}]
    }
    # Whether two places lie within a third of a unit of each other.
    proc near {a b} {
        expr {abs([lindex $a 0] - [lindex $b 0]) <= 0.3 && abs([lindex $a 1] - [lindex $b 1]) <= 0.3}
    }
    # Whether the table shows the course of the first leg that the places
    # give, to its last digit: the saved places are rounded, so a course
    # they give may round to the other side of the table's hundredth.
    proc tableFollows {} {
        lassign [places] first second
        set course [expr {90 - atan2([lindex $second 1] - [lindex $first 1],
                                     [lindex $second 0] - [lindex $first 0]) * 180 / acos(-1)}]
        set shown [.pathPlanning.table get 1,5]
        expr {[string is double -strict $shown]
              && abs(fmod($shown - $course + 540.0, 360.0) - 180.0) <= 0.015}
    }
}

test e2e-navpath-1.7 {what the hand grabs on a selected route moves: a waypoint, its grid with the offset, an edge} -constraints {
    program display
} -setup {
    set dir [tableRun grab [string cat $dragRunDefinition {
        proc stage {} {
            begin
            # Straight down on the route, some 8 pixels a unit.
            showRoute {{-40 0 0} {0 0 0} {40 20 0}} {0 0 0 0 90 0 0.005}
            e2eWhen {[steadyTrack]} select
        }
        # The track found five times in a row at the same place in a window
        # of the same size.
        proc steadyTrack {} {
            settledInWindow [trackAt [expr {[winfo width $::toglPath(main)] / 4}]]
        }
        # A click on the track selects the route: its waypoints show their
        # markers.
        proc select {} {
            lassign [lindex $::lastLook 0] x y
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
            e2eWhen {[llength [markers]] == 3} pressWaypoint
        }
        # Waypoint 2 pressed and dragged 40 pixels right and 20 up: it goes
        # with the hand, and the corridor stays 4 wide.
        proc pressWaypoint {} {
            measure
            lappend ::answers [expr {abs($::scale - 8) < 2}]
            set at [pixelOf 0 0]
            dragBy $at [list [expr {[lindex $at 0] + 40}] [expr {[lindex $at 1] - 20}]] 4 1 {} {
                lappend ::answers [tq tellObject route corridor] \
                    [near [lindex [places] 1] [list [expr {40 / $::scale}] [expr {20 / $::scale}]]]
                after 200 pressGrid
            }
        }
        # Its grid pressed 40 pixels right of it and 98 below, then dragged
        # 80 right and 40 up: at every step the waypoint keeps its offset to
        # the hand, and the table shows the leg it makes.
        proc pressGrid {} {
            set ::start [lindex [places] 1]
            lassign [pixelOf {*}$::start] x y
            set from [list [expr {$x + 40}] [expr {$y + 98}]]
            dragBy $from [list [expr {$x + 120}] [expr {$y + 58}]] 4 {[gridStepShown]} {
                lappend ::answers [gridStepShown]
            } {after 200 pressEdge}
        }
        # Whether waypoint 2 stands where the step's motion puts it, its
        # offset to the hand kept, and the table shows the leg it makes.
        proc gridStepShown {} {
            expr {[near [lindex [places] 1] \
                      [list [expr {[lindex $::start 0] + 20 * $::step / $::scale}] \
                           [expr {[lindex $::start 1] + 10 * $::step / $::scale}]]] && [tableFollows]}
        }
        # The left edge of the first leg pressed and dragged 16 pixels up:
        # the corridor widens and no waypoint moves. Then waypoint 1, pressed
        # and dragged 16 pixels right, goes with the hand: the edge's drag
        # left the handle free.
        proc pressEdge {} {
            set ::before [places]
            # The middle of the leg, 4 to its left.
            lassign $::before first second
            lassign [lmap a $first b $second {expr {$b - $a}}] dx dy
            set length [expr {hypot($dx, $dy)}]
            lassign [pixelOf [expr {([lindex $first 0] + [lindex $second 0]) / 2 - 4 * $dy / $length}] \
                         [expr {([lindex $first 1] + [lindex $second 1]) / 2 + 4 * $dx / $length}]] x y
            dragBy [list $x $y] [list $x [expr {$y - 16}]] 4 1 {} {
                lappend ::answers [expr {[tq tellObject route corridor] > 4.5}] \
                    [expr {[places] eq $::before}]
                after 200 pressFirst
            }
        }
        proc pressFirst {} {
            lassign [pixelOf -40 0] x y
            dragBy [list $x $y] [list [expr {$x + 16}] $y] 2 1 {} {
                lappend ::answers [near [lindex [places] 0] [list [expr {-40 + 16 / $::scale}] 0]]
                finish $::answers
            }
        }
        set ::answers {}
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    tableOutcome $dir
} -result {0 1 4.00 1 1 1 1 1 1 1 1}

test e2e-navpath-1.8 {a latitude past a pole or a longitude past the date line typed into the table is refused} -constraints {
    program display
} -setup {
    set dir [tableRun degrees {
        proc stage {} {
            begin
            # Off Boston, in its UTM zone: the table shows latitudes and
            # longitudes.
            set zone [tq projection longToUTM -70.5]
            tq projection set $zone
            set places [lmap {lon lat} {-70.5 42.0 -70.4 42.05 -70.3 42.0} {
                list {*}[tq projection apply $zone $lon $lat] 0
            }]
            tq loadobject [routeFile route $places]
            e2eWhen {[showsWaypoints 3]} typeIn
        }
        # The second waypoint's place as a saved scene gives it.
        proc second {} {
            set path [file join [pwd] saved.tqx]
            tq savescene $path
            set in [open $path]
            set text [read $in]
            close $in
            lindex [regexp -all -inline {<Waypoint position="([^"]*)"} $text] 3
        }
        # Each value typed into the cell as the user types it, then the
        # user moves on: the cell shows what it showed and the waypoint
        # stays, for each value refused; a latitude of 42.1 moves it north.
        proc typeIn {} {
            set t .pathPlanning.table
            set answers {}
            foreach {cell value} {2,7 95 2,7 -91 2,7 400 2,7 90.5 2,8 181 2,8 -200 2,8 540} {
                set before [list [$t get $cell] [second]]
                $t activate $cell
                $t curvalue $value
                $t activate 2,1
                update
                lappend answers [expr {[list [$t get $cell] [second]] eq $before}]
            }
            set before [list [$t get 2,7] [lindex [second] 1]]
            $t activate 2,7
            $t curvalue 42.1
            $t activate 2,1
            update
            lappend answers [expr {[$t get 2,7] ne [lindex $before 0]}] \
                [expr {[lindex [second] 1] - [lindex $before 1] > 5000}]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    tableOutcome $dir
} -result {0 1 1 1 1 1 1 1 1 1}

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
    runAndRead $dir $result
} -result {0 11.0 22.0 33.0}

file delete -force $base
cleanupTests
