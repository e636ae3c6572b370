# End-to-end colour-table editor and key: neither window exists after
# start-up; the Textures menu's procedures build them; their widgets answer
# the editor's sub-commands on the built-in table, the key steps with the
# arrow keys, presses in the sliders and the hue field set the colours the
# window's size gives, and the dialog's list learns of grid and lattice
# textures loaded through tq loadobject. (clutcolours.tcl reads an edited
# colour back from the main window's picture.)

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder cluteditor

# The configuration: once the GUI is up, everything below runs in the
# program and the answers go to the result file as a dictionary.
set editorConf {
    proc ::answer {key value} {
        lappend ::answers $key $value
    }
    # The hexcone conversion, written again here from its definition.
    proc ::hsvToRgb {h s v} {
        if {$s == 0} {
            set c [expr {int($v * 255)}]
            return [list $c $c $c]
        }
        if {$h == 360} {set h 0}
        set h [expr {$h / 60.0}]
        set i [expr {int(floor($h))}]
        set f [expr {$h - $i}]
        set p [expr {$v * (1 - $s)}]
        set q [expr {$v * (1 - $s * $f)}]
        set t [expr {$v * (1 - $s * (1 - $f))}]
        switch -- $i {
            0 {set rgb [list $v $t $p]}
            1 {set rgb [list $q $v $p]}
            2 {set rgb [list $p $v $t]}
            3 {set rgb [list $p $q $v]}
            4 {set rgb [list $t $p $v]}
            default {set rgb [list $v $p $q]}
        }
        return [lmap c $rgb {expr {int($c * 255)}}]
    }
    proc ::editorChecks {} {
        answer builtAtStart [list [winfo exists .cluted] [winfo exists .key]]
        showClutEditor
        showColorKey
        update
        answer builtAfterShow [list [winfo exists .cluted.gl] [winfo exists .key.innards.togl]]
        set ed .cluted.gl
        set key .key.innards.togl
        answer end [$ed clutelement end getHeight]
        answer at [$ed clutelement @-5 getColor]
        answer missing [list [catch {$ed clutelement 40 index} m] $m]
        answer notInteger [list [catch {$ed clutelement x1 index} m] $m]
        answer setColor [$ed clutelement 0 setColor 10 20]
        answer usageKey [list [catch {$ed keydisplay} m] $m]
        answer usageElement [list [catch {$ed clutelement 0} m] $m]
        answer loadAlone [catch {$ed loadtexture}]
        $key keydisplay max 40
        answer max [list [$key keydisplay min 50] [$key keydisplay max]]
        answer units [list [$key keydisplay units feet] [$key keydisplay units 7]]
        $key keydisplay units 0
        $key keydisplay step 10
        set steps {}
        foreach i {1 2 3} {
            $key keyboard 5 5 0 Right 0 65363
            lappend steps [$key keydisplay step]
        }
        answer steps $steps
        # Emptying the table under the editor, then editing its current entry.
        $ed clearclut
        $ed setclutelement 7
        answer afterClear [$ed clutelement 0 getHeight]
        answer badExtents [list [catch {$ed modifyclutextents 10 10}] [$ed clutelement 0 getHeight]]
        answer badStep [list [catch {$ed createclutrange 10 0 0}] [$ed clutelement end index]]
        answer unknownId [catch {$ed editclut 999999}]
        set tableId [lindex [split [lindex $::textureList 0]] 0]
        # The scene's table (clearclut left one entry at 0) with a second
        # entry far above: the sea floor takes the colour of the first.
        $ed addclutelement 100000
        $ed editclut $tableId
        update
        set w [winfo width $ed]
        set h [winfo height $ed]
        # The red slider at 70 % of the height.
        set y [expr {$h - int(0.7 * $h)}]
        set yUp [expr {$h - $y}]
        $ed mouse [expr {int(0.425 * $w)}] $y 0 1 0
        $ed mouse [expr {int(0.425 * $w)}] $y 0 1 1
        answer red [list [lindex [$ed clutelement @0 getColor] 0] \
                        [expr {int(($yUp - 0.45 * $h) * 255 / (0.5 * $h))}]]
        # The hue field at 75 % across, with the value of the colour there.
        lassign [$ed clutelement @0 getColor] r g b
        set value [expr {max($r, $g, $b) / 255.0}]
        set x [expr {int(0.75 * $w)}]
        set hue [expr {($yUp - 0.45 * $h) * 360 / (0.5 * $h)}]
        set sat [expr {($x - 0.65 * $w) / (0.2 * $w)}]
        $ed mouse $x $y 0 1 0
        $ed mouse $x $y 0 1 1
        answer hue [list [lrange [$ed clutelement @0 getColor] 0 2] [hsvToRgb $hue $sat $value]]
        # Textures the dialog lists.
        tq loadobject $::gridFile
        tq loadobject $::latFile
        answer listed [list [llength [lsearch -all -glob $::textureList "* - grid.grid"]] \
                           [llength [lsearch -all -glob $::textureList "* - dots.lat"]] \
                           [.cluted.textures.list size]]
        # Saving the selected table into a folder that does not exist: the
        # message dialog says why (the file dialog and the message box are
        # stubs that answer the file and note the message).
        set ::unwritable [file join $::resultFile.missing table.clut]
        proc ::tk_getSaveFile args {return $::unwritable}
        proc ::tk_messageBox args {lappend ::messages $args; return ok}
        set ::messages {}
        .cluted.textures.list selection clear 0 end
        .cluted.textures.list selection set 0
        ClutEd::save
        set shown [lindex $::messages 0]
        answer saveProblem [list [llength $::messages] [dict get $shown -title] \
                                [expr {[dict get $shown -message] eq
                                       "savetexture: cannot write $::unwritable: No such file or directory"}] \
                                [dict get $shown -parent] \
                                [file exists $::unwritable]]
    }
    e2eWhen {[info exists ::mainWindow] && [winfo width $::mainWindow] > 100 &&
             [llength [tq address list Posable.Object]] > 0} {
        set ::answers {}
        if {[catch ::editorChecks message]} {
            answer error $message
        }
        set out [open $::resultFile w]
        puts $out $::answers
        close $out
        tq exit
    }
}

