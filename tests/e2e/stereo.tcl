# End-to-end run of the real program on the demo harbour: side-by-side
# stereo (stereoflag and ssstereoflag 1) draws the left eye in the left
# half and the right eye in the right half of the main window and of a
# sub-window, on the mono visual Xvfb gives, each half the whole view
# squeezed to half the width; stereo in a stereo visual, which these
# windows do not have, draws mono and says so once a window. Side by
# side, a press in either half finds the sea floor drawn there with every
# tool, and a click in either half selects the object drawn there.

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

# What the side-by-side runs below define in the program: the main
# window, keys and clicks at a pixel, the halves' middles.
set halvesUser {
    set ::verdicts {}
    proc ::w {} {
        return $::toglPath(main)
    }
    proc ::verdict {name ok detail} {
        lappend ::verdicts [list $name [expr {$ok ? 1 : 0}] $detail]
    }
    proc ::key {key x y} {
        focusOn [w]
        event generate [w] <KeyPress> -keysym $key -x $x -y $y
        event generate [w] <KeyRelease> -keysym $key -x $x -y $y
    }
    proc ::click {x y} {
        event generate [w] <Motion> -x $x -y $y
        event generate [w] <ButtonPress-1> -x $x -y $y
        event generate [w] <ButtonRelease-1> -x $x -y $y
        update
    }
    # The middle of a half (left or right) of the window.
    proc ::middleOf {half} {
        set width [winfo width [w]]
        list [expr {$width / 4 + ($half eq "right" ? $width / 2 : 0)}] [expr {[winfo height [w]] / 2}]
    }
    proc ::next {} {
        set step [lindex $::steps 0]
        set ::steps [lrange $::steps 1 end]
        after idle $step
    }
    # Once the refining pass has finished.
    proc ::settle {} {
        settleThen next
    }
}

# Side by side from the start (Tethyra.conf), the demo seabed from above
# at 1:300,000: at the same place of each half (40 pixels right of and 30
# below its middle) the ruler's post (r, a press), plotPoint and the zoom
# window's centre (z, a click) stand on the sea floor, and the two posts
# stand near each other (the eyes' parallax apart). Before, the right
# half's stood 120 to 150 km east, off the sea floor, as if its pixel lay
# beyond the left half.
test e2e-stereo-1.2 {side by side, a press in either half finds the surface drawn under it in that half} -constraints {
    program display
} -setup {
    set dir [freshRun pressHalves]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat "set stereoflag 1\nset ssstereoflag 1\n" $e2eWindowDefinition \n $e2ePictureDefinition \n \
             $halvesUser \n {
        proc ::onGround {name place} {
            if {[llength $place] != 3} {
                verdict $name 0 "no place: $place"
                return
            }
            lassign $place x y z
            set g [tq tellObject seabed getat $x $y]
            verdict $name [expr {$g > -1.0e6 && abs($z - $g) < 5.0}] \
                [format "%.1f %.1f %.2f over the grid's %.2f" $x $y $z $g]
        }
        proc ::posts {} {
            lsearch -all -inline -glob [tq address list Posable.Object] *ruler*
        }
        proc ::subwindows {} {
            lsearch -all -inline -not -exact [array names ::toglPath] main
        }
        proc ::pixelOf {half} {
            lassign [middleOf $half] x y
            list [expr {$x + 40}] [expr {$y + 30}]
        }
        proc ::tools {half} {
            lassign [pixelOf $half] x y
            set before [posts]
            key r $x $y
            click $x $y
            set made [lmap post [posts] {expr {$post in $before ? [continue] : $post}}]
            if {[llength $made] == 1} {
                set ::post($half) [tq posable get [lindex $made 0] xyz]
                onGround "$half half: ruler post" $::post($half)
            } else {
                verdict "$half half: ruler post" 0 "posts made: $made"
            }
            onGround "$half half: plotPoint" [[w] plotPoint screen $x $y -1]
            set before [subwindows]
            # Away first: a click where the last was is a double click.
            click [expr {$x - 20}] [expr {$y - 20}]
            key z $x $y
            click $x $y
            set made [lmap name [subwindows] {expr {$name in $before ? [continue] : $name}}]
            if {[llength $made] == 1} {
                onGround "$half half: zoom window" [tq posable get Window.[lindex $made 0] xyz]
                destroy $::toglPath([lindex $made 0])
            } else {
                verdict "$half half: zoom window" 0 "windows made: $made"
            }
            next
        }
        proc ::apart {} {
            if {[info exists ::post(left)] && [info exists ::post(right)]} {
                lassign $::post(left) x0 y0
                lassign $::post(right) x1 y1
                set d [expr {hypot($x1 - $x0, $y1 - $y0)}]
                verdict "the posts' distance" [expr {$d < 3000.0}] [format "%.0f m" $d]
            }
            finish [list $::verdicts]
        }
        set ::steps {settle {tools left} settle {tools right} apart}
    }] {
        tq widgets off
        catch {tqtime stop}
        e2eWhen {[llength [tq address list Posable.Object]] > 0 && ![string trim [tq widgets]]} {
            tq posable set Window.main xyzhpS 540000 6740000 -2288 0 90 300000
            next
        }
    }]
} -body {
    lassign [runTethyra $dir [file join $source data demo demo.tqx]] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    set verdicts [lindex [readFile $result] 0]
    list $status [llength $verdicts] [lmap v $verdicts {expr {[lindex $v 1] ? [continue] : $v}}]
} -result {0 7 {}}

