# End-to-end run of the GUI as a user works it: File > Open of a file no
# object type reads shows the reason in a message dialog over the window;
# a chart opened that way is listed under one name, button 3 on its row
# posts its menu, and every entry of the object list's menu reaches the
# chart and its features (Goto moves the view onto the feature); selecting
# in the list shows the selected object's information alone, from its top.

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

file delete -force $base
cleanupTests
