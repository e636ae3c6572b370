# End-to-end start-up of the real program: it starts under the test's X
# display with temporary HOME, TETHYRA and working directories, runs the
# configuration files it finds, brings up the GUI, answers `tq` from a
# configuration file and ends through `tq exit` with status 0.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder startup

source [file join [file dirname [info script]] ../support/display.tcl]

set appdirOfProgram [file normalize [file join [file dirname $bin] ../lib/Tethyra]]

# What a configuration file does once the GUI is up: write the answers of a
# few commands into a result file as a list, then ask the program to end.
proc reportingConf {resultFile {extra {}}} {
    return [string map [list @RESULT@ [list $resultFile] @EXTRA@ $extra] {
        @EXTRA@
        after 500 {
            set out [open @RESULT@ w]
            lappend answers ping [tq ping]
            lappend answers tq [list [catch {tq} message] [string range $message 0 28]]
            lappend answers nosuch [list [catch {tq nosuch} message] [lindex [split $message \n] 0]]
            lappend answers log [list [catch {tq log "e2e log entry"} message] $message]
            lappend answers guiMode $::guiMode appdir $::appdir
            lappend answers confOrder [expr {[info exists ::confOrder] ? $::confOrder : {}}]
            lappend answers window [expr {[info exists ::mainWindow] ? $::mainWindow : {}}]
            puts $out $answers
            close $out
            tq exit
        }
    }]
}

test e2e-startup-1.1 {a run answers tq from its configuration and ends through tq exit; the default colour table is found} -constraints {
    program
} -setup {
    set dir [freshRun plain]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [reportingConf $result]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    set lines [split $errors \n]
    list $status [lindex $lines 0] [expr {[lindex $lines 1] eq " 1 main: Starting Tethyra PID: $pid"}] \
        [dict get $answers ping] [dict get $answers tq] [dict get $answers nosuch] \
        [dict get $answers log] [dict get $answers guiMode] \
        [expr {[dict get $answers appdir] eq $::appdirOfProgram}] \
        [expr {[dict get $answers window] ne ""}] \
        [expr {[lsearch -exact $lines " 1 tcl: e2e log entry"] >= 0}] \
        [regexp {default\.clut|Creating default clut} $errors]
} -result {0 { 0: started logging} 1 pong {1 {valid options are as follows:}} {1 {tq: Unknown option: nosuch.}} {0 {}} orb 1 1 1 0}

test e2e-startup-1.2 {every configuration file found is sourced, the working directory's last} -constraints {
    program
} -setup {
    set dir [freshRun order]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] {lappend ::confOrder tethyra}
    writeFile [file join $dir home .Tethyra Tethyra.conf] {lappend ::confOrder home}
    writeFile [file join $dir work Tethyra.conf] [reportingConf $result {lappend ::confOrder work}]
} -body {
    lassign [runTethyra $dir] status pid errors
    set found [lsearch -all -inline -glob [split $errors \n] "*Tethyra.conf found in*"]
    list $status [dict get [readFile $result] confOrder] [llength $found] \
        [string match "* 1 tcl: Tethyra.conf found in [file join $dir tethyra] " [lindex $found 0]] \
        [string match "* 1 tcl: Tethyra.conf found in ~/.Tethyra/ " [lindex $found 1]] \
        [string match "* 1 tcl: Tethyra.conf found in working directory " [lindex $found 2]]
} -result {0 {tethyra home work} 3 1 1 1}

test e2e-startup-2.1 {the switches choose the start-up script and GUI mode} -constraints {
    program
} -setup {
    set modes {}
} -body {
    foreach {switches name} {-wall wall -cp cp {-nav -cp} cp {-cp -nav} nav} {
        set dir [freshRun mode-$name]
        set result [file join $dir result.txt]
        # The nav script leaves appdir empty: its configuration names it.
        writeFile [file join $dir tethyra Tethyra.conf] \
            [reportingConf $result [list set ::appdir $::appdirOfProgram]]
        lassign [runTethyra $dir {*}$switches] status
        lappend modes $status [dict get [readFile $result] guiMode]
    }
    set modes
} -result {0 wall 0 cp 0 cp 0 nav}

test e2e-startup-2.2 {other arguments are files to load, not switches} -constraints {
    program
} -setup {
    set dir [freshRun files]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [reportingConf $result]
} -body {
    lassign [runTethyra $dir first.tqx -wall second.zelk] status
    list $status [dict get [readFile $result] guiMode]
} -result {0 wall}

