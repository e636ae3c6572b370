# End-to-end runs of the real program: a ruler press (key r, a click) in
# a 3-D window stands its post on what the refined picture shows under
# the pointer, and keeps nothing but its post. Over a grid 400 m down lie
# triangle sets, a tube and lines at the sea's surface, seen from above:
# a set whose fill is FRAGILE (filled once the picture settles) holds the
# post at its own height, one whose fill is TRANSIENT (filled only while
# the view moves) lets it through to the grid, in the main window, in a
# sub-window and in both halves of side-by-side stereo; every pixel a
# wide line, a wide point or a chart's symbol is drawn on holds the post
# at the line's, the point's or the symbol's height; and a few hundred
# presses and their clicks leave the program's memory where it was.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder presses

source [file join [file dirname [info script]] ../support/display.tcl]

# A grid of 61 x 41 nodes 10 m apart around the origin, 400 m down and
# sloping gently to the east.
proc gridText {} {
    set text "BEGIN ZELK 1.1\nCOLS_ROWS 61 41\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN -300 -200 -500\n"
    for {set r 0} {$r < 41} {incr r} {
        for {set c 0} {$c < 61} {incr c} {
            append text [format %.2f [expr {100.0 + 0.1 * $c}]] \n
        }
    }
    return $text
}

# A level quadrilateral at the height z from x0 y0 to x1 y1: one record
# of four vertices, after the NEW line's own words.
proc quad {x0 y0 x1 y1 z {words {}}} {
    string cat "NEW 4 $words\n$x0 $y0 $z\n$x1 $y0 $z\n$x0 $y1 $z\n$x1 $y1 $z\n"
}

proc triangleSet {fill records} {
    string cat "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS [llength $records]\nFILL $fill\nLOCAL_ORIGIN 0 0 0\n" \
        [join $records ""]
}

proc lineSet {header points} {
    string cat "BEGIN DATA_LINES 1.0\nN_RECORDS 1\n$header\nLOCAL_ORIGIN 0 0 0\nNEW [llength $points]\n" \
        [join [lmap p $points {join $p " "}] \n] \n
}

# A grid of cells x cells nodes 10 m apart around the origin, 400 m down,
# in binary: a pick over it draws some hundred thousand vertices.
proc writeBigGrid {file cells} {
    set out [open $file wb]
    puts -nonewline $out "BEGIN ZELK 1.1\nCOLS_ROWS $cells $cells\nCELLSIZE 10\nSHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN [expr {-5 * $cells}] [expr {-5 * $cells}] -500\n"
    set row [binary format f* [lmap c [lrepeat $cells 0] {expr {100.0 + 0.1 * ([incr i] % 61)}}]]
    for {set r 0} {$r < $cells} {incr r} {
        puts -nonewline $out $row
    }
    close $out
}

# The scene: the grid, then each element's file and label.
proc writeScene {work elements} {
    writeFile [file join $work seabed.zelk] [gridText]
    set scene "<?xml version=\"1.0\"?>\n<TQ>\n  <Object filename=\"seabed.zelk\" label=\"seabed\"/>\n"
    foreach {name text} $elements {
        set file [lindex $name 1]
        writeFile [file join $work $file] $text
        append scene "  <Object filename=\"$file\" label=\"[lindex $name 0]\"/>\n"
    }
    writeFile [file join $work scene.tqx] "$scene</TQ>\n"
}

