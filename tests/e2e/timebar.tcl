# End-to-end run of the real program: the time bar at the bottom of its
# GUI drawn with its marker, buttons and slider, read back from the bar's
# own widget, and worked through `.timecontrol mouse|motion` as its
# bindings do; the screen cursor's arrow in one-eyed mode, drawn into
# the main window's front buffer and taken away when the pointer moves;
# and Togl's takephoto of the main window while the bar is shown: the
# frame just drawn, also after a render that frame sharing skipped. In a
# small main window the 3-D view gives up its room: the bar is drawn whole
# and every readout is shown.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder timebar
source [file join [file dirname [info script]] ../support/display.tcl]
set xpixel [file join [file dirname [file normalize [info script]]] ../support/xpixel.py]
# Configuration-file text: the colours of a widget's pixels as the X
# server shows them (GL cannot read back what a swap showed under Xvfb).
set pixelsDefinition [string map [list @XPIXEL@ [list $xpixel]] {
    proc pixelsOf {widget args} {
        exec /usr/bin/python3 @XPIXEL@ [winfo id $widget] {*}$args
    }
}]

# Configuration-file text: rangeThenReport gives the bar a range (samples
# 2000 s apart), then runs the script's report once the bar is shown and the
# main window has its size (it is laid out after the bar, 1 x 1 before).
set rangeDefinition {
    proc ::rangeThenReport {} {
        tq newobject ObjectCollection Span
        foreach {x time} {0 1000000000 10 1000002000} {
            tq tellObject Span setPositionOrientationTime $x 0 0 0 0 0 $time
        }
        after 500 {
            e2eWhen {[winfo ismapped .timecontrol] && [winfo width $::toglPath(main)] > 100} report
        }
    }
}

