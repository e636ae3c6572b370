# Sourced by end-to-end scripts that run the real program. It sets ::bin
# (the program, from TETHYRA_BIN) with the constraint "program",
# ::deadline (milliseconds by which every run must have ended: within the
# test's ctest TIMEOUT, generous for a loaded machine) and ::base
# (the folder the script's runs live under, named by e2eRunFolder).

package require tcltest
set bin [expr {[info exists env(TETHYRA_BIN)] ? $env(TETHYRA_BIN) : ""}]
::tcltest::testConstraint program [expr {$bin ne "" && [file executable $bin]}]
set deadline [expr {[clock milliseconds] + 540000}]

# The folder the script's runs live under: one per script and process.
proc e2eRunFolder {name} {
    global env base
    set base [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] \
                  tethyra-e2e-$name-[pid]-[clock clicks]]
}

# Configuration-file text that defines e2eWhen in the program: it runs a
# script once a condition (an expression, at global level) holds, polling
# every 100 ms, or after 90 s so that the test reports what it found. Files
# named on the command line load at the first idle pass, which a loaded
# machine can delay by tens of seconds. With it, e2eUntil: the clock
# reading (milliseconds) by which a wait of the script's own, polling for
# what it looks for, gives up, as generous as e2eWhen's.
set e2eWhenDefinition {
    proc ::e2eUntil {} {
        expr {[clock milliseconds] + 90000}
    }
    proc ::e2eWhen {condition script {deadline {}}} {
        if {$deadline eq {}} {
            set deadline [::e2eUntil]
        }
        if {[catch {uplevel #0 [list expr $condition]} holds]} {
            set holds 0
        }
        if {!$holds && [clock milliseconds] < $deadline} {
            after 100 [list ::e2eWhen $condition $script $deadline]
            return
        }
        uplevel #0 $script
    }
}

# Configuration-file text that defines, in the program:
# - renderedShot: draws the main window and reads its picture into the
#   photo image ::shot (Togl's takephoto, from GL's front buffer); answers
#   the image.
# - pixelsOf: every pixel of that picture whose #rrggbb matches a pattern,
#   as {x y}, row by row; spotsOf: the middles {x y} of the groups of such
#   pixels, west to east (pixels more than 10 columns apart belong to
#   different groups).
# - settled: whether a look (a list whose first element is what was found,
#   empty when nothing was) is the one the last four looks found: the
#   window is laid out (the GUI lays it out again after the widgets go and
#   as the time's text changes) and what a press must land on stays put.
#   The caller sets ::lastLook and ::sameLooks to {} and 0 first.
# - pointer: the user's hand on the main window, as the events its own
#   bindings take: "move", "press" or "release" (button 1) at x y. What
#   the X server sends meanwhile is taken after a move or a release, never
#   between a press and what follows it.
# - holding: "on" while a run's button is held on the main window, "off"
#   once it is let go: meanwhile the window takes no crossing from the X
#   server, whose pointer is not the run's hand (a user's held button grabs
#   the pointer; a crossing as another run's window came or went over the
#   display's pointer carried that pointer's place into the drag).
# - focusOn: gives a widget the keyboard focus and waits (30 s at most)
#   until Tk has it there: a busy X server tells Tk of a new focus late,
#   and Tk gives a key to the widget it believes has the focus. It asks
#   again while the focus is elsewhere: a focus lost to another client of
#   the X server may be reported after the first ask, and then nobody
#   would ask for it back.
set e2eWindowDefinition {
    proc ::renderedShot {} {
        global toglPath
        $toglPath(main) render
        catch {image delete ::shot}
        image create photo ::shot
        $toglPath(main) takephoto ::shot
        return ::shot
    }
    proc ::pixelsOf {pattern} {
        set found {}
        set y 0
        foreach row [[renderedShot] data] {
            foreach x [lsearch -all -regexp $row $pattern] {
                lappend found [list $x $y]
            }
            incr y
        }
        return $found
    }
    proc ::settled {look} {
        if {[llength [lindex $look 0]] && $look eq $::lastLook} {
            incr ::sameLooks
        } else {
            set ::sameLooks 0
        }
        set ::lastLook $look
        expr {$::sameLooks >= 4}
    }
    proc ::spotsOf {pattern} {
        set groups {}
        foreach p [lsort -integer -index 0 [pixelsOf $pattern]] {
            if {[llength $groups] && [lindex $p 0] - [lindex $groups end end 0] <= 10} {
                lset groups end end+1 $p
            } else {
                lappend groups [list $p]
            }
        }
        lmap group $groups {
            set n [llength $group]
            list [expr {[tcl::mathop::+ {*}[lmap p $group {lindex $p 0}]] / double($n)}] \
                [expr {[tcl::mathop::+ {*}[lmap p $group {lindex $p 1}]] / double($n)}]
        }
    }
    proc ::pointer {kind x y} {
        global toglPath
        set w $toglPath(main)
        switch $kind {
            move {event generate $w <Motion> -x $x -y $y}
            press {
                # Nothing is taken from the X server until the release
                # (or a move) that follows, as nothing comes between a
                # user's press and release but the user's own hand: the
                # display's own pointer lies elsewhere, and a crossing
                # there, as another client's window comes or goes under
                # it, would tell of the pointer leaving the press.
                event generate $w <ButtonPress-1> -x $x -y $y
                holding on
                return
            }
            release {
                event generate $w <ButtonRelease-1> -x $x -y $y
                holding off
            }
        }
        update
    }
    proc ::holding {state} {
        global toglPath
        set w $toglPath(main)
        bind e2eHeld <Enter> break
        bind e2eHeld <Leave> break
        set tags [lsearch -all -inline -not -exact [bindtags $w] e2eHeld]
        bindtags $w [expr {$state eq "on" ? [linsert $tags 0 e2eHeld] : $tags}]
    }
    proc ::focusOn {widget} {
        set until [expr {[clock milliseconds] + 30000}]
        focus -force $widget
        update
        while {[focus] ne $widget && [clock milliseconds] < $until} {
            after 50
            focus -force $widget
            update
        }
    }
}

# Configuration-file text that defines, in the program:
# - finish: writes the answers to the result file and ends the program;
# - idOf: the id of the scene object of that label, from the scene's list.
proc e2eReportDefinition {result} {
    string map [list @RESULT@ [list $result]] {
        proc ::finish {answers} {
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        proc ::idOf {name} {
            lindex [regexp -inline "/object/(\\d+)\">\\d+: $name<" [tq htmlInfo object 0]] 1
        }
    }
}

# Configuration-file text of a run that, once the main window is mapped,
# runs the script `stage` at global level (as the procedure ::stage); with
# e2eWhen, finish and idOf (e2eReportDefinition, writing to the result
# file), the console off unless the definitions given, which come next,
# set ioPort.
proc e2eStagedRun {result definitions stage} {
    global e2eWhenDefinition
    string cat $e2eWhenDefinition \n [e2eReportDefinition $result] \n "set ::ioPort 0\n" \
        $definitions \n [list proc ::stage {} $stage] \n \
        {after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} ::stage}}
}

# The words to put before the program (runTethyra's -under) so that it
# runs as an ordinary user does as to file permissions: for root, without
# the power to write what the permissions refuse, to act as the owner of
# another's file (a sticky folder's rule) or to give files away; nothing
# for other users.
proc e2eAsAUser {} {
    if {[exec id -u] ne "0"} {
        return {}
    }
    set dropped -dac_override,-dac_read_search,-fowner,-chown
    list setpriv --inh-caps=$dropped --bounding-set=$dropped --
}

proc writeFile {path text} {
    file mkdir [file dirname $path]
    set out [open $path w]
    puts $out $text
    close $out
}

# The text of a level ZELK tile: cols x rows cells of the size given, every
# one at the height given, its origin at 0 0 0.
proc levelTileText {cols rows cellSize height} {
    set text "BEGIN ZELK 1.1\nCOLS_ROWS $cols $rows\nCELLSIZE $cellSize\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n"
    append text [string repeat "$height\n" [expr {$cols * $rows}]]
}

# Writes an uncompressed RGB TIFF of width x height pixels, every one of
# the colour {r g b} (0 to 255 each).
proc writeTiff {path width height colour} {
    set pixels [expr {$width * $height}]
    set entries [list [list 256 3 1 $width] [list 257 3 1 $height] {258 3 3 122} {259 3 1 1} \
        {262 3 1 2} {273 4 1 128} {277 3 1 3} [list 278 3 1 $height] [list 279 4 1 [expr {3 * $pixels}]]]
    set tiff [binary format a2si II 42 8][binary format s [llength $entries]]
    foreach entry $entries {
        append tiff [binary format ssii {*}$entry]
    }
    append tiff [binary format is3 0 {8 8 8}] [string repeat [binary format c3 $colour] $pixels]
    file mkdir [file dirname $path]
    set out [open $path wb]
    puts -nonewline $out $tiff
    close $out
}

proc readFile {path} {
    if {![file exists $path]} {
        return {}
    }
    set in [open $path]
    set text [read $in]
    close $in
    return $text
}

# Makes fresh HOME, TETHYRA and working directories for one run.
proc freshRun {name} {
    global base
    set dir [file join $base $name]
    file delete -force $dir
    foreach sub {home tethyra work} {
        file mkdir [file join $dir $sub]
    }
    return $dir
}

# Reads the pipeline on chan until it ends or wait milliseconds pass, when
# its processes are killed; answers its exit status, or "killed". What the
# pipeline wrote goes into the caller's variable named by outputVar, when
# one is named. ::lastRunEnd then says how it ended: "exit" and the
# status, "signal" and the signal's name, or "timeout".
proc awaitRun {chan wait {outputVar {}}} {
    if {$outputVar ne ""} {
        upvar 1 $outputVar output
    }
    set output {}
    set pids [pid $chan]
    fconfigure $chan -blocking 0
    set ::runState($chan) running
    set ::runOutput($chan) {}
    fileevent $chan readable [list apply {{chan} {
        append ::runOutput($chan) [read $chan]
        if {[eof $chan]} {
            set ::runState($chan) ended
        }
    }} $chan]
    set timer [after $wait [list set ::runState($chan) timeout]]
    vwait ::runState($chan)
    after cancel $timer
    set status 0
    set ::lastRunEnd {exit 0}
    if {$::runState($chan) eq "timeout"} {
        catch {exec kill -9 {*}$pids}
        set status killed
        set ::lastRunEnd timeout
    }
    fconfigure $chan -blocking 1
    if {[catch {close $chan} message options]} {
        set code [dict get $options -errorcode]
        switch -- [lindex $code 0] {
            CHILDSTATUS {
                set status [lindex $code 2]
                set ::lastRunEnd [list exit $status]
            }
            CHILDKILLED {
                set status killed
                if {$::lastRunEnd ne "timeout"} {
                    set ::lastRunEnd [list signal [lindex $code 2]]
                }
            }
        }
    }
    set output $::runOutput($chan)
    unset ::runState($chan) ::runOutput($chan)
    return $status
}

# Runs the program in dir/work with HOME=dir/home and TETHYRA=dir/tethyra
# (or the folder that leading words "-tethyra folder" name); answers
# {status pid stderr}. A run that outlives its time (180 s: a loaded
# machine slows a run many times over; or the milliseconds that leading
# words "-wait ms" name, when more) is killed (status "killed"). Leading
# words "-under {command words}" run the program under that command (such
# as prlimit with a limit); "-output name" puts what it wrote on its
# standard output in the caller's variable of that name.
proc runTethyra {dir args} {
    global bin
    set tethyra [file join $dir tethyra]
    set longest 180000
    set under {}
    set outputVar {}
    while {[lindex $args 0] in {-tethyra -wait -under -output}} {
        switch -- [lindex $args 0] {
            -tethyra {set tethyra [lindex $args 1]}
            -under {set under [lindex $args 1]}
            -output {set outputVar [lindex $args 1]}
            default {set longest [expr {max($longest, [lindex $args 1])}]}
        }
        set args [lrange $args 2 end]
    }
    if {$outputVar ne ""} {
        upvar 1 $outputVar output
    }
    set errFile [file join $dir stderr.txt]
    set command [list env HOME=[file join $dir home] TETHYRA=$tethyra \
                     {*}$under $bin {*}$args 2> $errFile < /dev/null]
    set here [pwd]
    cd [file join $dir work]
    set chan [open |$command r]
    cd $here
    set pid [lindex [pid $chan] 0]
    # Each run gets its time, and all runs together stay within the test's
    # budget, so that a hanging program is killed before ctest gives up.
    set wait [expr {min($longest, $::deadline - [clock milliseconds])}]
    set status [awaitRun $chan [expr {max($wait, 1000)}] output]
    return [list $status $pid [readFile $errFile]]
}

# runTethyra (the same words after dir) for a run that writes its answers
# to the result file: answers its status and those answers. A run that did
# not finish shows what it reported.
proc runAndRead {dir result args} {
    lassign [runTethyra $dir {*}$args] status pid errors
    if {$status ne "0"} {
        puts stderr $errors
    }
    list $status {*}[readFile $result]
}

# Serves the event loop for ms milliseconds.
proc pause {ms} {
    after $ms {set ::paused 1}
    vwait ::paused
}

# The next count lines from a client of the program's console (a
# non-blocking socket), or those that came within the seconds given.
proc readLines {chan count {seconds 60}} {
    set until [expr {[clock milliseconds] + 1000 * $seconds}]
    set lines {}
    while {[llength $lines] < $count && [clock milliseconds] < $until} {
        if {[gets $chan line] >= 0} {
            lappend lines $line
        } elseif {[eof $chan]} {
            break
        } else {
            pause 20
        }
    }
    return $lines
}

# A TCP port no one listens on now.
proc freePort {} {
    set server [socket -server {apply {{args} {}}} -myaddr 127.0.0.1 0]
    set port [lindex [fconfigure $server -sockname] 2]
    close $server
    return $port
}

# A UDP port no one holds now.
proc freeUdpPort {} {
    exec /usr/bin/python3 -c {import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])}
}