test e2e-cluteditor-1.1 {the editor and key are built on show and answer as the user drives them} -constraints {
    program
} -setup {
    set dir [freshRun editor]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    file copy [file join [file dirname [info script]] ../../data/demo/seabed.zelk] $work
    writeFile [file join $work grid.grid] "begin grid 1.0\nimage\nwidth 64\nheight 64\nmaingrid\nlinewidth 3"
    writeFile [file join $work dots.lat] "BEGIN LATTICE 1.0\nimage width 64 height 64\nlattice rows 2 cols 2"
    writeFile [file join $dir tethyra Tethyra.conf] [join [list \
        [list set ::resultFile $result] [list set ::gridFile [file join $work grid.grid]] \
        [list set ::latFile [file join $work dots.lat]] $e2eWhenDefinition $editorConf] \n]
} -body {
    lassign [runTethyra $dir seabed.zelk] status pid errors
    set answers [readFile $result]
    set found {}
    foreach key {error builtAtStart builtAfterShow end at missing notInteger setColor usageKey
                 usageElement loadAlone max units steps afterClear badExtents badStep unknownId
                 listed saveProblem} {
        if {[dict exists $answers $key]} {
            set value [dict get $answers $key]
            # The dialog's list holds the scene's other textures too.
            if {$key eq "listed"} {
                set value [lrange $value 0 1]
            }
            lappend found $key $value
        }
    }
    set red [dict get $answers red]
    set hue [dict get $answers hue]
    list $status $found [expr {[lindex $red 0] == [lindex $red 1]}] \
        [expr {[lindex $hue 0] eq [lindex $hue 1]}]
} -result [list 0 [list builtAtStart {0 0} builtAfterShow {1 1} \
    end 9000.000000 at {161 255 230 255} missing [list 1 "Could not find element 40\n"] \
    notInteger [list 1 "Could not find element x1\n"] setColor {10 20 59 255} \
    usageKey [list 1 "usage:\n.cluted.gl keydisplay {step | min | max | midtics | align | bg | fg | units | buffer} \[<value>\]\n"] \
    usageElement [list 1 "usage:\n.cluted.gl clutElement {<index> | @<height> | end} {getHeight | setHeight | getColor | setColor | delete | index} \[<value>\]...\n"] \
    loadAlone 1 max {50.000000 60.000000} units {2 7} steps {5.000000 1.000000 0.500000} \
    afterClear 7.000000 badExtents {1 7.000000} badStep {1 0} unknownId 1 \
    listed {1 1} saveProblem {1 {Save failed} 1 .cluted 0}] 1 1]

cleanupTests
