# End-to-end run of the real program with scene files on its command line:
# they load in order at the first idle pass (scenes with their scripts and
# collections, notes into the notes panel), a file that gives nothing is
# reported and the rest still loads; tq then saves the scene.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder scene

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-scene-1.1 {command-line files load in order at the first idle pass} -constraints {
    program display
} -setup {
    set dir [freshRun scene]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work harbour.tqx] {<?xml version="1.0"?>
<TQ>
  <Script>lappend ::loadOrder harbour</Script>
  <Collection label="Harbour">
    <Collection label="Pier &amp; Quay">
      <Object type="ObjectCollection" label="Lights"/>
    </Collection>
  </Collection>
</TQ>}
    writeFile [file join $work second.tqx] {<TQ><Script>lappend ::loadOrder second</Script><Collection label="Second"/></TQ>}
    writeFile [file join $work survey.tqnotes] {<Notes><Note label="Wreck"/><Note label="Rock"/></Notes>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        set ::loadOrder {}
        # The notes file is the last of the command line's files.
        after 1500 {e2eWhen {[llength [$::Notes::left.listScroll.list items]] >= 2} {
            set answers [list $::loadOrder [tq address list Posable.Object] \
                             [tq address list Posable.Object.Harbour] \
                             [llength [$Notes::left.listScroll.list items]]]
            set saved [file join [pwd] saved.tqx]
            lappend answers [catch {tq savescene $saved [pwd]} message] $message
            set in [open $saved]
            # The default colour table is written with the folder it was
            # looked for in.
            lappend answers [regsub {filename="[^"]*/default\.clut"} [read $in] {filename="default.clut"}]
            close $in
            set menu .menubar.options
            set hint {}
            for {set i 0} {$i <= [$menu index end]} {incr i} {
                if {[$menu type $i] eq "cascade" && [$menu entrycget $i -label] eq "Interactivity Hint"} {
                    set sub [$menu entrycget $i -menu]
                    for {set j 0} {$j <= [$sub index end]} {incr j} {
                        lappend hint [$sub entrycget $j -label] [$sub entrycget $j -value]
                    }
                }
            }
            lappend answers $hint
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir harbour.tqx nothing.zzz second.tqx survey.tqnotes] status pid errors
    list $status [readFile $result] [string match "*No object loaded!*" $errors]
} -result [list 0 [list {harbour second} {.Posable.Object.Harbour .Posable.Object.Second} \
    {.Posable.Object.Harbour.Pier_&_Quay} 2 0 {} \
    "<?xml version=\"1.0\"?>\n<TQ>\n<Texture filename=\"default.clut\" label=\"default.clut\" default=\"true\" />\n<Collection local_origin=\"0 0 0\" label=\"Harbour\" >\n<Collection local_origin=\"0 0 0\" label=\"Pier_&amp;_Quay\" >\n<Collection local_origin=\"0 0 0\" label=\"Lights\" >\n</Collection>\n</Collection>\n</Collection>\n<Collection local_origin=\"0 0 0\" label=\"Second\" >\n</Collection>\n</TQ>\n" \
    {{ Best Interactivity} 1.0 { High Interactivity} 0.75 { Balanced} 0.5 { High Resolution} 0.25 { Best Resolution} 0.0}]\n 1]

test e2e-scene-1.2 {a scene whose last element fails loads the rest, names it, and places the view; a saved scene comes back as it was} -constraints {
    program display
} -setup {
    set dir [freshRun partial]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work seabed.zelk] "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 1000\nSHAPE FULLGRID\nLOCAL_ORIGIN 5000 8000 -50\n1 2 3\n4 -5 0"
    writeFile [file join $work partial.tqx] {<TQ><Object filename="seabed.zelk" label="seabed"/><Object filename="missing.zelk"/></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::finish {} {
            set out [open @RESULT@ w]
            puts $out $::answers
            close $out
            tq exit
        }
        after 1500 {e2eWhen 1 {
            set ::view [tq posable get Window.main xyzS]
            set ::answers [list [catch {tq loadobject [file join [pwd] partial.tqx]} m] $m \
                               [tq address list Posable.Object] \
                               [expr {[tq posable get Window.main xyzS] ne $::view}]]
            tq newobject BasicVessel ship 100 200 -30
            tq tellObject Object.ship wireframe 1
            tq tellObject Object.seabed hide
            set ::before [list [tq posable get Object.ship xyz] [tq posable get Object.seabed xyz]]
            tq savescene [file join [pwd] saved.tqx] [pwd]
            tq clearScene
            e2eWhen {[tq address list Posable.Object] eq ""} {
                lappend ::answers [catch {tq loadobject [file join [pwd] saved.tqx]} m] $m \
                    [tq tellObject Object.ship objectType] [tq tellObject Object.ship wireframe] \
                    [tq tellObject Object.seabed objectType] \
                    [string match "*visible=\"0\"*" [read [set in [open saved.tqx]]]] \
                    [expr {[list [tq posable get Object.ship xyz] [tq posable get Object.seabed xyz]] eq $::before}]
                close $in
                ::finish
            }
        }}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status [readFile $result] [string match "*Problem loading *missing.zelk*" $errors]
} -result [list 0 "[list 1 "The scene [file join $base partial work partial.tqx] was loaded, but not everything in it could be:\n[file join $base partial work missing.zelk]: cannot open file"] .Posable.Object.seabed 1 0 {} BasicVessel 1 Zelk 1 1\n" 1]

test e2e-scene-3.1 {a file named with a backslash loads back from the scene it was saved in; a scene written on Windows still loads} -constraints {
    program display
} -setup {
    set dir [freshRun backslash]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # On Linux a backslash is a character of a name: this folder is one
    # folder, "survey\2024".
    set survey [file join $work "survey\\2024"]
    file mkdir $survey [file join $work data]
    file copy [file join $env(TETHYRA_SOURCE) data demo stations.gdp] $survey
    file copy [file join $env(TETHYRA_SOURCE) data demo stations.gdp] \
        [file join $work data windows.gdp]
    file copy [file join $env(TETHYRA_SOURCE) scripts default.clut] [file join $survey table.clut]
    foreach log {own-ship ais-targets} {
        set in [open [file join $env(TETHYRA_SOURCE) data demo $log.nmea]]
        writeFile [file join $survey $log.nmea] [join [lrange [split [read $in] \n] 0 40] \n]
        close $in
    }
    # Every file attribute of the scene's elements in that folder, and one
    # written on Windows, its separator a backslash.
    writeFile [file join $work written.tqx] {<?xml version="1.0"?>
<TQ>
  <Texture filename="survey\2024/table.clut" label="table"/>
  <Object type="Vessel" label="Saga" gps_filename="survey\2024/own-ship.nmea" preload="true"
          ais_filename="survey\2024/ais-targets.nmea"/>
  <Object filename="data\windows.gdp" label="windows"/>
</TQ>}
    set definitions {
        # The types of the objects of those names, "none" for one missing.
        proc ::types {} {
            lmap name {stations_gdp Saga windows} {
                expr {[catch {tq tellObject Object.$name objectType} type] ? "none" : $type}
            }
        }
        # The file attributes of the saved scene.
        proc ::attributes {file} {
            set in [open $file]
            set text [read $in]
            close $in
            lmap attribute {filename=\"[^\"]*stations.gdp gps_filename=\"[^\"]* ais_filename=\"[^\"]*} {
                lindex [regexp -inline $attribute $text] 0
            }
        }
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $definitions {
        tq loadobject [file join [pwd] "survey\\2024" stations.gdp]
        set ::answers [list [catch {tq loadobject [file join [pwd] written.tqx]} message] \
                           $message [::types] \
                           [llength [lsearch -all -glob $::textureList "* - table"]]]
        tq savescene [file join [pwd] saved.tqx] [pwd]
        lappend ::answers [::attributes saved.tqx]
        tq clearScene
        e2eWhen {[tq address list Posable.Object] eq ""} {
            finish [list {*}$::answers [catch {tq loadobject [file join [pwd] saved.tqx]} message] \
                        $message [::types]]
        }
    }]
} -body {
    runAndRead $dir $result
} -result {0 0 {} {DataPoints Vessel DataPoints} 1 {{filename="survey\2024/stations.gdp} {gps_filename="survey\2024/own-ship.nmea} {ais_filename="survey\2024/ais-targets.nmea}} 0 {} {DataPoints Vessel DataPoints}}

# Configuration-file text that defines bottomBlack: the share of black
# pixels (of every second one) in the lowest tenth of a window's picture as
# the X server shows it; -1 while it shows none.
set bottomBlackDefinition {
    proc ::bottomBlack {picture} {
        set rows [llength $picture]
        if {$rows == 0} {
            return -1
        }
        set black 0
        set all 0
        foreach row [lrange $picture [expr {$rows - $rows / 10}] end] {
            incr all [llength $row]
            incr black [llength [lsearch -all -exact $row #000000]]
        }
        expr {double($black) / $all}
    }
}

test e2e-scene-2.1 {a first scene framed at pitch 20 shows its ground down to the window's bottom edge} -constraints {
    program display
} -setup {
    set dir [freshRun framed]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition @BLACK@ $bottomBlackDefinition \
        @SCENE@ [list [file join $env(TETHYRA_SOURCE) data demo stations.tqx]] \
        @REPORT@ [e2eReportDefinition $result]] {
        @WHEN@
        @PICTURE@
        @REPORT@
        @BLACK@
        proc stage {} {
            tq widgets off
            # A small set of stations on a wide seabed: the stations are
            # framed, and the seabed reaches past every edge.
            tq loadobject @SCENE@
            whenSeen {[set ::black [bottomBlack [shownPicture]]] >= 0 && $::black < 0.01} report \
                [expr {[clock milliseconds] + 20000}]
        }
        proc report {} {
            finish [list [format %.0f [lindex [tq posable get Window.main p] 0]] \
                        [expr {$::black >= 0 && $::black < 0.01}]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 40000] status pid errors
    list $status {*}[readFile $result]
} -result {0 20 1}

test e2e-scene-2.2 {the ground shows to the bottom edge after the wheel, in a tall window, after a button-2 zoom and in a zoom window} -constraints {
    program display
} -setup {
    set dir [freshRun near]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition \
        @REPORT@ [e2eReportDefinition $result] @WINDOW@ $e2eWindowDefinition \
        @BLACK@ $bottomBlackDefinition \
        @SCENE@ [list [file join $env(TETHYRA_SOURCE) data demo stations.tqx]]] {
        @WHEN@
        @PICTURE@
        @REPORT@
        @BLACK@
        # Once the window shows a picture other than the one before the
        # change (the change has been drawn) and the same picture twice in
        # a row (the view has settled and the refining pass is done), or
        # after 40 s, the case's answer: ok when no black is left at the
        # bottom, else the black share found; then the next case.
        proc look {case window before last until} {
            set picture [shownPicture $window]
            if {($picture eq $before || $picture ne $last || [bottomBlack $picture] < 0) &&
                [clock milliseconds] < $until} {
                after 300 [list look $case $window $before $picture $until]
                return
            }
            set black [bottomBlack $picture]
            lappend ::answers $case [expr {$black >= 0 && $black < 0.01 ? "ok" : $black}]
            after idle next
        }
        proc watch {case window} {
            look $case $window $::before {} [expr {[clock milliseconds] + 40000}]
        }
        proc w {} {
            return $::toglPath(main)
        }
        proc middle {} {
            list [expr {[winfo width [w]] / 2}] [expr {[winfo height [w]] / 2}]
        }
        # Each case starts from the framed view in the window's own size.
        proc framed {} {
            tq posable set Window.main xyzhprs {*}$::framed
            wm geometry . $::size
            update
        }
        # Three wheel steps out at the middle of the window.
        proc wheel {} {
            lassign [middle] x y
            for {set i 0} {$i < 3} {incr i} {
                event generate [w] <ButtonPress-5> -x $x -y $y
                event generate [w] <ButtonRelease-5> -x $x -y $y
            }
            update
            watch wheel main
        }
        # The main window made tall and narrow.
        proc tall {} {
            wm geometry . 900x1000
            update
            e2eWhen {[winfo height [w]] > [winfo width [w]]} {watch tall main}
        }
        # Button 2 held at the middle with the pointer above it zooms in
        # toward the ground there, until the scale has grown fourfold.
        proc button2 {} {
            lassign [middle] x y
            set ::scale [lindex [tq posable get Window.main s] 0]
            event generate [w] <Motion> -x $x -y $y
            event generate [w] <ButtonPress-2> -x $x -y $y
            holding on
            event generate [w] <Motion> -x $x -y [expr {$y - 100}] -state 512
            e2eWhen {[lindex [tq posable get Window.main s] 0] > 4 * $::scale} {
                lassign [middle] x y
                event generate [w] <ButtonRelease-2> -x $x -y [expr {$y - 100}] -state 512
                holding off
                update
                watch button2 main
            }
        }
        # Tools > Zoom Window, then a click on the middle of the main window:
        # the zoom sub-window's own picture.
        proc zoomwindow {} {
            set menu .menubar.tools
            $menu invoke [$menu index "Zoom Window"]
            set ::windows [array names ::toglPath]
            lassign [middle] x y
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
            e2eWhen {[llength [array names ::toglPath]] > [llength $::windows]} {
                set name [lindex [lmap n [array names ::toglPath] {
                    if {$n in $::windows} continue
                    set n
                }] 0]
                set ::before {}
                watch zoomwindow $name
            }
        }
        set ::cases {wheel tall button2 zoomwindow}
        set ::answers {}
        proc next {} {
            if {[llength $::answers] / 2 >= [llength $::cases]} {
                finish $::answers
                return
            }
            framed
            set ::before [shownPicture main]
            after 300 [lindex $::cases [expr {[llength $::answers] / 2}]]
        }
        proc stage {} {
            tq widgets off
            tq loadobject @SCENE@
            whenSeen {[set ::black [bottomBlack [shownPicture]]] >= 0 && $::black < 0.01} {
                set ::framed [tq posable get Window.main xyzhprs]
                set ::size [wm geometry .]
                regsub {\+.*} $::size {} ::size
                next
            } [expr {[clock milliseconds] + 40000}]
        }
        @WINDOW@
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 300000] status pid errors
    list $status {*}[readFile $result]
} -result {0 wheel ok tall ok button2 ok zoomwindow ok}

file delete -force $base
cleanupTests