# What every run defines in the program: the windows' keys and clicks,
# the ruler's press and the post it stood, the grid's height.
set pressUser {
    set ::verdicts {}
    proc ::w {{window main}} {
        return $::toglPath($window)
    }
    proc ::verdict {name ok detail} {
        lappend ::verdicts [list $name [expr {$ok ? 1 : 0}] $detail]
    }
    proc ::key {window key x y} {
        focusOn [w $window]
        event generate [w $window] <KeyPress> -keysym $key -x $x -y $y
        event generate [w $window] <KeyRelease> -keysym $key -x $x -y $y
    }
    proc ::click {window x y} {
        event generate [w $window] <Motion> -x $x -y $y
        event generate [w $window] <ButtonPress-1> -x $x -y $y
        event generate [w $window] <ButtonRelease-1> -x $x -y $y
        update
    }
    proc ::posts {} {
        lsearch -all -inline -glob [tq address list Posable.Object] *ruler*
    }
    # The place of the post a ruler press at the window's pixel stands
    # ({} for none); the post goes again, and a click far away follows,
    # so that the next press is never the second of a double click.
    proc ::pressAt {window x y} {
        set before [posts]
        key $window r $x $y
        click $window $x $y
        set made [lmap post [posts] {expr {$post in $before ? [continue] : $post}}]
        set place {}
        if {[llength $made] == 1} {
            set place [tq posable get [lindex $made 0] xyz]
            deleteNewestPost
        }
        key $window Escape $x $y
        click $window 3 3
        return $place
    }
    # The post the last press stood goes again.
    proc ::deleteNewestPost {} {
        tq deleteobject [lindex [regexp -inline "/object/(\\d+)\">\\d+: ruler" [tq htmlInfo object 0]] 1]
    }
    proc ::ground {x y} {
        tq tellObject seabed getat $x $y
    }
    # The window's pixel of a world point.
    proc ::pixelOf {window x y z} {
        lmap v [lrange [[w $window] plotPoint world $x $y $z] 0 1] {expr {round($v)}}
    }
    # Whether a place lies at the height wanted ("grid": the grid's under
    # it) within the tolerance.
    proc ::stands {name place wanted {tolerance 1.0}} {
        if {[llength $place] != 3} {
            verdict $name 0 "no post: $place"
            return
        }
        lassign $place x y z
        if {$wanted eq "grid"} {
            set wanted [ground $x $y]
        }
        verdict $name [expr {abs($z - $wanted) < $tolerance}] \
            [format "post at %.1f %.1f %.2f, wanted %.2f" $x $y $z $wanted]
    }
    proc ::next {} {
        set step [lindex $::steps 0]
        set ::steps [lrange $::steps 1 end]
        after idle $step
    }
    proc ::settle {} {
        settleThen next
    }
    # From above, north up, over the origin at the scale.
    proc ::fromAbove {scale} {
        tq posable set Window.main xyzhpS 0 0 0 0 90 $scale
        next
    }
    proc ::report {} {
        finish [list $::verdicts]
    }
}

# The failed verdicts of a run, and how many there were.
proc verdictsOf {result} {
    set verdicts [lindex [readFile $result] 0]
    list [llength $verdicts] [lmap v $verdicts {expr {[lindex $v 1] ? [continue] : $v}}]
}

# The refined picture's elements over the grid: a triangle set filled
# once refined (FRAGILE) from x -200 to -120, one filled only while the
# view moves (TRANSIENT) from -100 to -20, one of a record of each kind
# (north of y 10 the FRAGILE one, south of -10 the TRANSIENT one) from 0 to
# 80, all at the height 0, and a tube 15 m round, drawn only once refined,
# along x 130 with its axis at 0.
set refinedElements [list \
    {fragile fragile.gdt} [triangleSet FRAGILE [list [quad -200 -60 -120 60 0]]] \
    {transient transient.gdt} [triangleSet TRANSIENT [list [quad -100 -60 -20 60 0]]] \
    {records records.gdt} [triangleSet PER_RECORD [list [quad 0 10 80 60 0 FRAGILE] [quad 0 -60 80 -10 0 TRANSIENT]]] \
    {tube tube.gdl} [lineSet "LINE OFF\nTUBE FRAGILE FACETS 24\nSIZE CONSTANT 15" {{130 -80 0} {130 80 0}}]]

# Where each press goes (x y of the world, and the height of the surface
# drawn there; away from a transient part's outline, its diagonal too),
# and the height its post stands at: a set's own, the tube's crest (its
# ring's top lies within a facet's sag of 15 m), or the grid's.
set refinedProbes {
    {fragile set} -160 20 0 0
    {fragile set's other corner} -185 -45 0 0
    {transient set} -60 20 0 grid
    {fragile record} 40 35 0 0
    {transient record} 20 -50 0 grid
    {fragile tube} 130 0 15 15
}

set refinedRun {
    proc ::probeAll {window} {
        foreach {name x y z wanted} $::probes {
            lassign [pixelOf $window $x $y $z] px py
            stands "$window: $name" [pressAt $window $px $py] $wanted
        }
        next
    }
    proc ::openSubwindow {} {
        set ::sub [[w] createSubwindow]
        place [w $::sub] -in [w] -x 0 -y 0 -width 420 -height 300
        update
        tq posable set Window.$::sub xyzhpS 0 0 0 0 90 $::subScale
        e2eWhen "\[winfo ismapped [list [w $::sub]]\]" next
    }
    proc ::subwindowPresses {} {
        probeAll $::sub
    }
}

# A press on each part of the refined picture, in the main window, then in
# a sub-window over its corner. Before, the fragile parts' posts stood on
# the grid 400 m below, and the transient parts' on a fill the refined
# picture does not show.
test e2e-presses-1.1 {a ruler press stands its post on what the refined picture shows: fragile fills and tubes hold it, transient fills let it through, in a window and a sub-window} -constraints {
    program display
} -setup {
    set dir [freshRun refined]
    set result [file join $dir result.txt]
    writeScene [file join $dir work] $refinedElements
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pressUser \n $refinedRun \n \
             [list set ::probes $refinedProbes]] {
            catch {tqtime stop}
            tq widgets off
            set ::subScale 4000
            set ::steps {{fromAbove 2000} settle {probeAll main} openSubwindow settle subwindowPresses report}
            e2eWhen {[llength [tq address list Posable.Object]] >= 5} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 scene.tqx] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[verdictsOf $result]
} -result {0 12 {}}


