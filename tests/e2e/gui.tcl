# End-to-end runs of the GUI as a user works it: File > Open of a file no
# object type reads shows the reason in a message dialog over the window;
# a chart opened that way is listed under one name, button 3 on its row
# posts its menu, and every entry of the object list's menu reaches the
# chart and its features (Goto moves the view onto the feature); selecting
# in the list shows the selected object's information alone, from its top.
# An object's attribute panel closes with the object, at any depth. Of two
# objects of one name, the menu of the one clicked in the main window acts
# on it alone, as do its attribute panel, the links of its information page
# and the menu its id posts. What is typed into the notes panel's fields is
# kept in the notes, saved and read back.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder gui

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-gui-1.1 {a failed open says why in a dialog; the list's menus and panel work on a chart} -constraints {
    program display
} -setup {
    set dir [freshRun gui]
    set result [file join $dir result.txt]
    writeFile [file join $dir work notes.md] "# not a scene object"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @CELL@ [list [file join $env(TETHYRA_SOURCE) data charts harbour.000]] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # Every node of the object list below a node, depth first.
        proc ::listNodes {tree node} {
            set all {}
            foreach child [$tree children $node] {
                lappend all $child {*}[::listNodes $tree $child]
            }
            return $all
        }
        proc ::nodeNamed {tree text} {
            foreach node [::listNodes $tree {}] {
                if {[$tree item $node -text] eq $text} {
                    return $node
                }
            }
            return {}
        }
        # Invokes every entry of the posted object menu; answers the
        # labels of the entries that failed, with their messages.
        proc ::invokeEveryEntry {} {
            set failed {}
            .objectMenu unpost
            for {set i 0} {$i <= [.objectMenu index end]} {incr i} {
                if {[.objectMenu type $i] ne "command" ||
                    [.objectMenu entrycget $i -state] eq "disabled"} {
                    continue
                }
                if {[catch {.objectMenu invoke $i} message]} {
                    lappend failed [.objectMenu entrycget $i -label] $message
                }
            }
            return $failed
        }
        proc ::report {} {
            global objframe infoText
            set answers [list dialog $::dialogText opened $::opened]
            set tree $objframe.objects.listframe.objTree
            set chart [::nodeNamed $tree harbour_000]
            set buoy [::nodeNamed $tree Red_Nun_2]
            lappend answers listed [expr {$chart ne "" && $buoy ne ""}]
            # Button 3 on the chart's row posts the chart's menu.
            $tree see $chart
            update
            lassign [$tree bbox $chart] rowX rowY rowWidth rowHeight
            event generate $tree <Button-3> -x [expr {$rowX + 5}] -y [expr {$rowY + $rowHeight / 2}]
            lappend answers clicked [.objectMenu entrycget 0 -label]
            .objectMenu unpost
            # The list's menu of the chart and of a feature deep below it.
            set ::problems {}
            foreach node [list $chart $buoy] {
                objectTreeMenu $node
                lappend answers menu [::invokeEveryEntry]
            }
            lappend answers backgroundErrors $::problems
            # Two selections in the list: the panel holds the second alone.
            selectTreeObject $tree [list $chart]
            selectTreeObject $tree [list $buoy]
            set text [$infoText get 1.0 end]
            lappend answers panel [list [string match "Type:*Name:\tRed_Nun_2\n*" $text] \
                [regexp -all {Type:} $text] [lindex [$infoText yview] 0]]
            # The feature's Goto ran last but for its hud entries: the view
            # stands on the feature (its place as the panel prints it).
            lassign [tq posable get Window.main xyz] x y
            regexp {Base Position:\t([-0-9.e+]+), ([-0-9.e+]+),} $text -> bx by
            lappend answers goto [expr {abs($x - $bx) < 1 && abs($y - $by) < 1}]
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1000 {
            # Background errors are collected, not printed, from here on.
            proc ::bgerror {{message ""}} {lappend ::problems $message}
            # The dialog is read and closed once it is up.
            set ::dialogText {}
            after 500 {
                set ::dialogText [.__tk__messagebox.msg cget -text]
                .__tk__messagebox.ok invoke
            }
            openFileShowingProblems [file join [pwd] notes.md]
            set ::opened [openFileShowingProblems @CELL@]
            e2eWhen {[llength [tq address list Posable.Object]] > 0} ::report
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    list $status [dict get $answers dialog] [dict get $answers opened] \
        [dict get $answers listed] [dict get $answers clicked] [lrange $answers 8 11] \
        [dict get $answers backgroundErrors] \
        [dict get $answers goto] [dict get $answers panel]
} -result [list 0 "Problem loading [file join $base gui work notes.md]: no object type reads .md" \
               1 1 {S57 harbour_000} {menu {} menu {}} {} 1 {1 1 0.0}]

# Configuration-file text shared by the runs below: the object list's nodes
# by their text, the object menu's entries invoked as a click on them does,
# and the user's keys typed into a field that has the focus (with
# e2eWindowDefinition's focusOn).
set guiUserDefinition {
    proc ::listNodes {tree node} {
        set all {}
        foreach child [$tree children $node] {
            lappend all $child {*}[::listNodes $tree $child]
        }
        return $all
    }
    proc ::nodeNamed {text} {
        set tree $::objframe.objects.listframe.objTree
        foreach node [::listNodes $tree {}] {
            if {[$tree item $node -text] eq $text} {
                return $node
            }
        }
        return {}
    }
    # The entry of the posted object menu with that label, chosen.
    proc ::choose {label} {
        .objectMenu unpost
        .objectMenu invoke [.objectMenu index $label]
        update
    }
    # The object list's menu of the node, then its entry.
    proc ::listMenu {node label} {
        objectTreeMenu $node
        ::choose $label
    }
    # Keys typed into the widget once it has the focus.
    proc ::typeInto {widget keys} {
        focusOn $widget
        foreach key $keys {
            event generate $widget <KeyPress> -keysym $key
            event generate $widget <KeyRelease> -keysym $key
        }
        update
    }
    # The keysyms that type the text.
    proc ::keysOf {text} {
        lmap c [split $text ""] {expr {$c eq " " ? "space" : $c}}
    }
}

test e2e-gui-2.1 {an attribute panel closes with its object, however it goes} -constraints {
    program display
} -setup {
    set dir [freshRun panels]
    set result [file join $dir result.txt]
    writeFile [file join $dir work panels.tqx] {<?xml version="1.0"?>
<TQ>
  <Collection label="alone"/>
  <Collection label="grp"><Collection label="inner"/></Collection>
  <Collection label="kept"/>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result] \
        @WINDOW@ $e2eWindowDefinition @USER@ $guiUserDefinition] {
        @WHEN@
        @REPORT@
        @WINDOW@
        @USER@
        # The titles of the attribute panels on the screen.
        proc ::panelsShown {} {
            lsort [lmap w [winfo children .] {
                if {![string match .attributePanel* $w] || ![winfo ismapped $w]} continue
                wm title $w
            }]
        }
        proc ::stage {} {
            # The list's nodes are the objects' ids.
            lassign [lmap name {alone grp inner kept} {::nodeNamed $name}] alone grp inner kept
            # Attributes from each one's menu in the object list.
            foreach node [list $alone $inner $kept] {
                ::listMenu $node Attributes
            }
            e2eWhen {[llength [::panelsShown]] == 3} [list ::deleteAll $alone $grp]
        }
        # Deleted: one object; the collection that holds another; then
        # the whole scene. The panels left after each.
        proc ::deleteAll {alone grp} {
            set answers [list [::panelsShown]]
            foreach command [list [list tq deleteobject $alone] [list tq deleteobject $grp] \
                                 {tq clearScene}] {
                {*}$command
                update
                lappend answers [::panelsShown]
            }
            finish $answers
        }
        after 1000 {e2eWhen {[::nodeNamed inner] ne ""} ::stage}
    }]
} -body {
    lassign [runTethyra $dir panels.tqx] status pid errors
    list $status {*}[readFile $result]
} -result [list 0 [list {Attributes: .Posable.Object.alone} {Attributes: .Posable.Object.grp.inner} \
                       {Attributes: .Posable.Object.kept}] \
               {{Attributes: .Posable.Object.grp.inner} {Attributes: .Posable.Object.kept}} \
               {{Attributes: .Posable.Object.kept}} {}]

