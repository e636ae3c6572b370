# End-to-end runs of the saves the GUI offers, as a user meets them when a
# save fails: File > Save Scene, Notes > Save Notes As and the colour
# table editor's Save each say so in a message dialog that names the file
# and the reason. Under a file size limit (ulimit -f, here prlimit) a save
# larger than the limit is refused with its message (scene, notes, a
# picture, a movie), the old file stays whole, and the viewer goes on.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder saves

source [file join [file dirname [info script]] ../support/display.tcl]

testConstraint prlimit [expr {[auto_execok prlimit] ne ""}]

# Configuration-file text that defines, in the program:
# - saveThrough: chooses the menu entry (or invokes the button) of a save
#   with the file dialog answering the file given; answers the title and
#   text of the message dialog the save showed (read, then closed with its
#   OK button), or {} when it showed none ("escaped" and the message when
#   the save's error escaped it).
# - addNotes: adds notes, each with a long description.
set saveDefinition {
    proc ::messageDialog {} {
        foreach w [list .__tk__messagebox .notes.__tk__messagebox .cluted.__tk__messagebox] {
            if {[winfo exists $w] && [winfo ismapped $w]} {
                return $w
            }
        }
        return {}
    }
    proc ::watchDialog {} {
        set w [::messageDialog]
        if {$w ne ""} {
            set ::shown [list [wm title $w] [$w.msg cget -text]]
            $w.ok invoke
            return
        }
        set ::watching [after 50 ::watchDialog]
    }
    proc ::saveThrough {file args} {
        set ::target $file
        proc ::tk_getSaveFile {args} {return $::target}
        set ::shown {}
        ::watchDialog
        # The dialog is modal: the entry returns once it is closed. An
        # error that escapes the entry is answered as such.
        if {[llength $args] == 2} {
            lassign $args menu label
            set failed [catch {$menu invoke [$menu index $label]} message]
        } else {
            set failed [catch {[lindex $args 0] invoke} message]
        }
        after cancel $::watching
        return [expr {$failed ? [list escaped $message] : $::shown}]
    }
    # The files of the working folder but the notes' own backup.
    proc ::savedFiles {} {
        lsort [lsearch -all -inline -not [glob -nocomplain -tails -directory [pwd] *] \
                   notes_backup.tqnotes]
    }
    proc ::addNotes {count} {
        for {set i 0} {$i < $count} {incr i} {
            notesCommand add
            notesCommand changeDescription [string repeat "A note on station $i. " 10]
        }
    }
}

test e2e-saves-1.1 {a scene, notes or colour table save that fails says so in a dialog naming the file and the reason} -constraints {
    program display
} -setup {
    set dir [freshRun failing]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        "$saveDefinition\n[list set ::scene [file join $env(TETHYRA_SOURCE) data demo stations.tqx]]" {
        tq loadobject $::scene
        addNotes 2
        set missing [file join [pwd] missing]
        set answers [list \
            [saveThrough [file join $missing scene.tqx] .menubar.file "Save Scene..."] \
            [saveThrough [file join $missing notes.tqnotes] .menubar.notes "Save Notes As..."]]
        showClutEditor
        update
        .cluted.textures.list selection clear 0 end
        .cluted.textures.list selection set 0
        lappend answers [saveThrough [file join $missing table.clut] .cluted.textures.save]
        # The same saves where they can be written show nothing.
        lappend answers \
            [saveThrough [file join [pwd] scene.tqx] .menubar.file "Save Scene..."] \
            [saveThrough [file join [pwd] notes.tqnotes] .menubar.notes "Save Notes As..."] \
            [saveThrough [file join [pwd] table.clut] .cluted.textures.save] \
            [savedFiles]
        finish $answers
    }]
} -body {
    runAndRead $dir $result
} -cleanup {
    file delete -force $base
} -result [list 0 \
    [list "Save failed" "Cannot save [file join $base failing work missing scene.tqx]: no such file or directory"] \
    [list "Save failed" "Cannot write [file join $base failing work missing notes.tqnotes]: No such file or directory"] \
    [list "Save failed" "savetexture: cannot write [file join $base failing work missing table.clut]: No such file or directory"] \
    {} {} {} {notes.tqnotes scene.tqx table.clut}]

test e2e-saves-2.1 {under a file size limit a larger save is refused with its message, the old file stays, and the viewer goes on} -constraints {
    program display prlimit
} -setup {
    set dir [freshRun limited]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    # Forty small objects make a scene of some 3 KB, past the 2 KB limit.
    writeFile [file join $work pins.point] \
        "BEGIN POINTS 1.0 pins 1 XYZDCT origin 0 0 0\n0 0 10 1 R \"pin\""
    writeFile [file join $work scene.tqx] "<?xml version=\"1.0\"?>\n<TQ>\n</TQ>"
    # Whether a message is the one wanted: long messages would make the
    # answers themselves too large to write.
    set says {
        proc ::says {shown pattern} {
            expr {[string match $pattern [lindex $shown 1]] ? "refused" : $shown}
        }
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$says" {
        global toglPath
        for {set i 0} {$i < 40} {incr i} {
            tq loadobject [file join [pwd] pins.point]
        }
        addNotes 40
        set scene [file join [pwd] scene.tqx]
        set answers [list \
            [says [saveThrough $scene .menubar.file "Save Scene..."] \
                 "Cannot save $scene: file too large"] \
            [says [saveThrough [file join [pwd] notes.tqnotes] .menubar.notes "Save Notes As..."] \
                 "Cannot write *notes.tqnotes: File too large"]]
        # A picture and a movie, through the console's words.
        set w $toglPath(main)
        lappend answers [catch {$w screenShot 640 480 [file join [pwd] shot.tif]} message] \
            [string match "*shot.tif: *File too large*" $message]
        foreach {key value} [list width 640 height 480 fps 25 preview 0 useWatermark 0 \
                                 filename [file join [pwd] movie.mp4]] {
            $w videoRecorder set $key $value
        }
        set codes [catch {$w videoRecorder start}]
        for {set i 0} {$i < 20} {incr i} {
            lappend codes [catch {$w videoRecorder addFrame 1}] \
                [catch {$w videoRecorder recordFrame}]
        }
        lappend codes [catch {$w videoRecorder stop}]
        # Some step of the movie failed, and the window still answers.
        lappend answers [expr {1 in $codes}] [winfo exists $w] [savedFiles]
        finish $answers
    }]
} -body {
    lappend answers {*}[runAndRead $dir $result -under {prlimit --fsize=2048 --}]
    lappend answers [readFile [file join $work scene.tqx]]
} -cleanup {
    file delete -force $base
} -result [list 0 refused refused 1 1 1 1 {pins.point scene.tqx} \
               "<?xml version=\"1.0\"?>\n<TQ>\n</TQ>\n"]

cleanupTests