test e2e-startup-3.1 {a failing configuration file reports its error and start-up goes on} -constraints {
    program
} -setup {
    set dir [freshRun broken]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] {
        lappend ::confOrder before
        error "deliberately broken configuration"
        lappend ::confOrder after
    }
    writeFile [file join $dir work Tethyra.conf] [reportingConf $result {lappend ::confOrder work}]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status [dict get [readFile $result] confOrder] \
        [string match "*deliberately broken configuration\n    while executing*" $errors] \
        [string match "*Tethyra.conf found in [file join $dir tethyra] *" $errors]
} -result {0 {before work} 1 1}

# What the program evaluates in the GUI script, called as the program calls
# it; each answer is the call's result or error text.
set guiCalls {
    {addtexture {1 - default clut}}
    {addOption "Interactivity Hint" cascade {Full 0.0 Half 0.5} interactivityHint}
    {addOption {Subwindow Perspective Tracking} checkbutton {} viewMovesWithWindow}
    {addOption {}}
    {addOption {Widget Options} cascade {} widgets}
    {addOption { Compass} checkbutton {redisplay} widgetCompass 1 0 widgets}
    {redisplay}
    {appendObjectInfo "Type:\tDemo\n"}
    {clearObjectInfo}
    {addobj end root 7 demoObject Demo}
    {addobj end 7 8 child Demo}
    {removeobj 8}
    {createObjectMenu Demo {{Hide} hide {} {} {show} show}}
    {setWorkspaceLocation main {1.00, 2.00, 3.00}}
    {setWorkspaceHeading main 330.00}
    {setWorkspacePitch main 12.50}
    {updateLatLon 1 {00'00.00"N} 2 {00'00.00"E}}
    {updateLatLon 1 {00'00.00"N} 2 {00'00.00"E} 1.000000 2.000000}
    {updateDepth 000.0m} {updateDistance 010.0m} {updateBearing 090} {updaterBearing 000}
    {updateETR {  ---:--:--}}
    {paneForget 1} {panePack $pathPlanWindow 1} {paneForget 1} {panePack $bridgeWindow 1}
    {expr {[lindex [.pane panes] 1] eq $objframe && $readout(main,location) eq "1.00, 2.00, 3.00"}}
    {ProgressDlg .objProgress -maximum 100 -variable objProg -title "Loading demo..." -parent .}
    {Dialog::configure .objProgress -title "Loading more..."}
    {destroy .objProgress}
    {beginRecord} {endRecord} {beginPlayback} {updatePlaybackTime 1.5} {endPlayback}
    {$Notes::left.listScroll.list insert 1 1 -text "1" -image bitmap_notes_red_ball}
    {$Notes::left.listScroll.list selection set 1}
    {$Notes::details.name.e delete 0 end; $Notes::details.name.e insert 0 "1"}
    {$Notes::details.time.e insert 0 "0.000000"; $Notes::details.position.e insert 0 "1 2 3"}
    {$Notes::details.textScroll.text insert end "a note"}
    {$Notes::codes.one insert 0 "a"; $Notes::codes.two insert 0 "b"; $Notes::codes.three insert 0 "c"}
    {$Notes::left.listScroll.list delete 1}
    {global objframe; $objframe.objects.listframe.objTree exists 7}
    {global mainWindow; $mainWindow idleCallBack}
}

test e2e-startup-4.1 {the GUI script offers what the program calls} -constraints {
    program
} -setup {
    set dir [freshRun gui]
    set result [file join $dir gui.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map \
        [list @RESULT@ [list $result] @CALLS@ [list $guiCalls]] {
        after 500 {
            set objProg 0
            set answers {}
            foreach call @CALLS@ {
                catch {uplevel #0 $call} message
                lappend answers $message
            }
            lappend answers [lsort [info procs bgerror]] [info exists toglPath(main)] \
                [expr {$toglPath(main) eq $mainWindow}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
    }]
} -body {
    lassign [runTethyra $dir] status
    list $status [readFile $result]
} -result [list 0 "[lrepeat 27 {}] 1 .objProgress [lrepeat 7 {}] 1 [lrepeat 6 {}] 1 {} bgerror 1 1\n"]

test e2e-startup-4.2 {tqnotes fills the GUI's notes panel and writes the backup} -constraints {
    program display
} -setup {
    set dir [freshRun notes]
    set result [file join $dir notes.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # A note takes the time bar's time, which reads 0 until the bar's
        # first update.
        after 500 {e2eWhen {$::currentTQtime != 0} {
            set answers {}
            tqnotes add
            set list $Notes::left.listScroll.list
            lappend answers [$list selection get]
            tqnotes changeLabel {x"; exit; "}
            lappend answers [$list items] [$list itemcget 0 -text] \
                [$Notes::details.name.e get] \
                [expr {abs([$Notes::details.time.e get] - [clock seconds]) < 3600}] \
                [file exists notes_backup.tqnotes]
            tqnotes delete
            lappend answers [$list items] [$Notes::details.name.e get]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir] status
    list $status [readFile $result]
} -result [list 0 "0 0 {x\"; exit; \"} 0 1 1 {} {}\n"]

test e2e-startup-5.1 {the options menu holds the zoom cascade and the widgets' check buttons} -constraints {
    program
} -setup {
    set dir [freshRun options]
    set result [file join $dir options.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result]] {
        after 500 {
            set menu .menubar.options
            set answers {}
            foreach label {{Zooming Interface} {Widget Options}} {
                set sub [$menu entrycget [$menu index $label] -menu]
                set entries {}
                for {set i 0} {$i <= [$sub index last]} {incr i} {
                    set entry [list [$sub type $i] [$sub entrycget $i -label] \
                                   [$sub entrycget $i -variable]]
                    if {[$sub type $i] eq "radiobutton"} {
                        lappend entry [$sub entrycget $i -value]
                    } else {
                        lappend entry [$sub entrycget $i -command] \
                            [$sub entrycget $i -onvalue] [$sub entrycget $i -offvalue]
                    }
                    lappend entries $entry
                }
                lappend answers $entries
            }
            # The menu's entries set the linked variables the program reads.
            set sub [$menu entrycget [$menu index {Widget Options}] -menu]
            $sub invoke 0
            lappend answers $::widgetCompass
            set sub [$menu entrycget [$menu index {Zooming Interface}] -menu]
            $sub invoke 2
            lappend answers $::zoomInterface
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
    }]
} -body {
    lassign [runTethyra $dir] status
    list $status {*}[readFile $result]
} -result [list 0 {{radiobutton { Use "Shift" Key to Zoom Out} zoomInterface 1} {radiobutton { Throttle Zoom} zoomInterface 2} {radiobutton { Reverse Throttle Zoom} zoomInterface 4}} {{checkbutton { Compass} widgetCompass redisplay 1 0} {checkbutton { Horizontal Scale} widgetHScale redisplay 1 0} {checkbutton { Vertical Scale} widgetVScale redisplay 1 0} {checkbutton { Lighting Control} widgetLighting redisplay 1 0} {checkbutton { Shallow Angle Compensation} widgetShallow redisplay 1 0}} 0 4]

# Files opened on the command line whose readers quote their contents in
# the log: a DXF drawing with an entity named with escape sequences (one
# clears the screen, one retitles the terminal), a scene whose element
# names a type with a line feed, a line of the log's own form after it and
# a C1 control (CSI), and a measuring frame with a keyword holding an
# escape sequence (a reader that writes its own line, not the logger's).
# The log holds each quote with those bytes escaped: no control byte but
# the line feeds ending its lines, no line the program did not write.
test e2e-startup-6.1 {what files quote reaches the log with its control bytes escaped} -constraints {
    program display
} -setup {
    set dir [freshRun quoted]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work forged.tqx] "<TQ><Object type=\"Nope&#10; 1 main: forged entry&#155;\[31m\"/></TQ>"
    set entity "SPLAT\x1b\[2J\x1b\]0;owned\x07"
    set pairs [list 0 SECTION 2 ENTITIES 0 $entity 8 0 \
                   0 LINE 8 0 62 1 10 0 20 0 30 0 11 100 21 0 31 0 0 ENDSEC 0 EOF]
    set text ""
    foreach {code value} $pairs {
        append text $code \n $value \n
    }
    writeFile [file join $work quoted.dxf] $text
    writeFile [file join $work frame.cga] "BEGIN COORD 1.0\nBOGUS\x1b\[5m\nDIMENSIONS XYZ 300 600 50\n"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        e2eWhen {[llength [tq address list Posable.Object]] >= 1} {
            set out [open @RESULT@ w]
            puts $out [expr {[llength [tq address list Posable.Object]] >= 1}]
            close $out
            tq exit
        }
    }]
} -body {
    # In one idle pass, in order: the drawing is last.
    lassign [runTethyra $dir forged.tqx frame.cga quoted.dxf] status pid errors
    list $status [string trim [readFile $result]] \
        [regexp {type Nope\\x0a 1 main: forged entry\\xc2\\x9b\[31m} $errors] \
        [regexp {SPLAT\\x1b\[2J\\x1b\]0;owned\\x07 not supported} $errors] \
        [regexp {Invalid keyword BOGUS\\x1b\[5M} $errors] \
        [regexp -all -line {^ 1 main: forged} $errors] \
        [regexp -all {[\x00-\x08\x0b-\x1f\x7f]|\u009b} $errors]
} -result {0 1 1 1 1 0 0}

file delete -force $base
cleanupTests