test e2e-gui-3.1 {of two objects of one name, the menu, panel and page of each act on it} -constraints {
    program display
} -setup {
    set dir [freshRun sameName]
    set result [file join $dir result.txt]
    # Two red spheres of one file name from two folders, 5 to the left and
    # to the right of the start view's line of sight, 100 ahead.
    foreach {folder x} {survey-a -5 survey-b 5} {
        writeFile [file join $dir work $folder stations.gdp] [join [list "BEGIN DATA_POINTS 1.0" \
            "N_RECORDS 1" XYZ "GLYPH COLUMN 4" "COLOR CODE 5" "SIZE COLUMN 6" \
            "LOCAL_ORIGIN $x 100 0" "0 0 0 SPH R 1"] \n]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result] \
        @SHOT@ $e2eWindowDefinition @USER@ $guiUserDefinition] {
        @WHEN@
        @REPORT@
        @SHOT@
        @USER@
        # A failed step ends the run with its message.
        proc ::bgerror {{message ""}} {finish [list error $message]}
        # The red pixels of the main window's picture left and right of its
        # middle, and the middle of those on the right: {left right {x y}}.
        proc ::spheres {} {
            set shot [renderedShot]
            set middle [expr {[image width $shot] / 2}]
            lassign {0 0 0 0} left right sumX sumY
            for {set y 0} {$y < [image height $shot]} {incr y 2} {
                for {set x 0} {$x < [image width $shot]} {incr x 2} {
                    lassign [$shot get $x $y] r g b
                    if {$r > 100 && $g < 90 && $b < 90} {
                        if {$x < $middle} {
                            incr left
                        } else {
                            incr right
                            incr sumX $x
                            incr sumY $y
                        }
                    }
                }
            }
            set centre [expr {$right ? [list [expr {$sumX / $right}] [expr {$sumY / $right}]] : {}}]
            list $left $right $centre
        }
        proc ::stage {} {
            tq widgets off
            tqtime stop
            foreach pose {xyzhprs Hxyzhprs} {
                tq posable set Window.main $pose 0 0 0 0 0 0 1
            }
            e2eWhen {[lindex [::spheres] 0] > 20 && [lindex [::spheres] 1] > 20} ::clickSecond
        }
        # The user clicks the right sphere (the second object) and asks for
        # its menu with button 3 there; chooses Hide, then Attributes.
        proc ::clickSecond {} {
            global toglPath
            set w $toglPath(main)
            lassign [::spheres] - - centre
            lassign $centre x y
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
            event generate $w <ButtonPress-3> -x $x -y $y
            event generate $w <ButtonRelease-3> -x $x -y $y
            update
            if {![winfo exists .objectMenu] || ![winfo ismapped .objectMenu]} {
                finish noMenu
                return
            }
            set ::answers [list [.objectMenu entrycget 0 -label]]
            ::choose Hide
            e2eWhen {[lindex [::spheres] 1] == 0} [list ::hidden $x $y]
        }
        proc ::hidden {x y} {
            global toglPath
            lassign [::spheres] left right
            lappend ::answers [expr {$left > 20}] $right
            set w $toglPath(main)
            event generate $w <ButtonPress-3> -x $x -y $y
            event generate $w <ButtonRelease-3> -x $x -y $y
            update
            ::choose Attributes
            # The first object's Attributes from the object list.
            set tree $::objframe.objects.listframe.objTree
            set ids [lsort -integer [lmap node [::listNodes $tree {}] {
                if {[$tree item $node -text] ne "stations_gdp"} continue
                set node
            }]]
            lassign $ids first second
            ::listMenu $first Attributes
            update
            # Each panel shows its own object: the first one visible, the
            # second hidden.
            foreach id $ids {
                set rows $::attributePanels($id).rows
                set visible {}
                foreach name [winfo children $rows] {
                    if {[winfo class $name] eq "Label" && [$name cget -text] eq "visible"} {
                        set visible [$rows.value[string range $name [string length $rows.name] end] get]
                    }
                }
                lappend ::answers $visible
            }
            # The information pages: the second one's links to its pose
            # name it by its id, the first one's keep the address.
            foreach id $ids {
                lappend ::answers [string map [list /object/$first /object/FIRST \
                                                    /object/$second /object/SECOND] \
                    [regexp -all -inline {/address/[^"]*|/object/\d+} [tq htmlInfo object $id]]]
            }
            # The second one's menu asked for by its id (as the console
            # asks): its show brings it back.
            tq postobjectmenu $second
            ::choose show
            e2eWhen {[lindex [::spheres] 1] > 20} ::shownAgain
        }
        proc ::shownAgain {} {
            lassign [::spheres] left right
            lappend ::answers [expr {$left > 20}] [expr {$right > 20}]
            finish $::answers
        }
        after 1000 {e2eWhen {[llength [tq address list Posable.Object]] == 2} ::stage}
    }]
} -body {
    lassign [runTethyra $dir survey-a/stations.gdp survey-b/stations.gdp] status pid errors
    list $status {*}[readFile $result]
} -result [list 0 {DataPoints stations_gdp} 1 0 1 0 \
               {/address/.Posable.Object.stations_gdp /object/FIRST /address/.Posable.Object.stations_gdp} \
               {/object/SECOND /object/SECOND /object/SECOND} 1 1]

test e2e-gui-4.1 {what is typed into the notes panel is kept, saved and read back} -constraints {
    program display
} -setup {
    set dir [freshRun notes]
    set result [file join $dir result.txt]
    set saved [file join $dir work kept.tqnotes]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @SAVED@ [list $saved] @WHEN@ $e2eWhenDefinition @REPORT@ [e2eReportDefinition $result] \
        @WINDOW@ $e2eWindowDefinition @USER@ $guiUserDefinition] {
        @WHEN@
        @REPORT@
        @WINDOW@
        @USER@
        # A failed step ends the run with its message.
        proc ::bgerror {{message ""}} {finish [list error $message]}
        # The notes list's labels, in its order.
        proc ::labels {} {
            set list $Notes::left.listScroll.list
            lmap item [$list items] {$list itemcget $item -text}
        }
        # What the detail fields show: label, codes, description.
        proc ::fields {} {
            list [$Notes::details.name.e get] [$Notes::codes.one get] [$Notes::codes.two get] \
                [$Notes::codes.three get] [$Notes::details.textScroll.text get 1.0 end-1c]
        }
        # A click on the list's note of that number.
        proc ::clickNote {number} {
            # The list draws its items when idle.
            update
            set canvas $Notes::left.listScroll.list.c
            lassign [$canvas bbox [lindex [$canvas find withtag n:$number] 0]] x0 y0 x1 y1
            set x [expr {($x0 + $x1) / 2}]
            set y [expr {($y0 + $y1) / 2}]
            event generate $canvas <Enter> -x $x -y $y
            event generate $canvas <Motion> -x $x -y $y
            event generate $canvas <ButtonPress-1> -x $x -y $y
            event generate $canvas <ButtonRelease-1> -x $x -y $y
            update
        }
        proc ::stage {} {
            .menubar.notes invoke [.menubar.notes index "Show Notes"]
            e2eWhen {[winfo ismapped .notes]} ::type
        }
        proc ::type {} {
            # A note: its label "0" erased and typed anew, two codes and a
            # description. Then a second note, and the first clicked again.
            $Notes::left.buttons.add invoke
            ::typeInto $Notes::details.name.e [list BackSpace {*}[::keysOf Wreck]]
            ::typeInto $Notes::codes.one [::keysOf A1]
            ::typeInto $Notes::codes.three [::keysOf C3]
            ::typeInto $Notes::details.textScroll.text [::keysOf {Hull upright}]
            set answers [list [::labels]]
            $Notes::left.buttons.add invoke
            lappend answers [::labels] [::fields]
            ::clickNote 0
            lappend answers [::fields]
            # Save Notes As, to the file the user names; File > Open reads
            # it back as two more notes.
            proc ::tk_getSaveFile {args} {return @SAVED@}
            proc ::tk_getOpenFile {args} {return @SAVED@}
            .menubar.notes invoke [.menubar.notes index "Save Notes As..."]
            .menubar.file invoke [.menubar.file index "Open..."]
            lappend answers [::labels]
            ::clickNote 2
            lappend answers [::fields]
            finish $answers
        }
        after 1000 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped $toglPath(main)]} ::stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set text [readFile $saved]
    list $status {*}[readFile $result] \
        [regexp {<Note label="Wreck" code1="A1" code2="" code3="C3" [^>]*>Hull upright</Note>} $text]
} -result {0 Wreck {Wreck 1} {1 {} {} {} {}} {Wreck A1 {} C3 {Hull upright}} {Wreck 1 Wreck 1} {Wreck A1 {} C3 {Hull upright}} 1}

file delete -force $base
cleanupTests
