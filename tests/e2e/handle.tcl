# End-to-end run of the real program with a point data set on its command
# line: selected and framed from straight above, the main window shows the
# point handle's grid and red bars around the point, read back from the
# window's own picture; a drag on the grid moves the set, "hide" takes the
# parts off the picture, and the GUI lists the palette's tools.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder handle

source [file join [file dirname [info script]] ../support/display.tcl]

# Runs the program in dir/work on the files; its exit status, or "killed"
# when it outlives 180 s (the picture is awaited, which a loaded machine
# slows many times over).
proc runHandle {dir args} {
    global bin
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     $bin {*}$args 2> [file join $dir stderr.txt] < /dev/null]
    set here [pwd]
    cd [file join $dir work]
    set chan [open |$command r]
    cd $here
    return [awaitRun $chan 180000]
}

test e2e-handle-1.1 {the handle is drawn in the main window, drags the target and hides} -constraints {
    program display
} -setup {
    set dir [freshRun handle]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work target.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n0 0 0\n10 0 0"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # The main window's picture, every pixel, as r g b triples.
        proc picture {} {
            global toglPath
            $toglPath(main) makecurrent
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            return [shot data]
        }
        # Pixels (a quarter sampled) of the handle's red bars (0.7, 0.1, 0.1) and of its grey
        # grid (0.7, 0.7, 0.7).
        proc handlePixels {data} {
            set red 0
            set grey 0
            # Every second pixel of every second row.
            foreach {row -} $data {
                foreach {p -} $row {
                    scan $p #%2x%2x%2x r g b
                    if {$r > 150 && $r < 200 && $g < 50 && $b < 50} {incr red}
                    if {$r > 160 && $r < 200 && abs($r - $g) < 6 && abs($r - $b) < 6} {incr grey}
                }
            }
            list $red $grey
        }
        @REPORT@
        proc start {} {
            global toglPath
            set w $toglPath(main)
            tq tellObject target_gdp edit 1
            tq tellObject target_gdp select
            tq posable set Window.main xyzhprs 0 0 0 0 90 0 0.01
            whenPicture {[lindex [handlePixels [picture]] 0] > 12} shown
        }
        # Runs the script once the condition on the picture holds, or
        # once e2eUntil's time has passed.
        proc whenPicture {condition script {until {}}} {
            if {$until eq {}} {
                set until [e2eUntil]
            }
            if {![uplevel #0 [list expr $condition]] && [clock milliseconds] < $until} {
                after 200 [list whenPicture $condition $script $until]
                return
            }
            uplevel #0 $script
        }
        proc shown {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2}]
            set cy [expr {[winfo height $w] / 2}]
            lassign [handlePixels [picture]] red grey
            set ::answers [list [expr {$red > 12}] [expr {$grey > 50}]]
            # A drag from the point 20 pixels right and up: the set follows
            # the pointer, as far east as north.
            $w motion $cx $cy 0 0
            $w mouse $cx $cy 0 1 0
            $w motion [expr {$cx + 20}] [expr {$cy - 20}] 0 0
            $w mouse [expr {$cx + 20}] [expr {$cy - 20}] 0 1 1
            lassign [tq posable get Object.target_gdp xyz] x y
            lappend ::answers [expr {$x > 0.5 && abs($x - $y) < 1e-6 * $x}]
            lappend ::answers [tq tellObject .Interactor.pointHandle hide]
            whenPicture {[lindex [handlePixels [picture]] 0] == 0} hidden
        }
        proc hidden {} {
            lassign [handlePixels [picture]] red grey
            lappend ::answers $red
            set tools {}
            for {set i 0} {$i <= [.menubar.tools index end]} {incr i} {
                if {[.menubar.tools type $i] eq "separator"} {
                    lappend tools -
                } else {
                    lappend tools [.menubar.tools entrycget $i -label] \
                        [.menubar.tools entrycget $i -accelerator]
                }
            }
            lappend ::answers $tools
            finish $::answers
        }
        after 500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} start}
    }]
} -body {
    set status [runHandle $dir target.gdp]
    list $status {*}[readFile $result]
} -result {0 1 1 1 {} 0 {Ruler r {Zoom Window} z - Record * Playback >}}

cleanupTests
