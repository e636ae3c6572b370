# End-to-end run of the real program on the demo harbour: side-by-side
# stereo (stereoflag and ssstereoflag 1) draws the left eye in the left
# half and the right eye in the right half of the main window and of a
# sub-window, on the mono visual Xvfb gives, each half the whole view
# squeezed to half the width; stereo in a stereo visual, which these
# windows do not have, draws mono and says so once a window.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder stereo

source [file join [file dirname [info script]] ../support/display.tcl]

set source $env(TETHYRA_SOURCE)

test e2e-stereo-1.1 {side by side, each eye fills its half of the main window and of a sub-window; stereo without a stereo visual draws mono and says so once a window} -constraints {
    program display
} -setup {
    set dir [freshRun sideBySide]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result {} {
        tq widgets off
        tqtime stop
        set ::answers {}
        # The harbour's green quay edge: the picture's width, and the
        # count and mean column of its pixels in each half of the window.
        proc green {window} {
            global toglPath
            $toglPath($window) render
            catch {image delete ::shot}
            image create photo ::shot
            $toglPath($window) takephoto ::shot
            set halfWidth [expr {[image width ::shot] / 2}]
            set left {}
            set right {}
            foreach row [::shot data] {
                foreach x [lsearch -all -exact $row #00ff00] {
                    if {$x < $halfWidth} {
                        lappend left $x
                    } else {
                        lappend right $x
                    }
                }
            }
            set mean {{xs} {expr {[llength $xs] ? [tcl::mathop::+ {*}$xs] / double([llength $xs]) : -1}}}
            list [image width ::shot] [llength $left] [apply $mean $left] [llength $right] [apply $mean $right]
        }
        # Whether a stereo picture's halves are the mono picture squeezed
        # into each half: in each, about half the green pixels, at half the
        # columns (the eyes' parallax shifts them a little).
        proc squeezed {mono stereo} {
            lassign $mono width monoLeft monoLeftMean monoRight monoRightMean
            lassign $stereo - left leftMean right rightMean
            set count [expr {$monoLeft + $monoRight}]
            set monoMean [expr {($monoLeft * $monoLeftMean + $monoRight * $monoRightMean) / double($count)}]
            set tolerance [expr {$width / 60.0}]
            list [expr {$left > 0.3 * $count && $left < 0.7 * $count}] \
                [expr {abs($leftMean - $monoMean / 2) < $tolerance}] \
                [expr {$right > 0.3 * $count && $right < 0.7 * $count}] \
                [expr {abs($rightMean - $width / 2 - $monoMean / 2) < $tolerance}]
        }
        e2eWhen {[lindex [green main] 3] > 50} {
            global toglPath
            set ::mono(main) [green main]
            set ::sub [$toglPath(main) createSubwindow]
            place $toglPath($::sub) -in $toglPath(main) -x 0 -y 0 -width 400 -height 300
            update
            tq posable set Window.$::sub xyzhprs {*}[tq posable get Window.main xyzhprs]
            e2eWhen {[set ::mono($::sub) [green $::sub]] ne "" && [lindex $::mono($::sub) 3] > 20} {
                set ::stereoflag 1
                set ::ssstereoflag 1
                foreach window [list main $::sub] {
                    set stereo [green $window]
                    lappend ::answers $window [squeezed $::mono($window) $stereo]
                }
                # Quad-buffered: mono, as before.
                set ::ssstereoflag -1
                foreach window [list main $::sub] {
                    for {set i 0} {$i < 3} {incr i} {
                        set picture [green $window]
                    }
                    lappend ::answers [expr {$picture eq $::mono($window)}]
                }
                finish [list $::sub {*}$::answers]
            }
        }
    }]
    file link -symbolic [file join $dir work data] [file join $source data]
} -body {
    lassign [runTethyra $dir data/demo/harbour.tqx] status pid errors
    set sub [lindex [readFile $result] 0]
    list $status {*}[lrange [readFile $result] 1 end] \
        [llength [lsearch -all [split $errors \n] "*Window main: stereo (stereoflag 1) needs a stereo visual*"]] \
        [llength [lsearch -all [split $errors \n] "*Window $sub: stereo (stereoflag 1) needs a stereo visual*"]]
} -result {0 main {1 1 1 1} sub0 {1 1 1 1} 1 1 1 1}

file delete -force $base
cleanupTests
