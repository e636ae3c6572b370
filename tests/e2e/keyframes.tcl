# End-to-end runs of the real program with a path animator riding a data
# set's time column, as a scene file sets it up: the time bar's range is
# the time the animation covers, the column's first and last values each
# times time_scale plus time_offset, the earlier first, in double
# precision, for a point set and a line set alike.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder keyframes
source [file join [file dirname [info script]] ../support/display.tcl]

# Runs the program on a scene of the data set file given (its text), a
# boat and a path animator that rides the boat along the set's "time"
# column with that offset and scale. Answers the time bar's range (its
# start and end, read by moving the bar to either end, as its slider
# does) and, for a set that runs forward, where the boat stands (x) with
# the bar halfway: it leaves the first record (x 100), where the start of
# the bar puts it, when the half lies past that record's time.
proc rangeOf {name file text offset scale {halfway 0}} {
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    writeFile [file join $dir work $file] $text
    writeFile [file join $dir work ride.tqx] "<?xml version=\"1.0\"?>
<TQ>
<Object filename=\"$file\" label=\"track\"/>
<Object type=\"Text\" label=\"boat\">B</Object>
<Animator type=\"PathAnimator\" label=\"rider\" target=\".Posable.Object.boat\" operand=\"track\" effect=\"xyz\"
    spline=\"false\" time_name=\"time\" time_offset=\"$offset\" time_scale=\"$scale\"/>
</TQ>
"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "set ::halfway $halfway" {
        tqtime stop
        tq loadobject ride.tqx
        # The animator's first step has told the set the time base and
        # moved the boat onto the track.
        e2eWhen {[tq posable get .Posable.Object.boat x] != 0} {
            tqtime timescale 1
            set ::end [tqtime get]
            tqtime timescale 0
            set ::start [tqtime get]
            if {!$::halfway} {
                finish [list $::start $::end]
                return
            }
            e2eWhen {[tq posable get .Posable.Object.boat x] == 100} {
                tqtime timescale 0.5
                e2eWhen {[tq posable get .Posable.Object.boat x] != 100} {
                    finish [list $::start $::end [format %.0f [tq posable get .Posable.Object.boat x]]]
                }
            }
        }
    }]
    runAndRead $dir $result
}

# Three records along x at 100, 200 and 300.
proc pointSet {times} {
    set text "BEGIN DATA_POINTS 1.0\nN_RECORDS 3\nXYZ\nDATA COLUMN 4 \"time\"\nLOCAL_ORIGIN 0 0 0\n"
    foreach x {100 200 300} time $times {
        append text "$x 0 0 $time\n"
    }
    return $text
}
proc lineSet {times} {
    set text "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nXYZ\nDATA COLUMN 4 \"time\"\nLOCAL_ORIGIN 0 0 0\nNEW 3\n"
    foreach x {100 200 300} time $times {
        append text "$x 0 0 $time\n"
    }
    return $text
}

test e2e-keyframes-1.1 {a point set's time column in days or minutes spans the bar from its first to its last value scaled} -constraints {
    program display
} -body {
    # 15 to 17 June 2024 in days since 1970, and in minutes after an
    # offset of 15 June 2024 00:00 from 10 to 70.
    list [rangeOf days track.gdp [pointSet {19889 19890 19891}] 0 86400 1] \
        [rangeOf minutes track.gdp [pointSet {10 40 70}] 1718409600 60 1]
} -result {{0 1718409600.000000 1718582400.000000 200} {0 1718410200.000000 1718413800.000000 200}}

test e2e-keyframes-1.2 {a line set's time column in seconds since 1970, and one that runs backwards under its scale, span the bar exactly} -constraints {
    program display
} -body {
    # Seconds since 1970 a float holds only to 128 s; a column that runs
    # from 30 down to 10, twice as long after an offset of 1000.
    list [rangeOf seconds track.gdl [lineSet {1718409600.25 1718409610.5 1718409620.75}] 0 1] \
        [rangeOf backwards track.gdl [lineSet {30 20 10}] 1000 2]
} -result {{0 1718409600.250000 1718409620.750000} {0 1020.000000 1060.000000}}

file delete -force $base
cleanupTests
