# End-to-end run of the real program with an S-57 cell on its command line:
# GDAL and the chart module are not mapped at start-up, and the cell loads
# at the first idle pass through the module: the chart with a node of its
# own, its layers below it. A cell of soundings of our own making shows a
# drying height's label with its sign, read from the picture the X server
# shows, so the runs go alone.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder charts

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-charts-1.1 {GDAL is loaded with the first chart, not at start-up} -constraints {
    program display
} -setup {
    set dir [freshRun charts]
    set result [file join $dir result.txt]
    file copy [file join $env(TETHYRA_SOURCE) data charts harbour.000] [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::mappedNow {} {
            set in [open /proc/self/maps]
            set maps [read $in]
            close $in
            list [expr {[string first tethyra_s57.so $maps] >= 0}] \
                [expr {[string first libgdal $maps] >= 0}]
        }
        set ::atStart [::mappedNow]
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} {
            set out [open @RESULT@ w]
            puts $out [list $::atStart [::mappedNow] [tq address list Posable.Object] \
                           [tq address list Posable.Object.harbour_000]]
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir harbour.000] status pid errors
    list $status [readFile $result]
} -result [list 0 [list {0 0} {1 1} .Posable.Object.harbour_000 {.Posable.Object.harbour_000.Beacon,_special_purpose/general .Posable.Object.harbour_000.Bridge .Posable.Object.harbour_000.Building,_single .Posable.Object.harbour_000.Buoy,_lateral .Posable.Object.harbour_000.Caution_area .Posable.Object.harbour_000.Dredged_area .Posable.Object.harbour_000.Fog_signal .Posable.Object.harbour_000.Land_area .Posable.Object.harbour_000.Landmark .Posable.Object.harbour_000.Light .Posable.Object.harbour_000.Sounding .Posable.Object.harbour_000.Top_mark}]\n]

# Soundings in a row from west to east, 66 m apart: a depth of 0.8 m, a
# drying height of 0.8 m (-0.8), then the same for 1.8 m and 0.3 m.
set dryingRow {0.8 -0.8 1.8 -1.8 0.3 -0.3}

test e2e-charts-1.2 {a drying height above -1 m shows its minus sign as drying heights from -1 m down do} -constraints {
    program display
} -setup {
    set dir [freshRun drying]
    set result [file join $dir result.txt]
    set soundings {}
    set lon -70.6
    foreach depth $dryingRow {
        lappend soundings $lon 42.2 $depth
        set lon [expr {$lon + 0.0008}]
    }
    exec $env(TETHYRA_MAKE_CHART) [file join $dir work drying.000] {*}$soundings
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        set ::answers {}
        # The white pixels of the picture (the labels and the points), as
        # {x y} pairs, and the picture they came from.
        proc ::whitePixels {} {
            set ::picture [shownPicture main 1]
            set found {}
            set y 0
            foreach row $::picture {
                foreach x [lsearch -all -exact $row #ffffff] {
                    lappend found [list $x $y]
                }
                incr y
            }
            return $found
        }
        # Looks again; true when the picture is what the previous look found.
        set ::white {}
        proc ::steady {} {
            set previous $::white
            set ::white [whitePixels]
            expr {[llength $::white] > 0 && $::white eq $previous}
        }
        # The white pixels in groups, west to east: a gap of more than 12
        # columns without one parts two soundings.
        proc ::groups {pixels} {
            set columns {}
            foreach p $pixels {
                dict lappend columns [lindex $p 0] $p
            }
            set groups {}
            set group {}
            set last {}
            foreach x [lsort -integer [dict keys $columns]] {
                if {$last ne {} && $x - $last > 12} {
                    lappend groups $group
                    set group {}
                }
                lappend group {*}[dict get $columns $x]
                set last $x
            }
            if {[llength $group]} {
                lappend groups $group
            }
            return $groups
        }
        # The minus signs of a group: rows of three or more white pixels
        # side by side with no white pixel touching them from the rows above
        # and below (a digit's strokes always join another row).
        proc ::minusSigns {group} {
            set lit [dict create]
            foreach p $group {
                dict set lit $p 1
            }
            set signs 0
            foreach p [lsort -integer -index 0 [lsort -integer -index 1 $group]] {
                lassign $p x y
                # The start of a run only.
                if {[dict exists $lit [list [expr {$x - 1}] $y]]} {
                    continue
                }
                set end $x
                while {[dict exists $lit [list [expr {$end + 1}] $y]]} {
                    incr end
                }
                if {$end - $x < 2} {
                    continue
                }
                set alone 1
                for {set i [expr {$x - 1}]} {$i <= $end + 1} {incr i} {
                    foreach j [list [expr {$y - 1}] [expr {$y + 1}]] {
                        if {[dict exists $lit [list $i $j]]} {
                            set alone 0
                        }
                    }
                }
                incr signs $alone
            }
            return $signs
        }
        # The chart's soundings shown (their layer starts hidden), seen from
        # straight above the middle of the row, 1:2000.
        proc ::stage {} {
            tqtime stop
            tq widgets off
            tq tellObject drying_000.Sounding show
            lassign [tq posable get Object.drying_000.Sounding.Sounding_group_0 xyz] x y z
            tq posable set Window.main xyzhprs [expr {$x + 165}] $y 0 0 90 0 0.0005
            whenSeen {[steady]} look
        }
        proc ::look {} {
            set groups [groups $::white]
            lappend ::answers [llength $groups]
            foreach group $groups {
                lappend ::answers [minusSigns $group]
            }
            # The drying height's label is not its depth's drawn again.
            lappend ::answers [expr {[shape [lindex $groups 0]] ne [shape [lindex $groups 1]]}]
            finish $::answers
        }
        # A group's pixels from the corner of its box, in order.
        proc ::shape {group} {
            set left [tcl::mathfunc::min {*}[lmap p $group {lindex $p 0}]]
            set top [tcl::mathfunc::min {*}[lmap p $group {lindex $p 1}]]
            lsort [lmap p $group {list [expr {[lindex $p 0] - $left}] [expr {[lindex $p 1] - $top}]}]
        }
        e2eWhen {[llength [tq address list Posable.Object.drying_000]] > 0} {after 500 ::stage}
    }]
} -body {
    runAndRead $dir $result drying.000
} -result {0 6 0 1 0 1 0 1 1}

