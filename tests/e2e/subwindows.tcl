# End-to-end run of the real program: a sub-window opened in the real GUI
# sits over the main window, its anchor shows in the main window's own
# picture, and minimising and restoring it takes its widget away and
# brings it back (the anchor then shows its flagpole only).

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder subwindows

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-subwindows-1.1 {a sub-window shows over the main window, its anchor in it, and is minimised and restored} -constraints {
    program display
} -setup {
    set dir [freshRun subwindows]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # Lit pixels (every second one) of the main window's picture right
        # of the sub-window's corner: the scene is empty, so they are the
        # anchor's.
        proc lit {} {
            global toglPath
            $toglPath(main) render
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            set count 0
            for {set x 220} {$x < [image width shot]} {incr x 2} {
                for {set y 0} {$y < [image height shot]} {incr y 2} {
                    if {[shot get $x $y] ne {0 0 0}} {
                        incr count
                    }
                }
            }
            return $count
        }
        # Runs next with the lit count once the condition on it holds (the
        # photo may lag a frame behind), or after about six seconds.
        proc until {condition next {tries 40}} {
            set count [lit]
            if {![expr [string map [list %n $count] $condition]] && $tries > 0} {
                after 150 [list until $condition $next [expr {$tries - 1}]]
                return
            }
            {*}$next $count
        }
        proc finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc stage {} {
            global toglPath
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 30 0 1
            set ::name [$toglPath(main) createSubwindow]
            set path $toglPath($::name)
            # In the bottom-left corner, away from where its anchor shows.
            place $path -in $toglPath(main) -x 4 -y [expr {[winfo height $toglPath(main)] - 154}] \
                -width 200 -height 150
            # Looking down where the main window looks ahead.
            tq posable set Window.$::name p 50
            update
            set ::answers [list $::name [winfo ismapped $path] \
                               [expr {[winfo parent $path] eq "." || [winfo parent $path] eq $toglPath(main)}]]
            after 300 {until {%n > 200} shown}
        }
        proc shown {count} {
            global toglPath
            set ::full $count
            lappend ::answers [expr {$count > 200}]
            $toglPath($::name) minimize
            update
            lappend ::answers [winfo ismapped $toglPath($::name)]
            until "%n > 5 && %n < $::full / 2" minimised
        }
        proc minimised {count} {
            global toglPath
            lappend ::answers [expr {$count > 5 && $count < $::full / 2}]
            $toglPath(main) restoreSubwindows
            update
            lappend ::answers [winfo ismapped $toglPath($::name)]
            until "%n > $::full * 9 / 10" restored
        }
        proc restored {count} {
            lappend ::answers [expr {$count > $::full * 9 / 10}]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 sub0 1 1 1 0 1 1 1}

file delete -force $base
cleanupTests