test e2e-timebar-1.1 {the bar is drawn and the mouse sets its time and rate} -constraints {
    program display
} -setup {
    set dir [freshRun bar]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PIXELS@ $pixelsDefinition @RANGE@ $rangeDefinition] {
        @WHEN@
        @PIXELS@
        proc report {} {
            global toglPath
            set bar .timecontrol
            set width [winfo width $bar]
            tqtime set 1000001000 1
            tqtime stop
            $toglPath(main) idleCallBack
            $bar render
            after 500 measure
        }
        proc measure {} {
            set bar .timecontrol
            set width [winfo width $bar]
            # Tk's y grows downwards: row 5 is in the upper half, 30 in the
            # lower. The marker in the middle, the first button's frame, the
            # slider from x 116, the clear colour between the buttons.
            set answers [pixelsOf $bar [expr {$width / 2}] 5 2 30 117 22 28 30]
            # The wheel, then a drag of the time line 50 pixels right.
            $bar mouse 10 10 0 5 0
            lappend answers [tqtime timescale]
            tqtime set 1000001000 1
            $bar mouse 300 10 0 1 0
            $bar motion 350 10 0 0
            $bar mouse 350 10 0 1 1
            lappend answers [tqtime get]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        @RANGE@
        after 500 rangeThenReport
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    lassign [readFile $result] marker button slider gap rate time
    list $status $marker $button $slider $gap $rate $time
} -result {0 #4c4ce6 #00e600 #ffffff #1a1a33 1.250000 1000000999.000000}

test e2e-timebar-1.2 {a day label at the end of the slider stays clear of the time text} -constraints {
    program display
} -setup {
    set dir [freshRun sliderEnd]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PIXELS@ $pixelsDefinition] {
        @WHEN@
        @PIXELS@
        # Midnight, 11 April 1970 (UTC): the slider starts on a day's edge.
        set ::start 8640000
        proc row {y from to} {
            set points {}
            for {set x $from} {$x <= $to} {incr x} {
                lappend points $x $y
            }
            pixelsOf .timecontrol {*}$points
        }
        # The slider's ends: its tick line runs along the bar's bottom row
        # in green from the slider's left to its right.
        proc sliderEnds {} {
            set width [winfo width .timecontrol]
            set bottom [row 39 0 [expr {$width - 1}]]
            set green [lsearch -all -regexp $bottom {^#00e[56]00$}]
            list [lindex $green 0] [lindex $green end]
        }
        proc still {} {
            tqtime set [expr {$::start + 43200}] 1
            tqtime stop
            $::toglPath(main) idleCallBack
            .timecontrol render
        }
        proc measure {} {
            still
            lassign [sliderEnds] left right
            # Day ticks more than 50 pixels apart carry boxed labels; the
            # range ends 5 % of a day after the last of them, so its label
            # would reach well past the slider's end.
            set days [expr {max(1, ($right - $left) / 60)}]
            tq tellObject Span setPositionOrientationTime 10 0 0 0 0 0 \
                [expr {$::start + ($days + 0.05) * 86400}]
            set ::days $days
            after 300 look
        }
        proc look {} {
            still
            lassign [sliderEnds] left right
            # Between the slider's end and the text, and along the text's
            # top, the bar's own background shows: no label box.
            set gap [lsort -unique [concat [row 23 [expr {$right + 1}] [expr {$right + 24}]] \
                                        [row 30 [expr {$right + 1}] [expr {$right + 2}]]]]
            set out [open @RESULT@ w]
            puts $out [list [expr {$::days >= 5}] [join $gap ,]]
            close $out
            tq exit
        }
        after 500 {
            tq newobject ObjectCollection Span
            foreach {x time} [list 0 $::start 10 [expr {$::start + 86400}]] {
                tq tellObject Span setPositionOrientationTime $x 0 0 0 0 0 $time
            }
            after 500 {e2eWhen {[winfo ismapped .timecontrol]} measure}
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 #1a1a33}

test e2e-timebar-2.1 {one-eyed, the arrow follows the pointer over the main window} -constraints {
    program display
} -setup {
    set dir [freshRun cursor]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PIXELS@ $pixelsDefinition] {
        @WHEN@
        @PIXELS@
        proc report {} {
            global toglPath oneEyedFlag
            set main $toglPath(main)
            set oneEyedFlag 1
            # The arrow's tip: its border's top-left pixel, and its body two
            # rows down.
            $main motion 100 100 0 1
            set answers [pixelsOf $main 100 100 101 102]
            $main motion 300 200 0 0
            lappend answers {*}[pixelsOf $main 300 200 301 202]
            # The arrow is gone from the old place (the picture under it
            # may have been refined meanwhile).
            lappend answers [expr {[pixelsOf $main 100 100 101 102] ne {#000000 #ffffff}}]
            # The pointer leaves: the arrow goes, and a new frame and idle
            # passes do not bring it back where the pointer left.
            $main motion 300 200 0 -1
            lappend answers [pixelsOf $main 301 202]
            $main render
            $main idleCallBack
            $main idleCallBack
            lappend answers [pixelsOf $main 301 202]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1000 {e2eWhen {[winfo ismapped $::toglPath(main)]} report}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 #000000 #ffffff #000000 #ffffff 1 #000000 #000000}

test e2e-timebar-3.1 {with the bar shown, takephoto answers the frame just drawn, also after a skipped render} -constraints {
    program display
} -setup {
    set dir [freshRun photo]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition @RANGE@ $rangeDefinition] {
        @WHEN@
        @PICTURE@
        # The Hugin's orange body in a photo taken right after a render.
        proc orange {} {
            global toglPath
            $toglPath(main) render
            lindex [pixelsLike [mainPicture] {^#[89a-f][0-9a-f][0-4][0-9a-f]0[0-9a-f]$}] 0
        }
        proc report {} {
            global toglPath
            set main $toglPath(main)
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq newobject Hugin hugin 0 60 0
            tq posable set Object.hugin s 4
            # Each render and photo in one script: no refinement between.
            set answers [expr {[orange] > 50}]
            tq posable set Object.hugin xyzhprs 0 -500 0 0 0 0 4
            lappend answers [orange]
            tq posable set Object.hugin xyzhprs 0 60 0 0 0 0 4
            lappend answers [expr {[orange] > 50}]
            # A window of no priority under frame sharing skips its
            # renders: the photo keeps the last frame drawn.
            $main priority 1
            $main priority 0
            tq posable set Object.hugin xyzhprs 0 -500 0 0 0 0 4
            lappend answers [expr {[orange] > 50}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        @RANGE@
        after 500 rangeThenReport
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 0 1 1}

test e2e-timebar-4.1 {in a 640 x 480 window the bar and the readouts keep their room} -constraints {
    program display
} -setup {
    set dir [freshRun small]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PIXELS@ $pixelsDefinition] {
        @WHEN@
        @PIXELS@
        # Whether the widget is shown and lies wholly inside the main
        # window.
        proc inside {w} {
            set x [expr {[winfo rootx $w] - [winfo rootx .]}]
            set y [expr {[winfo rooty $w] - [winfo rooty .]}]
            expr {[winfo ismapped $w] && $x >= 0 && $y >= 0 &&
                  $x + [winfo width $w] <= [winfo width .] &&
                  $y + [winfo height $w] <= [winfo height .]}
        }
        proc small {} {
            wm geometry . 640x480
            e2eWhen {[winfo width .] == 640 && [winfo height .] == 480 &&
                     [winfo height $::toglPath(main)] < 480 && [inside .timecontrol]} look
        }
        proc look {} {
            tqtime stop
            $::toglPath(main) idleCallBack
            .timecontrol render
            after 500 measure
        }
        proc measure {} {
            set bar .timecontrol
            set width [winfo width $bar]
            set answers [list [inside $bar] [winfo height $bar]]
            # The bar's row 30 as the X server shows it: the buttons' green
            # at its left, the slider's white in its middle, the time's
            # white text at its right.
            set points {}
            for {set x 0} {$x < $width} {incr x 2} {
                lappend points $x 30
            }
            if {[catch {pixelsOf $bar {*}$points} row]} {
                set row {}
            }
            set fifth [expr {[llength $row] / 5}]
            foreach {from colour} {0 #00e600 2 #ffffff 4 #ffffff} {
                set part [lrange $row [expr {$from * $fifth}] [expr {($from + 1) * $fifth - 1}]]
                lappend answers [expr {$colour in $part}]
            }
            # Every readout, label and value, shown whole and on top (the
            # pointer over its middle is over it).
            set cut {}
            foreach w [winfo children .readouts] {
                if {[winfo class $w] ne "Label"} {
                    continue
                }
                set middle [list [expr {[winfo rootx $w] + [winfo width $w] / 2}] \
                                [expr {[winfo rooty $w] + [winfo height $w] / 2}]]
                if {![inside $w] || [winfo containing {*}$middle] ne $w} {
                    lappend cut [winfo name $w]
                }
            }
            lappend answers $cut [expr {[winfo height $::toglPath(main)] > 100}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1000 {e2eWhen {[llength [tq address list Posable.Object]] > 0 &&
                             [winfo ismapped .timecontrol]} small}
    }]
} -body {
    lassign [runTethyra $dir [file join $env(TETHYRA_SOURCE) data demo vessel.tqx]] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 40 1 1 1 {} 1}

cleanupTests
