# End-to-end: movies on textured screens in the running program. A movie
# joined from parts whose sound and frames differ (stereo, then mono at
# another rate and a smaller size, then stereo again: as a joined or
# damaged program stream, or a broadcast that switches channels, has them)
# plays to its end, and the viewer goes on answering its console.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder movies

source [file join [file dirname [info script]] ../support/display.tcl]

# Writes the movie of the parts given, each {width height pattern toneHz
# channels sampleRate}, one after the other in one file.
proc joinedMovie {path parts} {
    set out [open $path wb]
    set k 0
    foreach part $parts {
        lassign $part width height pattern hz channels rate
        set piece $path.[incr k]
        exec $::env(TETHYRA_MAKE_MOVIE) $piece $width $height 15 25 $pattern $hz \
            mpeg1video $channels $rate
        set in [open $piece rb]
        fcopy $in $out
        close $in
    }
    close $out
    return $path
}

test e2e-movies-1.1 {a movie whose sound changes layout and rate midway plays to its end on a screen, and the viewer still answers} -constraints {
    program display
} -setup {
    set dir [freshRun joined]
    set port [freePort]
    set ended [file join $dir ended]
    joinedMovie [file join $dir work joined.mpg] {
        {64 48 frames 1000 2 44100} {32 24 quadrants 500 1 32000} {64 48 frames 1000 2 44100}
    }
    writeFile [file join $dir work joined.screen] \
        "BEGIN SCREEN 1.0\nSCREEN_WIDTH 60\nLOAD\nLOCAL_ORIGIN 0 0 0\njoined.mpg"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @WHEN@ $e2eWhenDefinition \
        @PORT@ $port @SCREEN@ [list [file join $dir work joined.screen]] @ENDED@ [list $ended]] {
        @WHEN@
        set ioPort @PORT@
        # What the screen tells the GUI: play, then stop at the movie's end.
        set ::heard {}
        proc ::userEvent {args} {
            lappend ::heard $args
        }
        after 1000 {::e2eWhen {[info exists ::toglPath(main)]} {
            tq loadobject @SCREEN@
            tq tellObject joined_screen loop 0
            tq tellObject joined_screen play
            ::e2eWhen {[llength $::heard] >= 2} {close [open @ENDED@ w]}
        }}
    }]
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     $bin 2> [file join $dir stderr.txt] < /dev/null]
    cd [file join $dir work]
    set viewer [open |$command r]
    fconfigure $viewer -blocking 0
    cd $base
} -body {
    # Until the movie has ended, or the viewer has.
    set until [expr {[clock milliseconds] + 180000}]
    while {![file exists $ended] && [clock milliseconds] < $until} {
        read $viewer
        if {[eof $viewer]} {
            break
        }
        after 200
    }
    set answers [list ended [file exists $ended]]
    if {[catch {socket 127.0.0.1 $port} console]} {
        lappend answers console none
    } else {
        fconfigure $console -blocking 0 -buffering none -translation lf
        readLines $console 1
        puts $console {set ::heard}
        lappend answers heard [lindex [readLines $console 2] 1]
        puts $console {tq tellObject joined_screen showborder}
        lappend answers console [readLines $console 2]
        puts $console {tq exit}
        close $console
    }
    lappend answers status [awaitRun $viewer 60000]
} -result {ended 1 heard {{textureScreen .Posable.Object.joined_screen play} {textureScreen .Posable.Object.joined_screen stop}} console {0 1} status 0}

file delete -force $base
cleanupTests
