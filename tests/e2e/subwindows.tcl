# End-to-end run of the real program: a sub-window opened in the real GUI
# sits over the main window, its anchor shows in the main window's own
# picture, and minimising and restoring it takes its widget away and
# brings it back (the anchor then shows its flagpole only). A sub-window
# closed while the scene draws for it leaves the main window drawing for
# itself.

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
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @REPORT@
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

test e2e-subwindows-2.1 {a vessel's queued sub-window opens on it and follows it; one deleted or cleared before the next idle pass gets none} -constraints {
    program display
} -setup {
    set dir [freshRun queued]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition \
        @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # The vessel's orange body in the sub-window: the count and the
        # box's middle as a share of the picture's width and height.
        proc orange {name} {
            set picture [shownPicture $name]
            lassign [pixelsLike $picture {^#[89a-f][0-9a-f][0-4][0-9a-f]0[0-9a-f]$}] count box
            if {$count == 0} {
                return {0 0 0}
            }
            lassign $box left top right bottom
            set w [expr {2.0 * [llength [lindex $picture 0]]}]
            set h [expr {2.0 * [llength $picture]}]
            list $count [expr {($left + $right) / 2 / $w}] [expr {($top + $bottom) / 2 / $h}]
        }
        # Seen whole in the middle: neither missing nor filling the view.
        proc centred {seen} {
            lassign $seen count x y
            expr {$count > 20 && $count < 4000 && abs($x - 0.5) < 0.2 && abs($y - 0.5) < 0.2}
        }
        proc stage {} {
            tq widgets off
            # Deleted, or cleared with the scene, in the same script as
            # made: no sub-window. The one made last, far behind the main
            # view (which looks level along y), gets its own in the same
            # idle pass that serves the other two requests.
            tq newobject Hugin gone 0 60 0
            tq deleteobject [idOf gone]
            tq newobject Hugin cleared 0 60 0
            tq clearScene
            tq newobject Hugin kept 400 -300 20
            e2eWhen {[info exists toglPath(sub0)]} opened
        }
        proc opened {} {
            global toglPath
            update
            set ::answers [list [lsort [array names toglPath sub*]] \
                               [tq address exists .Interactor.Window.sub1]]
            whenSeen {[centred [orange sub0]]} seen [expr {[clock milliseconds] + 20000}]
        }
        proc seen {} {
            lappend ::answers [centred [orange sub0]]
            # Moved, the vessel takes the view along and stays in the middle
            # of its sub-window.
            tq posable set Object.kept xyz 460 -250 10
            whenSeen {[onKept] && [centred [orange sub0]]} followed \
                [expr {[clock milliseconds] + 20000}]
        }
        proc onKept {} {
            lassign [tq posable get Window.sub0 xyz] x y z
            expr {abs($x - 460) < 1e-6 && abs($y + 250) < 1e-6 && abs($z - 10) < 1e-6}
        }
        proc followed {} {
            lappend ::answers [expr {[onKept] && [centred [orange sub0]]}]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 60000] status pid errors
    list $status {*}[readFile $result]
} -result {0 sub0 0 1 1}

test e2e-subwindows-3.1 {subwindowsBehavior set in Tethyra.conf is kept when the first sub-window links it; a widget closed directly takes its toglPath with it} -constraints {
    program display
} -setup {
    set dir [freshRun kept]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @REPORT@
        set subwindowsBehavior 2
        proc stage {} {
            global toglPath subwindowsBehavior
            set name [$toglPath(main) createSubwindow]
            update
            set answers [list $subwindowsBehavior [info exists toglPath($name)]]
            destroy $toglPath($name)
            update
            lappend answers [info exists toglPath($name)] \
                [tq address exists .Interactor.Window.$name]
            # What scripts do with every window's path still works.
            lappend answers [catch {
                foreach ident [array names toglPath] {
                    $toglPath($ident) cget -ident
                }
            } message] $message
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 2 1 0 0 0 {}}

test e2e-subwindows-4.1 {a sub-window closed while it is the scene's window context stops being it: the main window draws for itself again} -constraints {
    program display
} -setup {
    set dir [freshRun context]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # A green strip 20 wide and 5 high, 100 ahead, facing the view.
    writeFile [file join $work floor.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nXYZ\nCOLOR RGB_COLUMNS 4 5 6\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-10 100 -5 0 1 0\n10 100 -5 0 1 0\n-10 100 -10 0 1 0\n10 100 -10 0 1 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition \
        @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @PICTURE@
        @REPORT@
        set ::green {^#[0-3].[4-f].[0-3].$}
        # The strip's green pixels in the main window as the X server shows
        # them after a frame drawn now (the scene draws when something
        # changes); -1 while the window is not wholly shown.
        proc green {} {
            global toglPath
            $toglPath(main) render
            set picture [shownPicture]
            if {![llength $picture]} {
                return -1
            }
            lindex [pixelsLike $picture $::green] 0
        }
        proc stage {} {
            tq widgets off
            tq loadobject floor.gdt
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            # Drawn for the main window only: it shows there while the
            # scene draws for the window that draws.
            tq tellObject floor_gdt renderWindows only main
            set ::answers {}
            set ::closes [list {subwindowDestroy %s} {destroy $toglPath(%s)}]
            whenSeen {[green] >= 20} nextWindow
        }
        # A sub-window in the top-left corner, away from the strip, made the
        # scene's window context: the main window then draws as if for it,
        # without the strip.
        proc nextWindow {} {
            global toglPath
            if {![llength $::closes]} {
                finish $::answers
                return
            }
            set ::name [$toglPath(main) createSubwindow]
            place $toglPath($::name) -in $toglPath(main) -x 4 -y 4 -width 160 -height 120
            update
            tq setGlobalWindowContext $::name
            whenSeen {[green] == 0} closeIt
        }
        # Closed as the GUI closes it, or its widget destroyed: the next
        # passes draw for the main window again, and the strip comes back.
        proc closeIt {} {
            global toglPath
            lappend ::answers $::name [green]
            set ::closes [lassign $::closes close]
            eval [format $close $::name]
            update
            lappend ::answers [info exists toglPath($::name)]
            whenSeen {[green] >= 20} {
                lappend ::answers [expr {[green] >= 20}]
                nextWindow
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 60000] status pid errors
    list $status {*}[readFile $result]
} -result {0 sub0 0 0 1 sub1 0 0 1}

test e2e-subwindows-5.1 {a sub-window closed either way takes its pose along with the animator hung below it: the main view it moved is the user's again} -constraints {
    program display
} -setup {
    set dir [freshRun animated]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @REPORT@
        proc internal {} {tq tellObject .EventMediator.internal listOrder}
        proc stage {} {
            set ::answers {}
            set ::before [internal]
            set ::closes [list {subwindowDestroy %s} {destroy $toglPath(%s)}]
            nextWindow
        }
        # The main view follows a new sub-window's, driven by an animator
        # made below the sub-window's pose; then the sub-window is closed
        # as the GUI closes it, or its widget is destroyed.
        proc nextWindow {} {
            global toglPath
            if {![llength $::closes]} {
                finish $::answers
                return
            }
            set ::closes [lassign $::closes close]
            tq posable set Window.main x 0
            set name [$toglPath(main) createSubwindow]
            update
            tq posable set Window.$name x 40
            tq animator create .Posable.Window.$name follow ImitatingAnimator Window.main Window.$name
            tq tellObject .Posable.Window.$name.follow effect x
            e2eWhen {[tq posable get Window.main x] > 1} [list closeIt $name $close]
        }
        proc closeIt {name close} {
            global toglPath
            lappend ::answers $name [tq tellObject Window.main continuousChange]
            eval [format $close $name]
            update
            lappend ::answers [tq address list .Posable.Window] [expr {[internal] eq $::before}] \
                [tq tellObject Window.main continuousChange]
            # The user puts the main view back, and it stays there.
            tq posable set Window.main x -5
            $toglPath(main) idleCallBack
            $toglPath(main) idleCallBack
            lappend ::answers [format %.1f [tq posable get Window.main x]]
            nextWindow
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 sub0 1 .Posable.Window.main 1 0 -5.0 sub1 1 .Posable.Window.main 1 0 -5.0}

testConstraint ffprobe [expr {[auto_execok ffprobe] ne ""}]

test e2e-subwindows-6.1 {a sub-window closed while it records ends its movie, kept whole, and the viewer goes on} -constraints {
    program display ffprobe
} -setup {
    set dir [freshRun closedRecording]
    set result [file join $dir result.txt]
    set definitions {
        # A zoom window opened, 20 frames of it recorded into zoomN.mp4,
        # then the window closed as its close box closes it, right after
        # the last frame; four times, since whether the closed window's
        # context was still current when it went varied from run to run.
        proc cycle {n} {
            global mainWindow toglPath
            if {$n > 4} {
                finish [list $::answers [lsort [array names toglPath]]]
                return
            }
            $mainWindow createSubwindow zoom
            e2eWhen {[info exists toglPath(zoom)] && [winfo ismapped $toglPath(zoom)]} \
                [list record $n]
        }
        proc record {n} {
            global toglPath
            set w $toglPath(zoom)
            foreach {key value} [list width 320 height 240 fps 25 preview 0 useWatermark 0 \
                                     filename [file join [pwd] zoom$n.mp4]] {
                $w videoRecorder set $key $value
            }
            set codes [catch {$w videoRecorder start}]
            for {set i 0} {$i < 20} {incr i} {
                lappend codes [catch {$w videoRecorder addFrame 1}] \
                    [catch {$w videoRecorder recordFrame}]
            }
            subwindowDestroy zoom
            lappend ::answers [lsort -unique $codes]
            # The main window draws on after the close.
            after 300 [list cycle [incr n]]
        }
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $definitions {
        tq widgets off
        set ::answers {}
        cycle 1
    }]
} -body {
    lassign [runAndRead $dir $result] status answers windows
    set frames {}
    foreach n {1 2 3 4} {
        set movie [file join $dir work zoom$n.mp4]
        lappend frames [expr {[file exists $movie] ? [exec ffprobe -v error -count_frames \
            -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 $movie] : "none"}]
    }
    list $status $answers $windows $frames \
        [llength [glob -nocomplain -directory [file join $dir work] *.part*]]
} -result {0 {0 0 0 0} main {20 20 20 20} 0}

file delete -force $base
cleanupTests
