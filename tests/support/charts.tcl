# Sourced by the end-to-end runs of scanned charts and flat screens over
# survey grids (after e2e.tcl): the files, a run that opens them and looks
# straight down, and what the main window shows.
#
# The chart is a red JPEG of 512 x 512 pixels of 40 m from (0, 20480) east
# and south (chart.jpg, chart.jgw); survey.zelk is a 10 km grid of depths
# of 20 m from (5120, 5120), written as data/demo/make_seabed.sh writes one
# (heights above a base, the base in LOCAL_ORIGIN). A run reads the
# picture relative to the chart as it is drawn: the box of what is not
# background, whatever the window's size (the side pane's fonts decide it).

# In the program: once the scene's objects are there, the view straight
# down on a point, and, once the picture has settled, the counts of red and
# of white pixels over the middle of the drawn chart (over the grid) and in
# a ring near its edges (over the chart alone), and whether the chart lies
# wholly in the window.
set chartLooks {
    # The box {left top right bottom} of what is drawn (not black): the
    # chart, with what lies over it.
    proc ::drawnBox {picture} {
        set top -1
        set bottom -1
        set left {}
        set right {}
        set y 0
        foreach row $picture {
            set lit [lsearch -all -not -exact $row #000000]
            if {[llength $lit]} {
                if {$top < 0} {
                    set top $y
                }
                set bottom $y
                set left [expr {$left eq {} ? [lindex $lit 0] : min($left, [lindex $lit 0])}]
                set right [expr {$right eq {} ? [lindex $lit end] : max($right, [lindex $lit end])}]
            }
            incr y
        }
        expr {$top < 0 ? {} : [list $left $top $right $bottom]}
    }
    # {all red white} counts over the middle of the drawn chart (within the
    # fractions middleX and middleY of its half sides), the same in the
    # ring from 0.62 to 0.9 of its half sides, whether it lies in the
    # window clear of its edges, and the mean {r g b} over the middle.
    proc ::looks {picture middleX middleY} {
        set middle {0 0 0}
        set ring {0 0 0}
        set sum {0 0 0}
        set box [drawnBox $picture]
        if {$box eq {}} {
            return [list $middle $ring 0 $sum]
        }
        lassign $box left top right bottom
        set cx [expr {($left + $right) / 2.0}]
        set cy [expr {($top + $bottom) / 2.0}]
        set hx [expr {max(1.0, ($right - $left) / 2.0)}]
        set hy [expr {max(1.0, ($bottom - $top) / 2.0)}]
        for {set y $top} {$y <= $bottom} {incr y} {
            set row [lindex $picture $y]
            set v [expr {abs($y - $cy) / $hy}]
            for {set x $left} {$x <= $right} {incr x} {
                set u [expr {abs($x - $cx) / $hx}]
                if {$u < $middleX && $v < $middleY} {
                    set region middle
                } elseif {max($u, $v) > 0.62 && max($u, $v) < 0.9} {
                    set region ring
                } else {
                    continue
                }
                scan [lindex $row $x] #%2x%2x%2x r g b
                if {$region eq "middle"} {
                    set sum [lmap total $sum c [list $r $g $b] {expr {$total + $c}}]
                }
                set kind [expr {$r >= 200 && $g < 60 && $b < 60 ? 1 :
                                $r >= 230 && $g >= 230 && $b >= 230 ? 2 : 0}]
                lset $region 0 [expr {[lindex [set $region] 0] + 1}]
                if {$kind} {
                    lset $region $kind [expr {[lindex [set $region] $kind] + 1}]
                }
            }
        }
        set rows [llength $picture]
        set cols [llength [lindex $picture 0]]
        set mean [lmap total $sum {expr {[lindex $middle 0] ? round(double($total) / [lindex $middle 0]) : 0}}]
        list $middle $ring [expr {$left > 2 && $top > 2 && $right < $cols - 3 && $bottom < $rows - 3}] $mean
    }
    set ::last {}
    proc ::steady {} {
        set previous $::last
        set ::last [mainPicture]
        expr {$::last eq $previous && [llength [lsearch -all -not -regexp $::last {^(#000000 ?)*$}]]}
    }
    # Straight down on (x, y), the 20480 m chart about 0.8 of the window's
    # height: at the scale 0.0000148 when the height gives the pixels'
    # size (a window wider than the screen's 4:3), more as it gets
    # narrower, from the window's real size.
    proc ::lookDown {x y middleX middleY} {
        tqtime stop
        tq widgets off
        set w [winfo width $::toglPath(main)]
        set h [winfo height $::toglPath(main)]
        set scale [expr {0.0000148 * max(1.0, 4.0 * $h / (3.0 * $w))}]
        tq posable set Window.main xyzhprs $x $y 0 0 90 0 $scale
        set ::last {}
        whenSeen {[steady]} [list ::finishLooking $middleX $middleY]
    }
    # A run that sets ::extraLook (a script) gets its answer after the looks.
    proc ::finishLooking {middleX middleY} {
        set answers [::looks $::last $middleX $middleY]
        if {[info exists ::extraLook]} {
            lappend answers [uplevel #0 $::extraLook]
        }
        finish $answers
    }
}

# The chart, its world file, the grid and the scenes, in the run's work
# folder.
proc chartFiles {work} {
    writeTiff [file join $work chart.tif] 512 512 {255 0 0}
    exec gdal_translate -q -of JPEG [file join $work chart.tif] [file join $work chart.jpg]
    file delete [file join $work chart.tif] [file join $work chart.jpg.aux.xml]
    # 40 m pixels from (0, 20480) east and south.
    writeFile [file join $work chart.jgw] "40\n0\n0\n-40\n0\n20480"
    # 100 x 100 cells of 100 m from (5120, 5120), each 80 above a base
    # of -100: 20 m deep.
    writeFile [file join $work survey.zelk] [string map {"LOCAL_ORIGIN 0 0 0" "LOCAL_ORIGIN 5120 5120 -100"} \
        [levelTileText 100 100 100 80]]
    writeFile [file join $work scene.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" label="red" imagefile="chart.jpg" worldfile="chart.jgw"/>
  <Object filename="survey.zelk"/>
</TQ>}
    writeFile [file join $work alone.tqx] {<?xml version="1.0"?>
<TQ>
  <Object type="Chart" label="red" imagefile="chart.jpg" worldfile="chart.jgw"/>
</TQ>}
}

# A run that opens what `open` says (a script run once the main window is
# mapped; empty when the command line named it), waits for that many
# objects and looks down on (x, y) (-look), reading the middle within the
# fractions -middle {x y} of the drawn chart's half sides; answers the
# run's status and the looks. With a console script given, the Colour
# Table Editor and the Colour Key are shown first (a window that draws
# leaves its GL context current: once theirs have settled, one of theirs
# is), and a second later the script is sent through the program's
# console as a user's client sends it (@WORK@ is the work folder).
# -files names a procedure that writes more files into the work folder;
# -ready an expression that must hold too before the look (moves ended).
proc chartRun {name args} {
    set options [dict create -open {} -console {} -look {10240 10240} -middle {0.15 0.15} \
                     -objects 1 -files {} -ready 1]
    while {[string match -* [lindex $args 0]]} {
        dict set options [lindex $args 0] [lindex $args 1]
        set args [lrange $args 2 end]
    }
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    chartFiles $work
    if {[dict get $options -files] ne {}} {
        [dict get $options -files] $work
    }
    set ready [file join $dir ready]
    set port [freePort]
    set definitions [join [list $::e2ePictureDefinition $::chartLooks "set ::ioPort $port"] \n]
    set open [dict get $options -open]
    set console [dict get $options -console]
    if {$console ne ""} {
        append open \n showClutEditor \n {wm geometry .cluted +850+0} \n showColorKey \n \
            {wm geometry .key +850+450} \n update \n "after 1000 {close \[open [list $ready] w\]}"
        after 500 [list sendWhenReady $ready $port [string map [list @WORK@ $work] $console]]
    }
    set look [list ::lookDown {*}[dict get $options -look] {*}[dict get $options -middle]]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $definitions \
        [string cat $open \n [list e2eWhen "\[llength \[tq address list Posable.Object\]\] >= [dict get $options -objects] && ([dict get $options -ready])" \
                                  [list after 1000 $look]]]]
    set answer [runAndRead $dir $result {*}$args]
    list [lindex $answer 0] [lrange $answer 1 end]
}

# Sends the script through the console once the file says the viewer is
# up; the reply goes to ::consoleReply.
proc sendWhenReady {ready port script} {
    if {![file exists $ready]} {
        after 200 [list sendWhenReady $ready $port $script]
        return
    }
    set chan [socket 127.0.0.1 $port]
    fconfigure $chan -blocking 0 -buffering none -translation lf
    readLines $chan 1
    puts -nonewline $chan "$script\n"
    set ::consoleReply [readLines $chan 2]
    close $chan
}

# Over the grid neither the chart's red nor white; around it red alone;
# the chart wholly in the window.
proc overGridAndChart {looks} {
    lassign $looks middle ring fits
    lassign $middle all red white
    lassign $ring ringAll ringRed ringWhite
    list [expr {$all > 100 && $red == 0 && $white == 0}] \
        [expr {$ringAll > 100 && $ringRed > 0.95 * $ringAll && $fits}]
}

# The chart's red over the middle and the ring: no grid shows through.
proc chartAllRed {looks} {
    lassign $looks middle ring fits
    lassign $middle all red
    lassign $ring ringAll ringRed
    expr {$all > 100 && $red > 0.95 * $all && $ringAll > 100 && $ringRed > 0.95 * $ringAll && $fits}
}
