# End-to-end run of the real program with a point data set on its command
# line: selected and framed from straight above, the main window shows the
# point handle's grid and red bars around the point, read back from the
# window's own picture; a drag on the grid moves the set, "hide" takes the
# parts off the picture, and the GUI lists the palette's tools.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder handle

source [file join [file dirname [info script]] ../support/display.tcl]

# Runs the program in dir/work on the files; its exit status, or "killed"
# when it outlives 180 s (the picture is awaited, which a loaded machine
# slows many times over).
proc runHandle {dir args} {
    global bin
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     $bin {*}$args 2> [file join $dir stderr.txt] < /dev/null]
    set here [pwd]
    cd [file join $dir work]
    set chan [open |$command r]
    cd $here
    return [awaitRun $chan 180000]
}

test e2e-handle-1.1 {the handle is drawn in the main window, drags the target and hides} -constraints {
    program display
} -setup {
    set dir [freshRun handle]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work target.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n0 0 0\n10 0 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # The main window's picture, every pixel, as r g b triples.
        proc picture {} {
            global toglPath
            $toglPath(main) makecurrent
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            return [shot data]
        }
        # Pixels (a quarter sampled) of the handle's red bars (0.7, 0.1, 0.1) and of its grey
        # grid (0.7, 0.7, 0.7).
        proc handlePixels {data} {
            set red 0
            set grey 0
            # Every second pixel of every second row.
            foreach {row -} $data {
                foreach {p -} $row {
                    scan $p #%2x%2x%2x r g b
                    if {$r > 150 && $r < 200 && $g < 50 && $b < 50} {incr red}
                    if {$r > 160 && $r < 200 && abs($r - $g) < 6 && abs($r - $b) < 6} {incr grey}
                }
            }
            list $red $grey
        }
        @REPORT@
        proc start {} {
            global toglPath
            set w $toglPath(main)
            tq tellObject target_gdp edit 1
            tq tellObject target_gdp select
            tq posable set Window.main xyzhprs 0 0 0 0 90 0 0.01
            whenPicture {[lindex [handlePixels [picture]] 0] > 12} shown
        }
        # Runs the script once the condition on the picture holds, or
        # once e2eUntil's time has passed.
        proc whenPicture {condition script {until {}}} {
            if {$until eq {}} {
                set until [e2eUntil]
            }
            if {![uplevel #0 [list expr $condition]] && [clock milliseconds] < $until} {
                after 200 [list whenPicture $condition $script $until]
                return
            }
            uplevel #0 $script
        }
        proc shown {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2}]
            set cy [expr {[winfo height $w] / 2}]
            lassign [handlePixels [picture]] red grey
            set ::answers [list [expr {$red > 12}] [expr {$grey > 50}]]
            # A drag from the point 20 pixels right and up: the set follows
            # the pointer, as far east as north.
            $w motion $cx $cy 0 0
            $w mouse $cx $cy 0 1 0
            $w motion [expr {$cx + 20}] [expr {$cy - 20}] 0 0
            $w mouse [expr {$cx + 20}] [expr {$cy - 20}] 0 1 1
            lassign [tq posable get Object.target_gdp xyz] x y
            lappend ::answers [expr {$x > 0.5 && abs($x - $y) < 1e-6 * $x}]
            lappend ::answers [tq tellObject .Interactor.pointHandle hide]
            whenPicture {[lindex [handlePixels [picture]] 0] == 0} hidden
        }
        proc hidden {} {
            lassign [handlePixels [picture]] red grey
            lappend ::answers $red
            set tools {}
            for {set i 0} {$i <= [.menubar.tools index end]} {incr i} {
                if {[.menubar.tools type $i] eq "separator"} {
                    lappend tools -
                } else {
                    lappend tools [.menubar.tools entrycget $i -label] \
                        [.menubar.tools entrycget $i -accelerator]
                }
            }
            lappend ::answers $tools
            finish $::answers
        }
        after 500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} start}
    }]
} -body {
    set status [runHandle $dir target.gdp]
    list $status {*}[readFile $result]
} -result {0 1 1 1 {} 0 {Ruler r {Zoom Window} z - Record * Playback >}}

# The records of a point set (each with its text) and the points of a line
# set, seen from straight above some 8 pixels a unit: the line 30 north of
# the records, both far from their sets' origins and the grids there.
set pointSet "BEGIN DATA_POINTS 1.0\nN_RECORDS 3\nXYZ\nTEXT COLUMN 4\nSIZE CONSTANT 6\nLOCAL_ORIGIN 0 0 0\n-20 40 0 \"west\"\n0 40 0 \"middle\"\n20 40 0 \"east\""
set lineSet "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nLINE ON\nXYZ\nCOLOR CONSTANT CODE R\nSIZE CONSTANT 3\nLOCAL_ORIGIN 0 0 0\nNEW 3\n-20 70 0\n0 70 0\n20 65 0"