test e2e-charts-1.3 {a chart whose update file cannot be applied, beside it or in its exchange set's folder, is refused with the update's name, in File > Open's dialog and to tq loadobject} -constraints {
    program display
} -setup {
    set dir [freshRun updates]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set cell [file join $env(TETHYRA_SOURCE) data charts harbour.000]
    # A cell with a .001 that is a copy of a cell; one with a good update
    # copied as both .001 and .002; one with its good update alone. Then
    # cells kept as an exchange set keeps them, the base cell in 0/ and its
    # first update in 1/ beside it: a copy of a cell, and a good update.
    foreach folder {copied twice good exchange/0 exchanged/0} {
        file mkdir [file join $work $folder]
        file copy $cell [file join $work $folder harbour.000]
    }
    file mkdir [file join $work exchange 1] [file join $work exchanged 1]
    file copy $cell [file join $work copied harbour.001]
    file copy $cell [file join $work exchange 1 harbour.001]
    exec $env(TETHYRA_MAKE_CHART) -update 1 [file join $work twice harbour.001]
    file copy [file join $work twice harbour.001] [file join $work twice harbour.002]
    file copy [file join $work twice harbour.001] [file join $work good harbour.001]
    file copy [file join $work twice harbour.001] [file join $work exchanged 1 harbour.001]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        proc ::bgerror {{message ""}} {
            puts stderr "background error: $message $::errorInfo"
            finish {}
        }
        # The message dialog's text, once it is up; the user then presses OK.
        proc ::readDialog {} {
            if {![winfo exists .__tk__messagebox]} {
                after 100 ::readDialog
                return
            }
            set ::dialog [.__tk__messagebox.msg cget -text]
            .__tk__messagebox.ok invoke
        }
        # File > Open of the folder's cell, as the user chooses it: the
        # dialog's text (empty when none came up), then what tq loadobject
        # answers.
        proc ::openChart {folder} {
            set path [file join [pwd] $folder harbour.000]
            proc ::tk_getOpenFile {args} [list return $path]
            set ::dialog {}
            after 100 ::readDialog
            .menubar.file invoke [.menubar.file index Open...]
            after cancel ::readDialog
            set answers [list $::dialog]
            lappend answers [catch {tq loadobject $path} message] $message
        }
        after 1000 {
            set answers {}
            foreach folder {copied twice good exchange/0 exchanged/0} {
                lappend answers {*}[::openChart $folder]
            }
            finish [string map [list [pwd]/ {}] $answers]
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 {Problem loading copied/harbour.000: its update file harbour.001 cannot be applied (the cell reads without it)} 1 {Problem loading copied/harbour.000: its update file harbour.001 cannot be applied (the cell reads without it)} {Problem loading twice/harbour.000: its update file harbour.002 cannot be applied (the cell reads without it)} 1 {Problem loading twice/harbour.000: its update file harbour.002 cannot be applied (the cell reads without it)} {} 0 {} {Problem loading exchange/0/harbour.000: its update file ../1/harbour.001 cannot be applied (the cell reads without it)} 1 {Problem loading exchange/0/harbour.000: its update file ../1/harbour.001 cannot be applied (the cell reads without it)} {} 0 {}}

file delete -force $base
cleanupTests
