# End-to-end run of the real program on the demo seabed (data/demo) with
# the navigation GUI (-nav), as a user points at it in the main window:
# from above at 1:3,000,000 and at 1:30,000, in the perspective (key p)
# and the orthographic (key o) projection, every tool that turns a pixel
# into a place of the scene is worked with the window's keys and presses
# at a pixel of the sea floor, and the place it finds must lie on the
# grid's height there: the depth read-out under the pointer, the 3-D
# window's plotPoint, the ruler's post (key r, a press), the zoom window's
# centre (key z, a click), its anchor dragged over the window (a press,
# a motion, a release), the target a held button 2 glides to, key m's
# pixel size, and a plain click, which picks the tile (the information
# panel shows it). The ruler, the zoom window and button 2 are worked on a
# frame just drawn and not yet refined, as after the view moves, and find
# the refined surface all the same. Then, with the screen widgets shown, the same tools at a
# pixel of the steering handle and of a scale bar find no place of the
# scene: the read-out stays empty, no post and no zoom window are made,
# button 2 does not carry the view into the sky, key m prints nothing.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder pointer

source [file join [file dirname [info script]] ../support/display.tcl]

# The pixel sizes key m printed after each marker the run wrote.
proc printedAfterMarkers {output} {
    set found {}
    set marker {}
    foreach line [split $output \n] {
        if {[regexp {^marker (\S+)$} $line -> name]} {
            set marker $name
            dict set found $marker {}
        } elseif {$marker ne "" && [string is double -strict [string trim $line]]} {
            dict lappend found $marker [string trim $line]
        }
    }
    return $found
}

