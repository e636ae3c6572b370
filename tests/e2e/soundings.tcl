# End-to-end run of the real program with the sounding objects of our own
# small files: a sounding stream loaded through the console's tq
# loadobject grows its terrain in the main window as idle passes read its
# file; a swath stream's buffer of recent swaths and its ship show in the
# picture the X server shows (swaths.tcl follows them through a survey);
# a Hugin made by tq newobject shows its orange body; a multibeam
# sounding file grows its quadtree surface. Each is read back from the
# main window's picture.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder soundings

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-soundings-1.1 {terrain from a sounding stream, a swath buffer, a Hugin and a multibeam file's quadtree show in the main window} -constraints {
    program display
} -setup {
    set dir [freshRun soundings]
    set result [file join $dir result.txt]
    set data [file join $dir tethyra]
    # Soundings over a ramp ahead of the view, 1 m apart, rising away
    # from it (depths positive down).
    set lines {}
    for {set y 100} {$y <= 140} {incr y} {
        for {set x -20} {$x <= 20} {incr x} {
            append lines "$x $y [expr {2 * (120 - $y)}]\n"
        }
    }
    writeFile [file join $data soundings.xyz] $lines
    writeFile [file join $data survey.sss] \
        "BEGIN SOUNDING_STREAM\nFNAME soundings.xyz\nFTYPE utmxyz\nRESOLUTION 1\nRADIUS 1\nHANDLER s\nPOSITIVE_DEPTH 1\n"
    # Forty swaths across the view, each of 81 soundings a metre apart,
    # one above the other: a wall of points facing the view.
    set swaths {}
    for {set i 0} {$i < 40} {incr i} {
        append swaths "Pos: (easting northing) 0 120\nAttitude: (roll pitch heading heave) 0 0 0 0\nSoundings: 81\n"
        for {set x -40} {$x <= 40} {incr x} {
            append swaths "$x.0 120.0 [expr {$i - 20}]\n"
        }
    }
    writeFile [file join $data swaths.txt] $swaths
    writeFile [file join $data survey.sws] \
        "BEGIN SWATH_STREAM\nFNAME swaths.txt\nFTYPE ascii\nRESOLUTION 1\nHANDLER s\n"
    # A multibeam file over the same ramp, half a metre apart (the
    # quadtree's leaf width): heights positive up.
    set pts "SOL E: 0 N: 0\n"
    for {set y 200} {$y <= 280} {incr y} {
        for {set x -40} {$x <= 40} {incr x} {
            append pts "[expr {$x / 2.0}] [expr {$y / 2.0}] [expr {$y - 240}]\n"
        }
    }
    writeFile [file join $data multibeam.pts] $pts
    writeFile [file join $data Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @DATA@ [list $data] @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        proc closeSubwindows {} {
            foreach name [array names ::toglPath sub*] {
                subwindowDestroy $name
            }
        }
        # Pixels other than the black background (counted row by row in C).
        proc lit {} {
            set count 0
            foreach row [mainPicture] {
                incr count [llength [lsearch -all -not -exact $row #000000]]
            }
            return $count
        }
        # The view at the origin looks north along y, at the ramp and the
        # swaths 100 to 140 ahead.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::before [lit]
            tq loadobject [file join @DATA@ survey.sss]
            whenSeen {[lit] > $::before + 2000} terrain
        }
        proc terrain {} {
            set grown [expr {[lit] - $::before}]
            set ::answers [list [expr {$grown > 2000}]]
            tq deleteobject [idOf survey_sss]
            whenSeen {[lit] < $::before + 200} swath
        }
        # The buffer's points (its own colour) and the ship (lit
        # blue-grey) as the X server shows them.
        proc swathShown {} {
            set picture [shownPicture]
            expr {[lindex [pixelsLike $picture {^#ff0080$}] 0] > 100 &&
                  [lindex [pixelsLike $picture {^#[67][0-9a-f][67][0-9a-f][89][0-9a-f]$}] 0] > 50}
        }
        proc swath {} {
            tq loadobject [file join @DATA@ survey.sws]
            whenSeen {[swathShown]} swathSeen
        }
        proc swathSeen {} {
            lappend ::answers [swathShown]
            tq deleteobject [idOf survey_sws]
            # The stream's own view goes too: its anchor is drawn in main.
            closeSubwindows
            tq newobject Hugin hugin 0 60 0
            tq posable set Object.hugin s 4
            whenSeen {[lindex [pixelsLike [mainPicture] {^#[89a-f][0-9a-f][0-4][0-9a-f]0[0-9a-f]$}] 0] > 50} huginSeen
        }
        proc huginSeen {} {
            lappend ::answers [expr {[lindex [pixelsLike [mainPicture] {^#[89a-f][0-9a-f][0-4][0-9a-f]0[0-9a-f]$}] 0] > 50}]
            tq deleteobject [idOf hugin]
            whenSeen {[lit] < $::before + 200} multibeam
        }
        proc multibeam {} {
            tq loadobject [file join @DATA@ multibeam.pts]
            whenSeen {[lit] > $::before + 2000} multibeamSeen
        }
        proc multibeamSeen {} {
            lappend ::answers [expr {[lit] > $::before + 2000}]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 60000] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 1 1}

file delete -force $base
cleanupTests
