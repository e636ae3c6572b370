# End-to-end run of the real program with a scene of the annotation objects
# of our own small files: a curtain of red samples loaded by `tq loadobject`,
# then a scene file with pins, strips, a tube, vectors, a time series and
# 3-D text on the committed letters (no letter file is missed). The main window is read back: the
# curtain's samples show as red pixels that go when it is hidden (a vector's
# red base may leave a few).

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder annotations
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-annotations-1.1 {the curtain's samples are drawn in the main window, the other kinds load} -constraints {
    program display
} -setup {
    set dir [freshRun annotations]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file mkdir $work
    # 40 columns along x, 20 red samples 10 apart below z 0.
    set curtain "BEGIN CURTAIN 1.0\nRGB\nNCOLS 40\nZ_STEP 10\nDEGRADATION OFF\nLOCAL_ORIGIN 0 0 0\n"
    for {set i 0} {$i < 40} {incr i} {
        append curtain "[expr {$i * 10}] 0 0 20 [string repeat ff0000 20]\n"
    }
    writeFile [file join $work wall.ctn] $curtain
    writeFile [file join $work pins.point] "BEGIN POINTS 1.0 pins 2 XYZDCT origin 0 0 0\n0 0 10 1 R \"north pin\"\n50 0 10 1 G \"south\"\n"
    writeFile [file join $work sheet.strip] "sheet 1 0 0 0 0 0 0 10 10 0\n4 0 0 0 10 0 0 0 10 0 10 10 0\n"
    writeFile [file join $work pipe.tube] "BEGIN TUBE 1.0\nN_RECORDS 3\nDIA 2\nLOCAL_ORIGIN 0 0 0\n0 0 -50\n100 0 -50\n200 50 -50\n"
    writeFile [file join $work flow.vector] "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\nTIME 0\n0 0 0 10 0 0\nTIME 10\n0 0 0 0 10 0\n"
    writeFile [file join $work extras.tqx] {<?xml version="1.0"?>
<TQ>
  <Object filename="pins.point" label="pins"/>
  <Object filename="sheet.strip" label="sheet"/>
  <Object filename="pipe.tube" label="pipe"/>
  <Object filename="flow.vector" label="flow"/>
  <Object type="TVZelk" label="series">
    <Timestep time="0" filename="pins.point"/>
    <Timestep time="10" filename="pipe.tube"/>
  </Object>
  <Object type="Text" label="title" color="1 1 0" justification="center">Tethyra</Object>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::pause {ms} {
            after $ms {set ::pauseDone 1}
            vwait ::pauseDone
        }
        # Pure red pixels of the main window, drawn afresh and left still.
        proc ::redPixels {} {
            global toglPath
            set last -1
            for {set try 0} {$try < 20} {incr try} {
                $toglPath(main) render
                catch {image delete ::wallShot}
                image create photo ::wallShot
                $toglPath(main) takephoto ::wallShot
                set data [::wallShot data -format ppm]
                image delete ::wallShot
                regexp {^P6\s+(\d+)\s+(\d+)\s+\d+\s} $data header width height
                binary scan [string range $data [string length $header] end] cu* bytes
                set count 0
                foreach {r g b} $bytes {
                    if {$r > 200 && $g < 40 && $b < 40} {incr count}
                }
                if {$count == $last} break
                set last $count
                ::pause 300
            }
            return $count
        }
        # The red pixels once their count holds the condition (on count),
        # or once e2eUntil's time has passed: a loaded machine draws late.
        proc ::redPixelsOnce {condition} {
            set until [e2eUntil]
            set count [::redPixels]
            while {![expr $condition] && [clock milliseconds] < $until} {
                ::pause 300
                set count [::redPixels]
            }
            return $count
        }
        proc ::measure {} {
            tqtime stop
            set answers {}
            lappend answers [catch {tq loadobject [file join [pwd] wall.ctn]} m]
            lappend answers [catch {tq loadobject [file join [pwd] extras.tqx]} m]
            set objects [tq address list Posable.Object]
            foreach name {wall_ctn pins sheet pipe flow series title} {
                lappend answers $name [expr {[lsearch $objects *.$name] >= 0}]
            }
            # Seen from the side: the curtain hangs in the x-z plane.
            tq posable set Window.main p 80
            tq posable set Window.main xyz 200 -100 -100
            lappend answers shown [::redPixelsOnce {$count > 500}]
            tq tellObject Object.wall_ctn hide
            lappend answers hidden [::redPixelsOnce {$count < 50}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1500 ::measure
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    list $status [lrange $answers 0 15] [expr {[dict get [lrange $answers 16 end] shown] > 500}] \
        [expr {[dict get [lrange $answers 16 end] hidden] < 50}] \
        [expr {[string first "Text::loadLetter" $errors] >= 0}]
} -result {0 {0 0 wall_ctn 1 pins 1 sheet 1 pipe 1 flow 1 series 1 title 1} 1 1 0}

# A label's background box stays just behind its text however far the
# label stands: at 150 and at 300 units ahead (where a fixed step behind
# the text passed the far plane) the X server shows the box.

test e2e-annotations-2.1 {a label's box shows near and far} -constraints {
    program display
} -setup {
    set dir [freshRun annotations]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file mkdir $work
    writeFile [file join $work buoy.label] "BEGIN LABEL 1.0\nTEXT \"Buoy\"\nFONT HELVETICA_18\nCOLOR 1 1 1\nBACKGROUND COLOR 1 0 1 1 BOX ROBUST\nINTEREST POINT 0 0 0\nLOCAL_ORIGIN 0 0 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        set ::magenta {^#[c-f].[0-3].[c-f].$}
        @REPORT@
        proc stage {} {
            tq widgets off
            tq loadobject buoy.label
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::answers {}
            labelAt 150 {labelAt 300 {finish $::answers}}
        }
        # The label that many units ahead: whether its box shows.
        proc labelAt {ahead then} {
            tq posable set Object.buoy_label xyz 0 $ahead 0
            set ::ahead $ahead
            set ::then $then
            whenSeen {[lindex [set ::last [pixelsLike [shownPicture] $::magenta]] 0] >= 50} shown
        }
        proc shown {} {
            lappend ::answers $::ahead [expr {[lindex $::last 0] >= 50}]
            uplevel #0 $::then
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 90000
} -result {0 150 1 300 1}

# A vector's arrows in time frames: the main window shows the frame of the
# scene time, whatever time came before, after the time left the vector's
# range at either end and while it plays backwards into the range from
# beyond it. A second vector, behind the view, spans a wider time, so that
# the scene's range reaches past the first one's. Each frame's arrow stands
# at its own place across the view.

test e2e-annotations-3.1 {a vector shows the frame of the scene time after the time left its range} -constraints {
    program display
} -setup {
    set dir [freshRun annotations]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file mkdir $work
    writeFile [file join $work flow.vector] "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\nTIME 1000\n-12 100 0 4 0 0\nTIME 1010\n-2 100 0 4 0 0\nTIME 1020\n8 100 0 4 0 0\n"
    writeFile [file join $work span.vector] "BEGIN VECTOR 1.0\nLOCAL_ORIGIN 0 0 0\nTIME 900\n0 -100 0 1 0 0\nTIME 1100\n0 -100 0 1 0 0\n"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # The arrows' red to yellow.
        set ::arrow {^#[c-f]...[0-3].$}
        # The frame whose arrow the window shows: the time of the frame
        # whose place is nearest the middle of what is lit, with the
        # picture it was read from; none while nothing is lit.
        proc shownFrame {} {
            lassign [pixelsLike [shownPicture] $::arrow] count box
            if {$count < 10} {
                return none
            }
            lassign $box left top right bottom
            set middle [expr {($left + $right) / 2.0}]
            set best none
            set distance 1e9
            foreach time {1000 1010 1020} x {-10 0 10} {
                set d [expr {abs($middle - [lindex [ahead $x 0] 0])}]
                if {$d < $distance} {
                    set distance $d
                    set best $time
                }
            }
            return $best
        }
        # Once three idle passes have taken the time and drawn what they
        # changed, and the window shows the same frame twice running, that
        # frame goes to the answers with the time it is for.
        proc settled {then} {
            set ::seenBefore none
            set ::passesWanted [expr {$::passes + 3}]
            whenSeen {$::passes >= $::passesWanted && [sameFrameTwice]} [list showed $then]
        }
        proc sameFrameTwice {} {
            set ::seenNow [shownFrame]
            set same [expr {$::seenNow ne "none" && $::seenNow eq $::seenBefore}]
            set ::seenBefore $::seenNow
            return $same
        }
        proc showed {then} {
            lappend ::answers [format %.0f $::currentTQtime] $::seenNow
            uplevel #0 $then
        }
        proc stage {} {
            # The frame loop's passes, counted.
            set ::passes 0
            rename ::idleProc ::framePass
            proc ::idleProc {} {
                incr ::passes
                ::framePass
            }
            tq widgets off
            tq loadobject flow.vector
            tq loadobject span.vector
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::answers {}
            # Shown at 1015 (all but held: the least rate), then played
            # backwards from beyond the range and held once the time is
            # inside the frame of 1010 again.
            tqtime set 1015 0.000001
            settled backwards
        }
        proc backwards {} {
            tqtime set 1025 -1
            e2eWhen {$::currentTQtime <= 1018} {
                tqtime stop
                tqtime set 1016
                settled jumps
            }
        }
        # Jumps while the time is held: out of the range and back, at both
        # ends.
        proc jumps {} {
            set ::steps {1015 1025 1015 995 1015 995 1005}
            step
        }
        proc step {} {
            if {![llength $::steps]} {
                finish $::answers
                return
            }
            set ::steps [lassign $::steps time]
            tqtime set $time
            settled step
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    runAndRead $dir $result -wait 120000
} -result {0 1015 1010 1016 1010 1015 1010 1025 1020 1015 1010 995 1000 1015 1010 995 1000 1005 1000}

file delete -force $base
cleanupTests