set pointerRun {
    # The nav GUI names no folder for the GUI script: the program's own.
    set appdir [file normalize [file join [file dirname [info nameofexecutable]] ../lib/Tethyra]]
    # Each check: its name, whether it holds, what was found.
    set ::verdicts {}
    # A place found by a tool lies on the sea floor drawn there when it is
    # within this of the grid's height (the error was 28 m and more at
    # 1:30,000 in the orthographic projection, kilometres at 1:3,000,000).
    set ::tolerance 5.0
    proc ::w {} {
        return $::toglPath(main)
    }
    proc ::verdict {name ok detail} {
        lappend ::verdicts [list $name [expr {$ok ? 1 : 0}] $detail]
    }
    proc ::ground {x y} {
        tq tellObject seabed getat $x $y
    }
    # The place a tool found, against the grid's height under it.
    proc ::onGround {name place} {
        if {[llength $place] != 3} {
            verdict $name 0 "no place: $place"
            return
        }
        lassign $place x y z
        set g [ground $x $y]
        verdict $name [expr {$g > -1.0e6 && abs($z - $g) < $::tolerance}] \
            [format "%.1f %.1f %.2f over the grid's %.2f" $x $y $z $g]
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
    }
    proc ::posts {} {
        lsearch -all -inline -glob [tq address list Posable.Object] *ruler*
    }
    proc ::subwindows {} {
        lsearch -all -inline -not -exact [array names ::toglPath] main
    }
    proc ::viewAt {} {
        tq posable get Window.main xyz
    }
    # The steps run one after another, each once the one before called
    # next.
    proc ::next {} {
        set step [lindex $::steps 0]
        set ::steps [lrange $::steps 1 end]
        after idle $step
    }
    # Once the refining pass has finished.
    proc ::settle {} {
        settleThen next
    }
    # Seen from above, north up, at the scale, in the projection (its key).
    proc ::frameView {name projection scale} {
        set ::case $name
        tq posable set Window.main xyzhpS 540000 6740000 -2288 0 90 $scale
        tq posable set Window.main HxyzhpS 540000 6740000 -2288 0 90 $scale
        key $projection 10 10
        set wanted [expr {$projection eq "p" ? 1 : 0}]
        e2eWhen "\[[list [w]] perspective\] == $wanted" next
    }
    # The pixel a tool is worked at: south-east of the middle, a few pixels
    # apart for each tool, so that two clicks are never a double click.
    proc ::pixel {k} {
        list [expr {[winfo width [w]] / 2 + 150 + 4 * $k}] [expr {[winfo height [w]] / 2 + 110}]
    }
    # The depth read-out of a pointer moved over the picture just drawn,
    # and plotPoint at the same pixel.
    proc ::readout {} {
        lassign [pixel 0] x y
        event generate [w] <Motion> -x $x -y $y
        set place [[w] plotPoint screen $x $y -1]
        set text $::readout(depth)
        onGround "$::case plotPoint" $place
        if {[scan $text %fm depth] == 1 && [llength $place] == 3} {
            onGround "$::case depth read-out" [list {*}[lrange $place 0 1] $depth]
        } else {
            verdict "$::case depth read-out" 0 "reads '$text'"
        }
        next
    }
    proc ::ruler {} {
        lassign [pixel 1] x y
        set before [posts]
        key r $x $y
        click $x $y
        set made [lmap post [posts] {expr {$post in $before ? [continue] : $post}}]
        if {[llength $made] == 1} {
            onGround "$::case ruler post" [tq posable get [lindex $made 0] xyz]
            tq deleteobject [idOfPost [lindex $made 0]]
        } else {
            verdict "$::case ruler post" 0 "posts made: $made"
        }
        next
    }
    proc ::idOfPost {address} {
        set name [lindex [split $address .] end]
        lindex [regexp -inline "/object/(\\d+)\">\\d+: ruler" [tq htmlInfo object 0]] 1
    }
    # The zoom window's centre; its anchor then dragged across the main
    # window puts it where the pointer leaves it.
    proc ::zoomWindow {} {
        set ::zoomed {}
        lassign [pixel 2] x y
        set ::before [subwindows]
        key z $x $y
        click $x $y
        set made [lmap name [subwindows] {expr {$name in $::before ? [continue] : $name}}]
        if {[llength $made] != 1} {
            verdict "$::case zoom window" 0 "windows made: $made"
            verdict "$::case zoom window's anchor" 0 "no zoom window"
            next
            return
        }
        set ::zoomed [lindex $made 0]
        onGround "$::case zoom window" [tq posable get Window.$::zoomed xyz]
        next
    }
    proc ::dragAnchor {} {
        if {$::zoomed eq ""} {
            next
            return
        }
        lassign [[w] plotPoint world {*}[tq posable get Window.$::zoomed xyz]] ax ay
        lassign [pixel 3] x y
        set x [expr {$x - 60}]
        set y [expr {$y - 50}]
        set ax [expr {round($ax)}]
        set ay [expr {round($ay)}]
        event generate [w] <Motion> -x $ax -y $ay
        event generate [w] <ButtonPress-1> -x $ax -y $ay
        event generate [w] <Motion> -x [expr {($ax + $x) / 2}] -y [expr {($ay + $y) / 2}] -state 256
        event generate [w] <Motion> -x $x -y $y -state 256
        event generate [w] <ButtonRelease-1> -x $x -y $y -state 256
        set place [tq posable get Window.$::zoomed xyz]
        # It stands on the point the window reads under the pointer: while
        # it is dragged the window may draw the sea floor coarsely (the
        # tools above check that point against the grid).
        set under [[w] plotPoint screen $x $y -1]
        verdict "$::case zoom window's anchor" [expr {[llength $under] == 3 && [llength $place] == 3 &&
            abs([lindex $place 2] - [lindex $under 2]) < 1.0}] "at $place, under the pointer $under"
        # Left where the pointer let go, a few pixels at most.
        lassign [[w] plotPoint world {*}$place] px py
        verdict "$::case zoom window's anchor under the pointer" \
            [expr {abs($px - $x) < 4 && abs($py - $y) < 4}] "at $px $py, let go at $x $y"
        destroy $::toglPath($::zoomed)
        e2eWhen "!\[info exists ::toglPath($::zoomed)\]" next
    }
    # Button 2 held at a pixel glides the view onto the place under it.
    proc ::button2 {} {
        lassign [pixel 4] x y
        event generate [w] <Motion> -x $x -y $y
        event generate [w] <ButtonPress-2> -x $x -y $y
        holding on
        set ::glide [list [viewAt] 0]
        after 300 [list glided $x $y [expr {[clock milliseconds] + 60000}]]
    }
    # Once the view has stood still for a few looks (or after a minute):
    # the button goes up and the view stands on the target.
    proc ::glided {x y until} {
        lassign $::glide last still
        set now [viewAt]
        set moved [expr {sqrt(([lindex $now 0] - [lindex $last 0]) ** 2 +
                              ([lindex $now 1] - [lindex $last 1]) ** 2 +
                              ([lindex $now 2] - [lindex $last 2]) ** 2)}]
        set still [expr {$moved < 0.01 ? $still + 1 : 0}]
        set ::glide [list $now $still]
        if {$still < 4 && [clock milliseconds] < $until} {
            after 300 [list glided $x $y $until]
            return
        }
        event generate [w] <ButtonRelease-2> -x $x -y $y
        holding off
        {*}$::afterGlide $now
        next
    }
    set ::afterGlide {onGround "button 2's target"}
    # A plain click (no tool) on the sea floor picks the tile drawn there:
    # the information panel shows it.
    proc ::shownInfo {} {
        $::infoText get 1.0 end
    }
    proc ::pick {} {
        lassign [pixel 6] x y
        key Escape $x $y
        clearObjectInfo
        click $x $y
        e2eWhen {[string match "*Name:\tseabed*" [shownInfo]]} picked [expr {[clock milliseconds] + 10000}]
    }
    proc ::picked {} {
        set shown [shownInfo]
        verdict "$::case pick" [string match "*Name:\tseabed*" $shown] "the panel shows '[string trim $shown]'"
        next
    }
    # A frame drawn anew and not yet refined, as the window shows just
    # after the view has moved: a tool used then reads the refined picture,
    # not the coarse frame's depth (40 to 100 m off at 1:3,000,000).
    proc ::coarse {} {
        [w] render
        next
    }
    proc ::pixelSize {} {
        lassign [pixel 5] x y
        puts "marker [string map {" " _} $::case]"
        flush stdout
        event generate [w] <Motion> -x $x -y $y
        key m $x $y
        next
    }

    # The widgets' part: the middle of the window is the steering handle,
    # and a grey pixel on the horizontal scale bar right of it is the
    # bar's.
    proc ::widgets {} {
        tq widgets on
        e2eWhen {[string trim [tq widgets]]} next
    }
    proc ::widgetPixels {} {
        set w [w]
        set cx [expr {[winfo width $w] / 2}]
        set cy [expr {[winfo height $w] / 2}]
        set shot [renderedShot]
        set bar {}
        for {set y [expr {$cy - 2}]} {$y <= $cy + 2 && $bar eq {}} {incr y} {
            for {set x [expr {$cx + 40}]} {$x < $cx + 160} {incr x} {
                lassign [$shot get $x $y] r g b
                if {$r > 150 && abs($r - $g) < 12 && abs($g - $b) < 12} {
                    set bar [list $x $y]
                    break
                }
            }
        }
        set ::onWidgets [list handle [list $cx $cy] {scale bar} $bar]
        verdict "$::case a scale bar's pixel" [expr {[llength $bar] == 2}] $bar
        next
    }
    # At each widget pixel: the read-out, plotPoint, the ruler, the zoom
    # window, key m and button 2 find nothing of the scene.
    proc ::overWidgets {} {
        foreach {part at} $::onWidgets {
            if {[llength $at] != 2} {
                continue
            }
            lassign $at x y
            set name "$::case over the $part"
            event generate [w] <Motion> -x $x -y $y
            verdict "$name: read-out" [expr {$::readout(depth) eq " " && $::readout(distance) eq "---.-m"}] \
                "reads '$::readout(depth)' at '$::readout(distance)'"
            set place [[w] plotPoint screen $x $y -1]
            verdict "$name: plotPoint" [expr {$place eq {}}] $place
            set before [posts]
            key r $x $y
            click $x $y
            verdict "$name: ruler" [expr {[posts] eq $before}] [posts]
            key Escape $x $y
            set before [subwindows]
            # Away first: a click where the last was is a double click.
            click 5 5
            key z $x $y
            click $x $y
            set made [lmap window [subwindows] {expr {$window in $before ? [continue] : $window}}]
            verdict "$name: zoom window" [expr {$made eq {}}] $made
            foreach window $made {
                destroy $::toglPath($window)
            }
            key Escape $x $y
            puts "marker [string map {" " _} $name]"
            flush stdout
            event generate [w] <Motion> -x $x -y $y
            key m $x $y
        }
        next
    }
    proc ::button2OverWidgets {} {
        set ::overWidgetsLeft $::onWidgets
        next
    }
    # Button 2 at a widget pixel: the view glides at its own height, never
    # up into the sky.
    proc ::button2OverWidget {} {
        set ::overWidgetsLeft [lassign $::overWidgetsLeft part at]
        if {[llength $at] != 2} {
            next
            return
        }
        lassign $at x y
        set ::startZ [lindex [viewAt] 2]
        set ::afterGlide [list apply {{part place} {
            verdict "$::case over the $part: button 2" [expr {abs([lindex $place 2] - $::startZ) < 1.0}] \
                "the view from [format %.1f $::startZ] to [format %.1f [lindex $place 2]]"
        }} $part]
        event generate [w] <Motion> -x $x -y $y
        event generate [w] <ButtonPress-2> -x $x -y $y
        holding on
        set ::glide [list [viewAt] 0]
        after 300 [list glided $x $y [expr {[clock milliseconds] + 60000}]]
    }
    proc ::report {} {
        finish [list $::verdicts]
    }

    set ::steps {}
    foreach {name projection scale} {
        {perspective 1:3,000,000} p 3000000
        {orthographic 1:3,000,000} o 3000000
        {perspective 1:30,000} p 30000
        {orthographic 1:30,000} o 30000
    } {
        lappend ::steps [list frameView $name $projection $scale] settle readout pixelSize coarse ruler \
            settle coarse zoomWindow settle dragAnchor [list frameView $name $projection $scale] settle \
            coarse button2 settle pick
    }
    lappend ::steps widgets
    foreach {name projection} {perspective p orthographic o} {
        lappend ::steps [list frameView $name $projection 3000000] settle widgetPixels overWidgets \
            button2OverWidgets [list frameView $name $projection 3000000] settle button2OverWidget \
            [list frameView $name $projection 3000000] settle button2OverWidget
    }
    lappend ::steps report
}

