# End-to-end run of the real program with a scene that holds composites: a
# boundary standing across the main view's line of sight shows in the main
# window as its rose rectangle, and a proximity highlighter whose pair is
# close shows its white box.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder composites

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-composites-1.1 {the main window shows the boundary and the highlighter as a user sees them} -constraints {
    program display
} -setup {
    set dir [freshRun composites]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # Draws a frame of the main window and counts the pixels (every
        # step-th of each row and column) that have exactly the colour;
        # answers it with the centre's colour.
        proc countColour {colour step} {
            global toglPath
            $toglPath(main) render
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            set width [image width shot]
            set height [image height shot]
            set count 0
            for {set x 0} {$x < $width} {incr x $step} {
                for {set y 0} {$y < $height} {incr y $step} {
                    if {[shot get $x $y] eq $colour} {
                        incr count
                    }
                }
            }
            return [list $count [shot get [expr {$width / 2}] [expr {$height / 2}]] \
                        [expr {($width / $step) * ($height / $step)}]]
        }
        @REPORT@
        # The main view at the origin looks north; the boundary stands
        # a hundred units ahead, ten wide and ten high, facing it.
        # The screen widgets (the steering handle sits at the centre) are
        # hidden: the picture is the scene's own.
        proc stage {} {
            tq widgets off
            tq newobject Boundary wall -5 100 -5
            tq posable set Object.wall s 10
            tq tellObject wall heightRatio 1
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            after 500 [list look [e2eUntil]]
        }
        proc look {until} {
            lassign [countColour {255 102 102} 10] rose centre samples
            if {$rose < 100 && [clock milliseconds] < $until} {
                after 200 [list look $until]
                return
            }
            # It covers the middle of the picture, not all of it.
            set answers [list [expr {$rose >= 100 && $rose < $samples / 3}] $centre]
            # White before the highlighter (the overlays may hold some).
            lassign [countColour {255 255 255} 1] ::whiteBefore
            # Then a close pair boxed in white in front of the wall.
            tq deleteobject [lindex [regexp -inline {/object/(\d+)">\d+: wall<} [tq htmlInfo object 0]] 1]
            tq posable create .Posable left
            tq posable create .Posable right
            tq posable set left xyz -1 30 0
            tq posable set right xyz 1 30 0
            tq newobject ProximityHighlighter pair
            tq tellObject pair manage left
            tq tellObject pair manage right
            after 500 [list box $answers [e2eUntil]]
        }
        proc box {answers until} {
            lassign [countColour {255 255 255} 1] white
            set white [expr {$white - $::whiteBefore}]
            lassign [countColour {255 102 102} 10] rose
            if {($white < 10 || $rose > 0) && [clock milliseconds] < $until} {
                after 200 [list box $answers $until]
                return
            }
            finish [concat $answers [list $white $rose]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    lassign [readFile $result] wallShown centre white roseLeft
    list $status $wallShown $centre [expr {$white >= 10}] $roseLeft
} -result {0 1 {255 102 102} 1 0}

file delete -force $base
cleanupTests