test e2e-handle-1.2 {a record of an editable point set and a point of a line set go where the hand drags them, and are saved} -constraints {
    program display
} -setup {
    set dir [freshRun records]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work records.gdp] $pointSet
    writeFile [file join $work track.gdl] $lineSet
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] @WINDOW@ $e2eWindowDefinition \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @WINDOW@
        @REPORT@
        proc ::bgerror {{message ""}} {
            puts stderr "background error: $message $::errorInfo"
            finish {}
        }
        # The middles of the point set's white records, west to east.
        proc records {} {
            spotsOf {^#[e-f].[e-f].[e-f].$}
        }
        # Three records found five times in a row at the same places.
        proc steady {} {
            set found [records]
            settled [list [expr {[llength $found] == 3 ? $found : {}}]]
        }
        proc pixelOf {x y} {
            lassign $::origin ox oy
            list [expr {round($ox + $x * $::scale)}] [expr {round($oy - $y * $::scale)}]
        }
        proc click {at} {
            lassign $at x y
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
        }
        # A press at the place, then 40 pixels right and 16 up in four steps.
        proc drag {at} {
            lassign $at x y
            pointer move $x $y
            pointer press $x $y
            for {set step 1} {$step <= 4} {incr step} {
                pointer move [expr {$x + 10 * $step}] [expr {$y - 4 * $step}]
            }
            pointer release [expr {$x + 40}] [expr {$y - 16}]
        }
        # The data lines of a saved file: the lines after LOCAL_ORIGIN, and
        # for a line set after its NEW line.
        proc saved {name} {
            set in [open [file join [pwd] $name]]
            set lines [split [string trim [read $in]] \n]
            close $in
            lrange $lines [expr {[lsearch -glob $lines LOCAL_ORIGIN*] + 1}] end
        }
        proc near {line x y} {
            expr {abs([lindex $line 0] - $x) <= 0.3 && abs([lindex $line 1] - $y) <= 0.3 &&
                  [lindex $line 2] == 0}
        }
        proc stage {} {
            tq widgets off
            tqtime stop
            tq posable set Window.main xyzhprs 0 50 0 0 90 0 0.005
            tq posable set Window.main Hxyzhprs 0 50 0 0 90 0 0.005
            lassign {{} 0} ::lastLook ::sameLooks
            e2eWhen {[steady]} measure
        }
        # From the records at -20 40 and 20 40: pixels a unit and the pixel
        # of 0 0. Allow Edit on the point set, then a click on its middle
        # record shows its text and its markers.
        proc measure {} {
            lassign [lindex $::lastLook 0] first - last
            set ::scale [expr {([lindex $last 0] - [lindex $first 0]) / 40.0}]
            set ::origin [list [expr {[lindex $first 0] + 20 * $::scale}] \
                              [expr {[lindex $first 1] + 40 * $::scale}]]
            tq tellObject records_gdp edit 1
            click [pixelOf 0 40]
            e2eWhen {[string match *middle* [$::infoText get 1.0 end]]} dragRecord
        }
        # The record pressed again and dragged: it follows the hand.
        proc dragRecord {} {
            lappend ::answers [expr {abs($::scale - 8) < 2}]
            drag [pixelOf 0 40]
            tq saveEdited
            set lines [saved records.gdp]
            lappend ::answers [llength $lines] [lindex $lines 0] \
                [near [lindex $lines 1] [expr {40 / $::scale}] [expr {40 + 16 / $::scale}]] \
                [string match {* "middle"} [lindex $lines 1]] [lindex $lines 2]
            # Allow Edit on the line set, a click on its first leg shows the
            # markers of its points, and its middle point goes with the hand.
            tq tellObject track_gdl edit 1
            click [pixelOf -10 70]
            e2eWhen {[string match "*Selected line: 0*" [$::infoText get 1.0 end]]} dragPoint
        }
        proc dragPoint {} {
            drag [pixelOf 0 70]
            tq saveEdited
            set lines [saved track.gdl]
            lappend ::answers [lrange $lines 0 1] \
                [near [lindex $lines 2] [expr {40 / $::scale}] [expr {70 + 16 / $::scale}]] \
                [lindex $lines 3]
            finish $::answers
        }
        set ::answers {}
        after 500 {e2eWhen {[llength [tq address list Posable.Object]] >= 2} stage}
    }]
} -body {
    set status [runHandle $dir records.gdp track.gdl]
    list $status {*}[readFile $result]
} -result {0 1 3 {-20 40 0 "west"} 1 1 {20 40 0 "east"} {{NEW 3} {-20 70 0}} 1 {20 65 0}}

cleanupTests