test e2e-pointer-1.1 {every pixel-to-world tool finds the sea floor drawn under the pointer in both projections, and no place over a screen widget} -constraints {
    program display
} -setup {
    set dir [freshRun pointer]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pointerRun] {
            catch {tqtime stop}
            tq widgets off
            e2eWhen {[llength [tq address list Posable.Object]] > 0 && ![string trim [tq widgets]]} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 -output output -nav [file join $env(TETHYRA_SOURCE) data demo demo.tqx]] \
        status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    set verdicts [lindex [readFile $result] 0]
    set failed [lmap v $verdicts {expr {[lindex $v 1] ? [continue] : $v}}]
    # Key m printed one pixel size at the sea floor, none over a widget.
    set printed [printedAfterMarkers $output]
    set sizes [dict map {marker values} $printed {llength $values}]
    list $status [llength $verdicts] $failed $sizes
} -result [list 0 54 {} [dict create perspective_1:3,000,000 1 orthographic_1:3,000,000 1 \
    perspective_1:30,000 1 orthographic_1:30,000 1 \
    perspective_over_the_handle 0 perspective_over_the_scale_bar 0 \
    orthographic_over_the_handle 0 orthographic_over_the_scale_bar 0]]

# A ruler post made in a sub-window asks every window to refine again, and
# the sub-window may hold the refinement (one window refines at a time)
# when the main window's view has moved and a post is made there: the main
# window's posts stand on the sea floor all the same (they stood 19 to
# 104 m off it, read from the coarse frame). Twenty transparency passes
# make each refinement long enough to be caught under way.
set subwindowRun {
    proc ::subPosts {} {
        lsearch -all -inline -glob [tq address list Posable.Object] *ruler*
    }
    # The window refining now (0: none), as the scene shows it.
    proc ::refining {} {
        return $::highResMutexHolder
    }
    # The main window's mark, while it refines alone.
    proc ::mainRefines {} {
        [w] render
        e2eWhen {[refining] != 0} {
            set ::mainMark [refining]
            next
        }
    }
    proc ::openSubwindow {} {
        set ::sub [[w] createSubwindow]
        place $::toglPath($::sub) -in [w] -x 0 -y 0 -width 300 -height 240
        update
        e2eWhen {[winfo ismapped $::toglPath($::sub)]} next
    }
    # A post through the sub-window's own keys and press.
    proc ::subRuler {} {
        set sw $::toglPath($::sub)
        set x 170
        set y 135
        set before [subPosts]
        focusOn $sw
        event generate $sw <KeyPress> -keysym r -x $x -y $y
        event generate $sw <KeyRelease> -keysym r -x $x -y $y
        event generate $sw <Motion> -x $x -y $y
        event generate $sw <ButtonPress-1> -x $x -y $y
        event generate $sw <ButtonRelease-1> -x $x -y $y
        set made [lmap post [subPosts] {expr {$post in $before ? [continue] : $post}}]
        if {[llength $made] == 1} {
            onGround "sub-window's ruler post" [tq posable get [lindex $made 0] xyz]
        } else {
            verdict "sub-window's ruler post" 0 "posts made: $made"
        }
        next
    }
    # Once the sub-window refines (or after the wait), the main view moved
    # by (dx, dy) km, a frame drawn as the move draws it, and a post made
    # at once in the main window.
    proc ::movedRuler {dx dy} {
        e2eWhen {[refining] ni [list 0 $::mainMark]} [list apply {{dx dy} {
            lappend ::subRefined [expr {[refining] ni [list 0 $::mainMark]}]
            tq posable set Window.main xyzhpS [expr {540000 + 1000 * $dx}] [expr {6740000 + 1000 * $dy}] \
                -2288 0 90 3000000
            [w] render
            set ::case "moved $dx $dy km:"
            ruler
        }} $dx $dy]
    }
}