# Writes a scene of one Vessel of that label whose feed ("gps" or "ais")
# listens on that UDP port of 127.0.0.1.
proc writeUdpVessel {path label feed port} {
    writeFile $path "<?xml version=\"1.0\"?>\n<TQ><Object type=\"Vessel\" label=\"$label\" ${feed}_udp=\"true\" ${feed}_address=\"127.0.0.1\" ${feed}_port=\"$port\"/></TQ>"
}

# The !AIVDM sentence of a class A position report: the ship's MMSI, its
# longitude and latitude (degrees), 10 knots on course 90.
proc aisPositionReport {mmsi longitude latitude} {
    set fields [list 1 6 0 2 $mmsi 30 0 4 -128 8 100 10 0 1 \
                    [expr {round($longitude * 600000)}] 28 [expr {round($latitude * 600000)}] 27 \
                    900 12 511 9 60 6 0 2 0 3 0 1 0 19]
    set bits {}
    foreach {value width} $fields {
        append bits [string range [format %032b [expr {$value & ((1 << $width) - 1)}]] end-[expr {$width - 1}] end]
    }
    set fill [expr {(6 - [string length $bits] % 6) % 6}]
    append bits [string repeat 0 $fill]
    set payload {}
    for {set i 0} {$i < [string length $bits]} {incr i 6} {
        set value [expr 0b[string range $bits $i [expr {$i + 5}]]]
        append payload [format %c [expr {$value < 40 ? $value + 48 : $value + 56}]]
    }
    set body "AIVDM,1,1,,A,$payload,$fill"
    set sum 0
    foreach character [split $body {}] {
        set sum [expr {$sum ^ [scan $character %c]}]
    }
    format {!%s*%02X} $body $sum
}