# Lines and points drawn several pixels wide over the grid, at the height
# 0: a line 7 pixels wide running east, one 5 wide running north-east, a
# point 9 pixels across, and the fragile set of the first run.
set wideElements [list \
    {fragile fragile.gdt} [triangleSet FRAGILE [list [quad -200 -60 -120 60 0]]] \
    {east east.gdl} [lineSet "LINE ON\nSIZE CONSTANT 7" {{-250 -150 0} {250 -150 0}}] \
    {northeast northeast.gdl} [lineSet "LINE ON\nSIZE CONSTANT 5" {{0 0 0} {150 150 0}}] \
    {dot dot.gdp} "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nSIZE CONSTANT 9\nLOCAL_ORIGIN 0 0 0\n200 60 0\n"]

set wideRun {
    # The settled picture of the window's box {x0 y0 x1 y1}, row by row.
    proc ::boxPicture {window box} {
        lassign $box x0 y0 x1 y1
        catch {image delete ::boxShot}
        image create photo ::boxShot
        [w $window] takephoto ::boxShot
        set rows [::boxShot data -from $x0 $y0 [expr {$x1 + 1}] [expr {$y1 + 1}]]
        image delete ::boxShot
        return $rows
    }
    # The pixels of the box where the element shows in the settled
    # picture: those that change as it is hidden.
    proc ::shownPixels {window name box} {
        set ::shownArgs [list $window $name $box]
        tq tellObject $name hide
        settleThen {
            lassign $::shownArgs window name box
            set ::without [boxPicture $window $box]
            tq tellObject $name show
            settleThen {
                lassign $::shownArgs window name box
                set with [boxPicture $window $box]
                set ::shown {}
                set y [lindex $box 1]
                foreach a $::without b $with {
                    set x [lindex $box 0]
                    foreach p $a q $b {
                        if {$p ne $q} {
                            lappend ::shown [list $x $y]
                        }
                        incr x
                    }
                    incr y
                }
                next
            }
        }
    }
    # Every pixel the element shows on in a few pixels' box around the
    # world point holds the post at the height.
    proc ::wideProbe {window name x y z across {least 5}} {
        lassign [pixelOf $window $x $y $z] px py
        set box [list [expr {$px - $across}] [expr {$py - $across}] [expr {$px + $across}] [expr {$py + $across}]]
        set ::after [list wideCheck $window $name $z $least]
        set ::steps [linsert $::steps 0 {eval $::after}]
        shownPixels $window $name $box
    }
    proc ::wideCheck {window name z least} {
        verdict "$window: $name's pixels found" [expr {[llength $::shown] >= $least}] $::shown
        set missed {}
        foreach p $::shown {
            set place [pressAt $window {*}$p]
            if {[llength $place] != 3 || abs([lindex $place 2] - $z) >= 1.0} {
                lappend missed [list $p $place]
            }
        }
        verdict "$window: every pixel of $name" [expr {$missed eq {}}] \
            "[llength $missed] of [llength $::shown] missed: $missed"
        next
    }
}

# A press on every pixel a wide line or point shows on, in the main window
# and a sub-window. Before, only the pixels of a line's middle (of a
# point's) held the post: 6 of the 7 rows of the 7 pixel line read the
# grid 400 m below.
test e2e-presses-1.2 {every pixel a wide line or point is drawn on holds the post at its height, in a window and a sub-window} -constraints {
    program display
} -setup {
    set dir [freshRun wide]
    set result [file join $dir result.txt]
    writeScene [file join $dir work] $wideElements
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pressUser \n $refinedRun \n $wideRun \n \
             [list set ::probes {}]] {
            catch {tqtime stop}
            tq widgets off
            set ::subScale 4000
            set ::steps {{fromAbove 2000} settle
                {wideProbe main east 0 -150 0 8} {wideProbe main northeast 75 75 0 6}
                {wideProbe main dot 200 60 0 8}
                openSubwindow settle
                {wideProbe $::sub east 0 -150 0 8} {wideProbe $::sub dot 200 60 0 8}
                report}
            e2eWhen {[llength [tq address list Posable.Object]] >= 5} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 scene.tqx] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[verdictsOf $result]
} -result {0 10 {}}