# Side by side from the start, a triangle data set, a route, a DXF drawing,
# a terrain tile, a point and a line data set, each in turn in the middle
# of the view from above: once the picture is refined, each is drawn in
# both halves, and a click on it in either half (the pixel it is drawn at
# nearest that half's middle) selects it. Before, every click selected
# nothing, and the refinement left the triangles, the drawing and the
# points out of the left half.
test e2e-stereo-2.1 {side by side, a click on an object in either half selects it} -constraints {
    program display
} -setup {
    set dir [freshRun pickHalves]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work faces.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-5 -5 0\n5 -5 0\n-5 5 0\n5 5 0\n"
    writeFile [file join $work quay.dxf] "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\nQuay\n10\n-5\n20\n-5\n30\n0\n11\n5\n21\n-5\n31\n0\n12\n5\n22\n5\n32\n0\n13\n-5\n23\n5\n33\n0\n0\nENDSEC\n0\nEOF\n"
    writeFile [file join $work tile.zelk] "BEGIN ZELK 1.1\nCOLS_ROWS 6 6\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN 294 -6 0\n[string repeat "5\n" 36]"
    writeFile [file join $work spots.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 9\nXYZ\nLOCAL_ORIGIN 400 0 0\n[join [lmap x {-2 0 2} {join [lmap y {-2 0 2} {list $x $y 0}] \n}] \n]\n"
    writeFile [file join $work track.gdl] "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 500 0 0\nNEW 3\n-5 0 0\n0 0 0\n5 0 0\n"
    writeFile [file join $work objects.tqx] {<?xml version="1.0"?>
<TQ>
  <Object filename="faces.gdt" label="faces"/>
  <Object type="NavigationPath" label="route" corridorWidth="4">
    <Waypoint position="95 -5 0" speed="5"/><Waypoint position="105 5 0" speed="2"/></Object>
  <Object filename="quay.dxf" label="quay" local_origin="200 0 0"/>
  <Object filename="tile.zelk" label="tile"/>
  <Object filename="spots.gdp" label="spots"/>
  <Object filename="track.gdl" label="track"/>
</TQ>
}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat "set stereoflag 1\nset ssstereoflag 1\n" $e2eWindowDefinition \n $e2ePictureDefinition \n \
             $halvesUser \n {
        # Each object: its place and the types a click on it may select.
        set ::objects {
            faces {{0 0} DataTriangles}
            route {{100 0} NavigationPath}
            quay {{200 0} {DXF DXF_layer}}
            tile {{300 0} Zelk}
            spots {{400 0} DataPoints}
            track {{500 0} DataLines}
        }
        proc ::shownType {} {
            if {[regexp {Type:\t(\S+)} [$::infoText get 1.0 end] -> type]} {
                return $type
            }
            if {![catch {tq tellSelectedObject objectType} type]} {
                return $type
            }
            return {}
        }
        # The pixel drawn (not the background) nearest the half's middle,
        # in that half, or {}.
        proc ::drawnPixel {half} {
            catch {image delete ::shot}
            image create photo ::shot
            [w] takephoto ::shot
            lassign [middleOf $half] cx cy
            set halfWidth [expr {[image width ::shot] / 2}]
            set from [expr {$half eq "right" ? $halfWidth : 0}]
            set best {}
            set bestDistance {}
            set y 0
            foreach row [::shot data] {
                foreach x [lsearch -all -not -exact $row #336699] {
                    if {$x < $from || $x >= $from + $halfWidth} {
                        continue
                    }
                    set d [expr {($x - $cx) ** 2 + ($y - $cy) ** 2}]
                    if {$best eq {} || $d < $bestDistance} {
                        set best [list $x $y]
                        set bestDistance $d
                    }
                }
                incr y
            }
            return $best
        }
        proc ::lookAt {name} {
            lassign [lindex [dict get $::objects $name] 0] x y
            set ::name $name
            tq posable set Window.main xyzhprs $x $y 0 0 90 0 0.01
            next
        }
        proc ::clickIn {half} {
            set selects [lindex [dict get $::objects $::name] 1]
            set at [drawnPixel $half]
            # Away first, on the background at the half's corner: nothing
            # stays selected, and the click is no double click.
            lassign [middleOf $half] cx
            click [expr {$cx - [winfo width [w]] / 4 + 2}] 2
            set selected {}
            if {[llength $at] == 2} {
                click {*}$at
                set selected [shownType]
            }
            verdict "$::name in the $half half" [expr {$selected in $selects}] "at $at: '$selected'"
            next
        }
        set ::steps {}
        foreach name [dict keys $::objects] {
            lappend ::steps [list lookAt $name] settle [list clickIn left] [list clickIn right]
        }
        lappend ::steps {finish [list $::verdicts]}
    }] {
        tq widgets off
        [w] bgcolor #336699
        tq loadobject [file join [pwd] objects.tqx]
        e2eWhen {[llength [tq address list Posable.Object]] >= 6 && ![string trim [tq widgets]]} next
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    set verdicts [lindex [readFile $result] 0]
    list $status [llength $verdicts] [lmap v $verdicts {expr {[lindex $v 1] ? [continue] : $v}}]
} -result {0 12 {}}

file delete -force $base
cleanupTests