# Where PROJ puts each {longitude latitude} in the frame the PROJ string
# gives: {x y} each.
proc projPlaces {frame places} {
    set input [join [lmap place $places {join $place " "}] \n]
    set output [exec gdaltransform -s_srs "+proj=longlat +datum=WGS84" -t_srs $frame << $input]
    lmap line [split [string trim $output] \n] {lrange $line 0 1}
}

# Serves the event loop until the condition (an expression, in the
# caller's frame) holds or the seconds have passed; answers whether it
# holds.
proc waitFor {condition seconds} {
    set until [expr {[clock milliseconds] + 1000 * $seconds}]
    while {![uplevel 1 [list expr $condition]] && [clock milliseconds] < $until} {
        after 200 {set ::waited 1}
        vwait ::waited
    }
    return [uplevel 1 [list expr $condition]]
}

# The helper that reads a window's pixels as the X server shows them.
set xpixelScript [file join [file dirname [file normalize [info script]]] xpixel.py]

# Configuration-file text that defines, in the program:
# - mainPicture: the main window's picture as Togl's takephoto reads it
#   from GL's front buffer, every second pixel of every second row, as rows
#   of #rrggbb words (a whole picture is slow to turn into text). Each frame
#   is copied into that buffer when it is shown, and the refining pass
#   draws over it there: the photo is the frame last drawn, as refined so
#   far.
# - shownPicture: the same words for what the X server shows in the main
#   window (the last frame shown or refined picture, as a user sees it),
#   or none while the window is not wholly on the screen or another
#   client's window lies over it (runs sharing one X server: the window is
#   raised for the next look). Runs that check what a user sees read this
#   one.
# - pixelsLike: the count of a picture's pixels other than the black
#   background whose word matches a regular expression, and their bounding box {left top right bottom} in
#   the window's pixels (empty when there are none).
# - near: whether a box lies within the tolerance (pixels) of the expected
#   one on every side.
# - ahead: the box {left top right bottom} in the main window's pixels of
#   the rectangle from x0, z0 to x1, z1 that stands 100 ahead of the start
#   view (a point: x, z alone gives {x y}), 19.75 pixels a unit from the
#   window's middle: the window is a pane on the screen, whose size depends
#   on the fonts that the menus take, and its size does not change the
#   scale.
# - countColour: renders and counts the photo's pixels (every step-th of
#   each row and column) of exactly one colour {r g b}.
# - whenSeen: runs a script (at global level) once a condition holds,
#   checked every 200 ms, or once 120 s have passed so that the test reports
#   what it found (a count of checks would last minutes where each check
#   takes a second, outliving the run's own time).
# - settleThen: runs a script (at global level) once the refining pass has
#   finished: the picture the same for three looks in a row, or after a
#   minute (the picture a user points at).
set e2ePictureDefinition [string map [list @XPIXEL@ [list $xpixelScript]] {
    proc ::mainPicture {} {
        global toglPath
        catch {image delete ::mainShot}
        catch {image delete ::mainHalf}
        image create photo ::mainShot
        $toglPath(main) takephoto ::mainShot
        image create photo ::mainHalf
        ::mainHalf copy ::mainShot -subsample 2 2
        return [::mainHalf data]
    }
    # The window's picture as the X server shows it, every 2nd pixel (the
    # step pixelsLike's boxes assume) unless told; a larger step reads a
    # busy machine's picture faster where only counts are wanted.
    proc ::shownPicture {{window main} {every 2}} {
        global toglPath
        # A window not yet made or mapped, not wholly on the screen or
        # covered by another program's has no picture to read: none, and
        # the caller waits on.
        if {[catch {exec /usr/bin/python3 @XPIXEL@ [winfo id $toglPath($window)] -every $every} rows]} {
            return {}
        }
        return $rows
    }
    proc ::pixelsLike {picture pattern} {
        set count 0
        set box {}
        set y 0
        foreach row $picture {
            # Most of a picture is background: only the rest is matched.
            set lit [lsearch -all -not -exact $row #000000]
            set found [lmap i [lsearch -all -regexp [lmap i $lit {lindex $row $i}] $pattern] {
                lindex $lit $i
            }]
            if {[llength $found]} {
                incr count [llength $found]
                set left [expr {2 * [lindex $found 0]}]
                set right [expr {2 * [lindex $found end]}]
                if {$box eq {}} {
                    set box [list $left $y $right $y]
                } else {
                    lassign $box l t r
                    set box [list [expr {min($l, $left)}] $t [expr {max($r, $right)}] $y]
                }
            }
            incr y 2
        }
        list $count $box
    }
    proc ::near {box expected tolerance} {
        if {[llength $box] != 4} {
            return 0
        }
        foreach a $box b $expected {
            if {abs($a - $b) > $tolerance} {
                return 0
            }
        }
        return 1
    }
    proc ::ahead {x0 z0 {x1 {}} {z1 {}}} {
        global toglPath
        set w [winfo width $toglPath(main)]
        set h [winfo height $toglPath(main)]
        set s 19.75
        if {$x1 eq {}} {
            return [list [expr {round($w / 2.0 + $x0 * $s)}] [expr {round($h / 2.0 - $z0 * $s)}]]
        }
        list [expr {round($w / 2.0 + $x0 * $s)}] [expr {round($h / 2.0 - $z1 * $s)}] \
            [expr {round($w / 2.0 + $x1 * $s)}] [expr {round($h / 2.0 - $z0 * $s)}]
    }
    proc ::countColour {colour step} {
        global toglPath
        $toglPath(main) render
        catch {image delete ::colourShot}
        image create photo ::colourShot
        $toglPath(main) takephoto ::colourShot
        set count 0
        for {set x 0} {$x < [image width ::colourShot]} {incr x $step} {
            for {set y 0} {$y < [image height ::colourShot]} {incr y $step} {
                if {[::colourShot get $x $y] eq $colour} {
                    incr count
                }
            }
        }
        return $count
    }
    proc ::settleThen {script} {
        after 200 [list ::settleLook $script {} 0 [expr {[clock milliseconds] + 60000}]]
    }
    proc ::settleLook {script last same until} {
        set picture [mainPicture]
        set same [expr {$picture eq $last ? $same + 1 : 0}]
        if {$same < 3 && [clock milliseconds] < $until} {
            after 300 [list ::settleLook $script $picture $same $until]
            return
        }
        uplevel #0 $script
    }
    proc ::whenSeen {condition script {deadline {}}} {
        if {$deadline eq {}} {
            set deadline [expr {[clock milliseconds] + 120000}]
        }
        if {![uplevel #0 [list expr $condition]] && [clock milliseconds] < $deadline} {
            after 200 [list ::whenSeen $condition $script $deadline]
            return
        }
        uplevel #0 $script
    }
}]

# What each kind shows, 100 ahead of the start view, seen from there:
# x from -16 to -12 a point set, -9 to -5 a line set, -2 to 2 a triangle
# set, 5 to 9 a curtain, 12 to 16 a second point set ("mine"); each from
# z -3 to 3, coloured by the value 0 (the curtain by entry 0) through the
# scene's default table.
set tableKindBoxes {points {-16 -3 -12 3} lines {-9 -3 -5 3} faces {-2 -3 2 3} wall {5 -3 9 3} mine {12 -3 16 3}}

# In the program: how those kinds look in the main window.
# - colourName: the colour a lit pixel shows, by its strongest channels.
# - kinds: for each kind, its lit pixels and how many of each colour.
# - showing: whether the kinds given show mostly the colour given (the
#   picture read kept in ::last).
set tableKindLooks [string map [list @BOXES@ [list $tableKindBoxes]] {
    proc ::colourName {word} {
        scan $word #%2x%2x%2x r g b
        set top [expr {max($r, $g, $b)}]
        if {$top < 60} {
            return dark
        }
        set strong {}
        foreach c {r g b} {
            if {[set $c] > 0.6 * $top} {
                append strong $c
            }
        }
        return [dict get {r red g green b blue rg yellow rb magenta gb cyan rgb white} $strong]
    }
    proc ::kinds {picture} {
        set found {}
        foreach {kind box} @BOXES@ {
            lassign [ahead {*}$box] left top right bottom
            set lit 0
            set named {}
            for {set y [expr {($top + 2) / 2}]} {$y <= ($bottom - 2) / 2} {incr y} {
                set row [lindex $picture $y]
                for {set x [expr {($left + 2) / 2}]} {$x <= ($right - 2) / 2} {incr x} {
                    set word [lindex $row $x]
                    if {$word ne "#000000"} {
                        incr lit
                        dict incr named [colourName $word]
                    }
                }
            }
            dict set found $kind [list $lit $named]
        }
        return $found
    }
    proc ::showing {colour args} {
        set seen [kinds [set ::last [mainPicture]]]
        foreach kind $args {
            lassign [dict get $seen $kind] lit named
            set share [expr {[dict exists $named $colour] ? [dict get $named $colour] : 0}]
            if {$lit < 20 || $share < 0.9 * $lit} {
                return 0
            }
        }
        return 1
    }
}]

proc tableKindFiles {work} {
    foreach {name x0} {points -16 mine 12} {
        set records {}
        for {set i 0} {$i <= 8} {incr i} {
            for {set k 0} {$k <= 12} {incr k} {
                append records "[expr {$x0 + 0.5 * $i}] 100 [expr {-3 + 0.5 * $k}] 0\n"
            }
        }
        writeFile [file join $work $name.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 117\nXYZ\nCOLOR ATTRIBUTE 4\nSIZE CONSTANT 6\nLOCAL_ORIGIN 0 0 0\n$records"
    }
    set lines {}
    for {set k 0} {$k <= 12} {incr k} {
        set z [expr {-3 + 0.5 * $k}]
        append lines "NEW 2\n-9 100 $z 0\n-5 100 $z 0\n"
    }
    writeFile [file join $work lines.gdl] "BEGIN DATA_LINES 1.0\nN_RECORDS 13\nLINE ON\nXYZ\nCOLOR ATTRIBUTE 4\nSIZE CONSTANT 3\nLOCAL_ORIGIN 0 0 0\n$lines"
    writeFile [file join $work faces.gdt] "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nXYZ\nCOLOR ATTRIBUTE 4\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-2 100 3 0\n2 100 3 0\n-2 100 -3 0\n2 100 -3 0"
    set columns {}
    for {set i 0} {$i <= 16} {incr i} {
        append columns "[expr {5 + 0.25 * $i}] 100 3 6 000000000000\n"
    }
    writeFile [file join $work wall.ctn] "BEGIN CURTAIN 1.0\nCLUT\nNCOLS 17\nZ_STEP 1\nDEGRADATION OFF\nLOCAL_ORIGIN 0 0 0\n$columns"
    # The scene's default table: green at 0, blue at 100; the own one
    # yellow at 0.
    writeFile [file join $work table.clut] "clut2.0\n0 0 255 0 255\n100 0 0 255 255\ndone"
    writeFile [file join $work own.clut] "clut2.0\n0 255 255 0 255\n100 0 0 255 255\ndone"
}