# Side by side (stereoflag and ssstereoflag 1), each half the whole view
# squeezed to half the width: in each half a press on the fragile set
# holds its post at the set's height, and every pixel of the wide line
# does.
test e2e-presses-1.3 {side by side, a press in either half reads the refined picture of that half, wide lines too} -constraints {
    program display
} -setup {
    set dir [freshRun halves]
    set result [file join $dir result.txt]
    writeScene [file join $dir work] $wideElements
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat "set stereoflag 1\nset ssstereoflag 1\n" $e2eWindowDefinition \n $e2ePictureDefinition \n \
             $pressUser \n $refinedRun \n $wideRun \n [list set ::probes {}]] {
            catch {tqtime stop}
            tq widgets off
            # A world point's pixel in a half: the middle of where the
            # element shows in that half of the window.
            proc ::halfPixels {half} {
                set middle [expr {[winfo width [w]] / 2}]
                lmap p $::shown {
                    expr {($half eq "left") == ([lindex $p 0] < $middle) ? $p : [continue]}
                }
            }
            proc ::fragileHalves {} {
                set box [list 0 0 [expr {[winfo width [w]] - 1}] [expr {[winfo height [w]] - 1}]]
                set ::steps [linsert $::steps 0 fragilePresses]
                shownPixels main fragile $box
            }
            proc ::fragilePresses {} {
                foreach half {left right} {
                    set pixels [halfPixels $half]
                    set p [lindex $pixels [expr {[llength $pixels] / 2}]]
                    if {[llength $p] == 2} {
                        stands "$half half: fragile set" [pressAt main {*}$p] 0
                    } else {
                        verdict "$half half: fragile set" 0 "not shown"
                    }
                }
                next
            }
            proc ::eastHalves {} {
                set width [winfo width [w]]
                set box [list 0 0 [expr {$width - 1}] [expr {[winfo height [w]] - 1}]]
                set ::steps [linsert $::steps 0 eastPresses]
                shownPixels main east $box
            }
            # The line's column in the middle of each half.
            proc ::eastPresses {} {
                set width [winfo width [w]]
                foreach half {left right} column [list [expr {$width / 4}] [expr {3 * $width / 4}]] {
                    set rows [lmap p [halfPixels $half] {expr {[lindex $p 0] == $column ? $p : [continue]}}]
                    set missed {}
                    foreach p $rows {
                        set place [pressAt main {*}$p]
                        if {[llength $place] != 3 || abs([lindex $place 2]) >= 1.0} {
                            lappend missed [list $p $place]
                        }
                    }
                    verdict "$half half: the line's column" [expr {[llength $rows] >= 5 && $missed eq {}}] \
                        "[llength $missed] of [llength $rows] missed: $missed"
                }
                next
            }
            set ::steps {{fromAbove 2000} settle fragileHalves eastHalves report}
            e2eWhen {[llength [tq address list Posable.Object]] >= 5} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 scene.tqx] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[verdictsOf $result]
} -result {0 4 {}}