test e2e-pointer-1.2 {the main window's posts stand on the sea floor while a sub-window refines} -constraints {
    program display
} -setup {
    set dir [freshRun subwindow]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $e2ePictureDefinition \n $pointerRun \n $subwindowRun] {
            catch {tqtime stop}
            tq widgets off
            tq maxTransparencyLevel 20
            set ::subRefined {}
            set ::steps [list [list frameView perspective p 3000000] mainRefines settle openSubwindow \
                             settle subRuler]
            foreach {dx dy} {40 0 -30 25 15 -35 -45 -10 20 30} {
                lappend ::steps [list movedRuler $dx $dy]
            }
            lappend ::steps {verdict "the sub-window refined at a press" [expr {1 in $::subRefined}] \
                                 $::subRefined; next} report
            e2eWhen {[llength [tq address list Posable.Object]] > 0 && ![string trim [tq widgets]]} next
        }]
} -body {
    lassign [runTethyra $dir -wait 240000 -nav [file join $env(TETHYRA_SOURCE) data demo demo.tqx]] \
        status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    set verdicts [lindex [readFile $result] 0]
    list $status [llength $verdicts] [lmap v $verdicts {expr {[lindex $v 1] ? [continue] : $v}}]
} -result {0 7 {}}

file delete -force $base
cleanupTests
