# End-to-end run of the real program with a terrain tile and a coordinate
# grid of our own small files: the rubber band lent by `tq tellObject ...
# rubberband` and the key h (sent as the window's key binding sends it)
# hide every cell of the tile, r shows them again; getat and copy answer;
# the coordinate grid loads. The window's pixels are recorded in the
# result for a look.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder terrain
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-terrain-1.1 {the band hides and restores the tile in the main window; the grid draws its lines} -constraints {
    program display
} -setup {
    set dir [freshRun terrain]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file mkdir $work
    set tile "BEGIN ZELK 1.1\nCOLS_ROWS 40 40\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n"
    append tile [string repeat "50\n" 1600]
    writeFile [file join $work seabed.zelk] $tile
    writeFile [file join $work frame.cga] "BEGIN COORD 1.0\nDIMENSIONS XYZ 400 400 100\nREFERENCE LOCAL\nLINECOLOR 1 0 0\nLOCAL_ORIGIN 0 0 60\nGRID XY MIN SPACING_EVEN 50\n"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::pause {ms} {
            after $ms {set ::pauseDone 1}
            vwait ::pauseDone
        }
        # Pixels of the main window, drawn afresh and left still: lit ones
        # (the tile) and pure red ones (the grid's lines), counted in every
        # `step`th row and column.
        proc ::pixels {{step 4} {tries 8}} {
            global toglPath
            set last {}
            for {set try 0} {$try < $tries} {incr try} {
                $toglPath(main) render
                catch {image delete ::terrainShot}
                catch {image delete ::terrainSmall}
                image create photo ::terrainShot
                $toglPath(main) takephoto ::terrainShot
                image create photo ::terrainSmall
                ::terrainSmall copy ::terrainShot -subsample $step $step
                set data [::terrainSmall data -format ppm]
                image delete ::terrainShot ::terrainSmall
                regexp {^P6\s+(\d+)\s+(\d+)\s+\d+\s} $data header width height
                binary scan [string range $data [string length $header] end] cu* bytes
                set lit 0
                set red 0
                foreach {r g b} $bytes {
                    if {$r > 200 && $g < 40 && $b < 40} {
                        incr red
                    } elseif {$r + $g + $b > 90} {
                        incr lit
                    }
                }
                if {[list $lit $red] eq $last} break
                set last [list $lit $red]
                ::pause 200
            }
            return $last
        }
        proc ::key {letter} {
            global toglPath
            scan $letter %c code
            toglInput $toglPath(main) keyboard 10 10 0 $letter 0 $code
        }
        proc ::progress {args} {
            set out [open @RESULT@.progress a]
            puts $out $args
            close $out
        }
        proc ::measure {} {
            tqtime stop
            set answers {}
            lappend answers [catch {tq loadobject [file join [pwd] seabed.zelk]} m]
            ::progress loaded
            lappend answers shown [lindex [::pixels] 0]
            ::progress $answers
            lappend answers band [catch {tq tellObject Object.seabed_zelk rubberband} m]
            ::progress band
            ::key h
            ::progress key
            lappend answers heightHidden [tq tellObject Object.seabed_zelk getat 105 105]
            lappend answers hidden [lindex [::pixels 4 1] 0]
            lappend answers band [catch {tq tellObject Object.seabed_zelk rubberband} m]
            ::key r
            lappend answers heightRestored [tq tellObject Object.seabed_zelk getat 105 105]
            lappend answers restored [lindex [::pixels 4 1] 0]
            lappend answers getat [tq tellObject Object.seabed_zelk getat 105 105]
            lappend answers copy [tq tellObject Object.seabed_zelk copy 0 0 9 9]
            lappend answers cga [catch {tq loadobject [file join [pwd] frame.cga]} m]
            lappend answers grid [lindex [::pixels 1 1] 1]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1000 ::measure
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    set got [lrange $answers 1 end]
    list $status [lindex $answers 0] [dict get $got band] [dict get $got heightHidden] \
        [dict get $got heightRestored] [dict get $got getat] [dict get $got copy] [dict get $got cga]
} -result {0 0 0 -10000000.000000 50.000000 50.000000 .Posable.Object.seabed_zelk_copy_0_0 0}

file delete -force $base
cleanupTests