# The chart cell of the tests (data/charts/harbour.000) from above at
# 1:20,000, the display's pointer away from it: every pixel of each
# lateral buoy's symbol (drawn over everything, 16 pixels across), every
# third row and column of them, holds the post at the buoy's place. Before,
# no press on a symbol stood a post but at the one pixel of its point,
# and that one at the near plane, thousands of metres up.
test e2e-presses-1.4 {every pixel of a chart's buoy symbol holds the post at the buoy} -constraints {
    program display
} -setup {
    set dir [freshRun chart]
    set result [file join $dir result.txt]
    file copy [file join $env(TETHYRA_SOURCE) data charts harbour.000] [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pressUser \n $wideRun] {
            catch {tqtime stop}
            tq widgets off
            proc ::overChart {} {
                tq posable set Window.main xyzhpS 372000 4679000 0 0 90 20000
                event generate [w] <Motion> -x 3 -y 3
                next
            }
            proc ::buoy {name} {
                set address .Posable.Object.harbour_000.Buoy,_lateral.$name
                set ::at [tq posable get $address xyz]
                lassign [pixelOf main {*}$::at] px py
                set box [list [expr {$px - 10}] [expr {$py - 10}] [expr {$px + 10}] [expr {$py + 10}]]
                set ::steps [linsert $::steps 0 [list buoyPresses $name $px $py]]
                shownPixels main harbour_000 $box
            }
            proc ::buoyPresses {name px py} {
                set pressed 0
                set missed {}
                foreach p $::shown {
                    lassign $p x y
                    if {($x - $px) % 3 || ($y - $py) % 3} {
                        continue
                    }
                    incr pressed
                    set place [pressAt main $x $y]
                    if {[llength $place] != 3 || abs([lindex $place 2] - [lindex $::at 2]) >= 0.5} {
                        lappend missed [list $p $place]
                    }
                }
                verdict "$name: every pixel" [expr {[llength $::shown] >= 40 && $missed eq {}}] \
                    "[llength $missed] of $pressed missed ([llength $::shown] shown): $missed"
                event generate [w] <Motion> -x 3 -y 3
                next
            }
            set ::steps {overChart settle {buoy Red_Nun_2} {buoy Unnamed_buoy_1} {buoy Unnamed_buoy_2}
                {buoy Unnamed_buoy_3} report}
            e2eWhen {[llength [tq address list Posable.Object.harbour_000]] > 0} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 harbour.000] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[verdictsOf $result]
} -result {0 4 {}}


# A day's presses, shortened: 290 ruler presses (each a press and a
# release, which picks what lies there) on a grid of 1000 x 1000 nodes
# seen pitched, each post deleted again (posts left standing are more to
# draw, and GL keeps room for the most it drew). The program's resident
# memory, read with the picture settled after 20, 110 and 290 presses,
# levels off: the last 180 presses add less than 12 MB (what GL and the
# program build once is built by then, however busy the machine). Before,
# each press's pick kept the vertex buffers it had drawn the grid from:
# memory grew about 0.3 MB a press here, without end.
test e2e-presses-2.1 {presses leave nothing behind but their posts: memory levels off} -constraints {
    program display
} -setup {
    set dir [freshRun memory]
    set result [file join $dir result.txt]
    writeScene [file join $dir work] {}
    writeBigGrid [file join $dir work seabed.zelk] 1000
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pressUser] {
            catch {tqtime stop}
            tq widgets off
            proc ::resident {} {
                set in [open /proc/self/status]
                set status [read $in]
                close $in
                regexp {VmRSS:\s+(\d+)} $status -> kilobytes
                return [expr {$kilobytes / 1024.0}]
            }
            proc ::pitched {} {
                tq posable set Window.main xyzhpS 0 0 -400 0 60 3000
                next
            }
            # Presses over the middle of the window, a few pixels apart.
            proc ::presses {count} {
                set w [winfo width [w]]
                set h [winfo height [w]]
                set missed 0
                for {set i 0} {$i < $count} {incr i} {
                    set x [expr {$w / 2 - 60 + ($::pressed % 13) * 10}]
                    set y [expr {$h / 2 - 40 + ($::pressed % 9) * 10}]
                    incr ::pressed
                    set before [posts]
                    key main r $x $y
                    click main $x $y
                    set made [lmap post [posts] {expr {$post in $before ? [continue] : $post}}]
                    if {[llength $made] != 1} {
                        incr missed
                    } else {
                        deleteNewestPost
                    }
                    key main Escape $x $y
                    click main 3 3
                }
                lappend ::missed $missed
                next
            }
            proc ::measure {} {
                lappend ::memory [resident]
                next
            }
            proc ::memoryVerdict {} {
                lassign $::memory first middle last
                verdict "a post for each press" [expr {[tcl::mathop::+ {*}$::missed] == 0}] $::missed
                # Under the address sanitizer freed memory waits in its
                # quarantine: the reading is the sanitizer's, not held.
                set held [expr {![info exists ::env(TETHYRA_ADDRESS_SANITIZER)]}]
                verdict "memory levels off" [expr {$last - $middle < 12.0 || !$held}] \
                    [format "%.1f MB after 20 presses, %.1f MB after 110, %.1f MB after 290" \
                         $first $middle $last]
                next
            }
            set ::pressed 0
            set ::missed {}
            set ::memory {}
            set ::steps {pitched settle {presses 20} settle measure {presses 90} settle measure
                {presses 180} settle measure memoryVerdict report}
            e2eWhen {[llength [tq address list Posable.Object]] >= 1} next
        }]
} -body {
    lassign [runTethyra $dir -wait 400000 scene.tqx] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[verdictsOf $result]
} -result {0 2 {}}

file delete -force $base
cleanupTests
