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

# A point set's records as its file holds them: the lines after its
# LOCAL_ORIGIN line, each as numbers.
proc recordsOf {file} {
    set lines [split [string trim [readFile $file]] \n]
    set at [lsearch -glob $lines LOCAL_ORIGIN*]
    lmap line [lrange $lines [expr {$at + 1}] end] {
        lmap word $line {expr {double($word)}}
    }
}

# Configuration-file text that defines, in the program, reopened: answers
# the place of each object named and, saved from the reopened scene with
# tq saveobject into the folder given, the file of each.
set reopenDefinition {
    proc ::reopened {folder names} {
        set found {}
        foreach name $names {
            set id [idOf $name]
            if {$id eq ""} {
                lappend found $name missing
                continue
            }
            set copy [file join $folder $name.gdp]
            tq saveobject $id $copy
            lappend found $name [lmap v [tq posable get Object.$name xyz] {expr {double($v)}}]
        }
        return $found
    }
}

test e2e-saves-3.1 {File > Save Scene saves the objects it names first and tells which it could not, and why} -constraints {
    program display
} -setup {
    set dir [freshRun objects]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    # A point set in a folder the user cannot write.
    writeFile [file join $work ro stations.gdp] $gdp
    file attributes [file join $work ro stations.gdp] -permissions 0444
    file attributes [file join $work ro] -permissions 0555
    # One file that two scenes name.
    writeFile [file join $work shared.gdp] $gdp
    writeFile [file join $work first.tqx] {<TQ><Object filename="shared.gdp" label="one"/></TQ>}
    writeFile [file join $work second.tqx] {<TQ><Object filename="shared.gdp" label="two"/></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $saveDefinition {
        foreach file {ro/stations.gdp first.tqx second.tqx} {
            tq loadobject [file join [pwd] $file]
        }
        # Each made editable, moved, and a record moved.
        foreach {name x} {stations_gdp 10 one 20 two 30} {
            tq tellObject $name edit 1
            tq posable set Object.$name xyz $x 5 0
            tq tellObject $name position 1 $x 0.5 -7.25
        }
        # A point set made in the viewer.
        tq newobject DataPoints made_pts
        tq tellObject made_pts init 3
        foreach {i x y z} {0 1.5 2.5 -3.5 1 1700000000.25 7000000.125 -0.001 2 -4 5e-3 12} {
            tq tellObject made_pts position $i $x $y $z
        }
        set answers [list [saveThrough [file join [pwd] saved.tqx] .menubar.file "Save Scene..."] \
                         $::numEditedObjects]
        # Still edited: saving them again tells the same.
        lappend answers [catch {tq saveEdited} message] $message
        finish $answers
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition {
        e2eWhen {[idOf made_pts] ne "" && [idOf two] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] {stations_gdp one two made_pts}]]
        }
    }]
} -body {
    set answers [runAndRead $dir $result -under [e2eAsAUser]]
    # The files as saved: the one that could not be written as it was,
    # the shared one with the first object's edit, the made one beside.
    set saved [readFile [file join $work saved.tqx]]
    regexp {<Object filename="([^"]*)"[^>]*label="made_pts"} $saved - made
    lappend answers [recordsOf [file join $work ro stations.gdp]] \
        [recordsOf [file join $work shared.gdp]] [recordsOf [file join $work $made]]
    # Opened again in a fresh viewer.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work saved.tqx]] 1 end]
    foreach name {one two made_pts} {
        lappend answers [recordsOf [file join $work reopened $name.gdp]]
    }
    set answers
} -cleanup {
    file attributes [file join $work ro] -permissions 0755
    file delete -force $base
} -result [list 0 \
    [list "Save failed" "The scene was saved to [file join $base objects work saved.tqx], but not everything in it could be kept:
Can't save stations_gdp: cannot write [file join $base objects work ro stations.gdp]: Permission denied
Can't save two: [file join $base objects work shared.gdp] holds the edits of one, loaded from the same file; the edits of this one are in no file"] \
    2 1 "Can't save stations_gdp: cannot write [file join $base objects work ro stations.gdp]: Permission denied
Can't save two: [file join $base objects work shared.gdp] holds the edits of one, loaded from the same file; the edits of this one are in no file" \
    {{1.0 2.0 3.0} {4.0 5.0 6.0}} {{1.0 2.0 3.0} {20.0 0.5 -7.25}} \
    {{1.5 2.5 -3.5} {1700000000.25 7000000.125 -0.001} {-4.0 0.005 12.0}} \
    {stations_gdp {10.0 5.0 0.0} one {20.0 5.0 0.0} two {30.0 5.0 0.0} made_pts {0.0 0.0 0.0}} \
    {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {20.0 0.5 -7.25}} \
    {{1.5 2.5 -3.5} {1700000000.25 7000000.125 -0.001} {-4.0 0.005 12.0}}]

test e2e-saves-3.4 {of objects loaded from one file, tq saveEdited refuses the one that would write over the others' saved edits, until it reads the file again} -constraints {
    program display
} -setup {
    set dir [freshRun shared]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $work shared.gdp] \
        "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    foreach name {one two three} {
        writeFile [file join $work $name.tqx] "<TQ><Object filename=\"shared.gdp\" label=\"$name\"/></TQ>"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result {} {
        # Moved, made editable and a record changed.
        proc ::edit {name record x} {
            tq tellObject $name edit 1
            tq posable set Object.$name xyz $x 5 0
            tq tellObject $name position $record $x 0.5 -7.25
        }
        proc ::saved {} {
            set in [open [file join [pwd] shared.gdp]]
            set text [read $in]
            close $in
            lmap line [lrange [split [string trim $text] \n] end-1 end] {
                lmap v $line {expr {double($v)}}
            }
        }
        proc ::saveAll {} {
            list [catch {tq saveEdited} message] $message $::numEditedObjects [saved]
        }
        tq loadobject [file join [pwd] one.tqx]
        tq loadobject [file join [pwd] two.tqx]
        edit one 1 20
        edit two 1 30
        set answers [list [saveAll]]
        # A third read after the first saved: it holds that save.
        tq loadobject [file join [pwd] three.tqx]
        edit three 0 40
        lappend answers [saveAll]
        # The second read again holds both, and its edit saves.
        tq reloadobject [idOf two]
        edit two 0 50
        lappend answers [saveAll]
        # The first, edited again, is refused in turn; saved to the file
        # by name, it is written as asked.
        edit one 1 60
        lappend answers [saveAll] [tq saveobject [idOf one] [file join [pwd] shared.gdp]] \
            $::numEditedObjects [saved]
        finish $answers
    }]
} -body {
    runAndRead $dir $result
} -cleanup {
    file delete -force $base
} -result [list 0 \
    [list 1 "Can't save two: [file join $base shared work shared.gdp] holds the edits of one, loaded from the same file; the edits of this one are in no file" \
         1 {{1.0 2.0 3.0} {20.0 0.5 -7.25}}] \
    [list 1 "Can't save two: [file join $base shared work shared.gdp] holds the edits of one, loaded from the same file; the edits of this one are in no file" \
         1 {{40.0 0.5 -7.25} {20.0 0.5 -7.25}}] \
    [list 0 {} 0 {{50.0 0.5 -7.25} {20.0 0.5 -7.25}}] \
    [list 1 "Can't save one: [file join $base shared work shared.gdp] holds the edits of two, loaded from the same file; the edits of this one are in no file" \
         1 {{50.0 0.5 -7.25} {20.0 0.5 -7.25}}] \
    {} 0 {{1.0 2.0 3.0} {60.0 0.5 -7.25}}]

# The name of 80 CJK characters (240 bytes) with the rest given.
proc longName {rest} {
    return [string repeat \u6d77 80]$rest
}

test e2e-saves-3.2 {saves refuse a read-only file with the reason, write through links into the file named, keep modes, and write back the longest names} -constraints {
    program display
} -setup {
    set dir [freshRun files]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    writeFile [file join $work ro.gdp] $gdp
    file attributes [file join $work ro.gdp] -permissions 0444
    writeFile [file join $work data real.gdp] $gdp
    file link -symbolic [file join $work linked.gdp] data/real.gdp
    writeFile [file join $work [longName .gdp]] $gdp
    writeFile [file join $work locked.tqx] {<TQ/>}
    file attributes [file join $work locked.tqx] -permissions 0444
    writeFile [file join $work kept.tqx] {<TQ/>}
    file attributes [file join $work kept.tqx] -permissions 0640
    writeFile [file join $work scenes target.tqx] {<TQ/>}
    file link -symbolic [file join $work link.tqx] scenes/target.tqx
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $saveDefinition [string map \
        [list @LONG@ [list [longName .gdp]] @LONGSCENE@ [list [longName x.tqx]] @LONGNAME@ [list [longName _gdp]]] {
        foreach file [list ro.gdp linked.gdp @LONG@] {
            tq loadobject [file join [pwd] $file]
        }
        foreach {name x} [list ro_gdp 10 linked_gdp 20 @LONGNAME@ 30] {
            tq tellObject $name edit 1
            tq posable set Object.$name xyz $x 5 0
            tq tellObject $name position 1 $x 0.5 -7.25
        }
        set answers [list [catch {tq saveEdited} message] $message $::numEditedObjects]
        tq deleteobject [idOf ro_gdp]
        # The scene over a read-only scene, through a link, over a file of
        # its own mode, and under the longest name.
        foreach file {locked.tqx link.tqx kept.tqx @LONGSCENE@} {
            lappend answers [saveThrough [file join [pwd] $file] .menubar.file "Save Scene..."]
        }
        lappend answers [catch {tq savescene [file join [pwd] locked.tqx]} message] $message \
            [catch {tq savescene [file join [pwd] s@LONGSCENE@]} message] $message
        finish $answers
    }]]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition [string map \
        [list @LONGNAME@ [list [longName _gdp]]] {
        e2eWhen {[idOf @LONGNAME@] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] [list @LONGNAME@ linked_gdp]]]
        }
    }]]
} -body {
    set answers [runAndRead $dir $result -under [e2eAsAUser]]
    lappend answers [readFile [file join $work locked.tqx]] \
        [file attributes [file join $work locked.tqx] -permissions] \
        [file type [file join $work link.tqx]] \
        [string match {<?xml*data/real.gdp*} [readFile [file join $work scenes target.tqx]]] \
        [file attributes [file join $work kept.tqx] -permissions] \
        [file type [file join $work linked.gdp]] \
        [recordsOf [file join $work ro.gdp]] [recordsOf [file join $work data real.gdp]] \
        [recordsOf [file join $work [longName .gdp]]] \
        [lsort [glob -nocomplain -tails -directory $work *.saving*]]
    # The scene of the longest name opened again in a fresh viewer.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work [longName x.tqx]]] 1 end]
    lappend answers [recordsOf [file join $work reopened [longName _gdp.gdp]]] \
        [recordsOf [file join $work reopened linked_gdp.gdp]]
} -cleanup {
    file delete -force $base
} -result [list 0 1 "Can't save ro_gdp: cannot write [file join $base files work ro.gdp]: Permission denied" 1 \
    [list "Save failed" "Cannot save [file join $base files work locked.tqx]: permission denied"] \
    {} {} {} 1 "Can't save, error opening file: [file join $base files work locked.tqx]: Permission denied" 0 {} \
    "<TQ/>\n" 00444 link 1 00640 link \
    {{1.0 2.0 3.0} {4.0 5.0 6.0}} {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} {} \
    [list [longName _gdp] {30.0 5.0 0.0} linked_gdp {20.0 5.0 0.0}] \
    {{1.0 2.0 3.0} {30.0 0.5 -7.25}} {{1.0 2.0 3.0} {20.0 0.5 -7.25}}]

# Configuration-file text that defines, in the program:
# - mosaic: writes the grid of the sounding stream named (its tree's
#   mosaic) to the file given;
# - gridded: whether the grids of the streams named show their soundings
#   and have not changed since it was last asked (a tile shows what was
#   gridded into it at a later idle pass), each then written to the
#   file of the stream's name and the suffix.
set mosaicDefinition {
    proc ::mosaic {stream file} {
        set tree [lindex [regexp -inline "/object/(\\d+)\">\\d+: Tree<" \
                              [tq htmlInfo object [idOf $stream]]] 1]
        tq saveobject $tree $file
    }
    proc ::gridded {streams suffix} {
        set settled 1
        foreach stream $streams {
            set file [file join [pwd] $stream-$suffix.zelk]
            mosaic $stream $file
            set in [open $file]
            set text [read $in]
            close $in
            if {[string match "*LOCAL_ORIGIN * -1.000000\n*" $text] ||
                ![info exists ::lastGrid($stream)] || $::lastGrid($stream) ne $text} {
                set settled 0
            }
            set ::lastGrid($stream) $text
        }
        return $settled
    }
}

test e2e-saves-3.3 {a sounding stream's grid from live soundings comes back from the saved scene} -constraints {
    program display
} -setup {
    set dir [freshRun streams]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    # Forty soundings in the scene element grid one tile.
    set depths {}
    for {set i 0} {$i < 40} {incr i} {
        append depths "<Depth position=\"[expr {10 + $i}] 10 [expr {-1 - $i / 8.0}]\"/>"
    }
    writeFile [file join $work streams.tqx] "<TQ><Object type=\"XYZStream\" label=\"live\" handler=\"s\" resolution=\"1\" radius=\"0.5\">$depths</Object></TQ>"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$mosaicDefinition" {
        tq loadobject [file join [pwd] streams.tqx]
        tq newobject XYZStream made
        tq tellObject made initialize 1 s 0.5
        # Forty more arrive live into a second tile, timed as datagrams
        # are; as many into a stream made in the viewer.
        for {set i 0} {$i < 40} {incr i} {
            tq tellObject live addPoint [expr {110 + $i}] 10.25 [expr {-2.5 - $i / 16.0}] [expr {1000 + $i}]
            tq tellObject made addPoint [expr {10 + $i}] [expr {20 + $i / 4.0}] [expr {-3 - $i / 32.0}] nan
        }
        # A cell shows the soundings timed up to the scene's time: a time
        # after them all, held, shows each cell's last.
        tqtime stop
        tqtime set 5000
        e2eWhen {[gridded {live made} before]} {
            finish [list [saveThrough [file join [pwd] saved.tqx] .menubar.file "Save Scene..."]]
        }
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $mosaicDefinition {
        e2eWhen {[idOf made] ne "" && [idOf live] ne ""} {
            tqtime stop
            tqtime set 5000
            e2eWhen {[gridded {live made} after]} {
                # Soundings still grid into the stream made in the viewer.
                set ::afterMade $::lastGrid(made)
                tq tellObject made addPoint 60 20 -9 nan
                e2eWhen {[gridded made later] && $::lastGrid(made) ne $::afterMade} {finish {}}
            }
        }
    }]
} -body {
    set answers [runAndRead $dir $result]
    file delete $result
    lappend answers [lindex [runAndRead $dir $result -tethyra [file join $dir again] \
                                 [file join $work saved.tqx]] 0]
    foreach stream {live made} {
        set before [readFile [file join $work $stream-before.zelk]]
        lappend answers [regexp -inline {COLS_ROWS \d+ \d+} $before] \
            [expr {$before eq [readFile [file join $work $stream-after.zelk]]}]
    }
    lappend answers [expr {[readFile [file join $work made-later.zelk]] ne \
                               [readFile [file join $work made-after.zelk]]}]
} -cleanup {
    file delete -force $base
} -result {0 {} 0 {{COLS_ROWS 201 101}} 1 {{COLS_ROWS 101 101}} 1 1}

# Configuration-file text that defines, in the program:
# - editRecord: the object made editable (Allow Edit) and a record moved;
# - saveAll: tq saveEdited's code and answer, and the edited count;
# - openThrough: File > Open... with the file dialog answering the file
#   given; the title and text of the message dialog it showed, or {}.
set editDefinition {
    proc ::editRecord {name record x} {
        tq tellObject $name edit 1
        tq tellObject $name position $record $x 0.5 -7.25
    }
    proc ::saveAll {} {
        list [catch {tq saveEdited} message] $message $::numEditedObjects
    }
    proc ::openThrough {file} {
        set ::target $file
        proc ::tk_getOpenFile {args} {return $::target}
        set ::shown {}
        ::watchDialog
        .menubar.file invoke [.menubar.file index "Open..."]
        after cancel $::watching
        return $::shown
    }
}

# The clash message of a save refused for another object's saved edits.
proc heldBy {saver file holder} {
    return "Can't save $saver: $file holds the edits of $holder, loaded from the same file; the edits of this one are in no file"
}

test e2e-saves-4.1 {a saved edit stays the file's once the object that saved it is reloaded or deleted: another object read before it is refused until it reads the file again} -constraints {
    program display
} -setup {
    set dir [freshRun claims]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    # Two files, each named by two scenes.
    foreach {file first second} {shared.gdp one two kept.gdp a b} {
        writeFile [file join $work $file] $gdp
        foreach name [list $first $second] {
            writeFile [file join $work $name.tqx] "<TQ><Object filename=\"$file\" label=\"$name\"/></TQ>"
        }
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        foreach name {one two a b} {
            tq loadobject [file join [pwd] $name.tqx]
        }
        editRecord one 1 20
        editRecord a 1 40
        set answers [list [saveAll]]
        # The saver of one file reloaded, of the other deleted.
        tq reloadobject [idOf one]
        tq deleteobject [idOf a]
        editRecord two 1 30
        editRecord b 1 50
        lappend answers [saveAll] \
            [saveThrough [file join [pwd] saved.tqx] .menubar.file "Save Scene..."] $::numEditedObjects
        # Read again, each holds the saved edit, and its own saves.
        tq reloadobject [idOf two]
        tq reloadobject [idOf b]
        editRecord two 0 60
        editRecord b 0 70
        lappend answers [saveAll]
        finish $answers
    }]
} -body {
    set answers [runAndRead $dir $result]
    lappend answers [recordsOf [file join $work shared.gdp]] [recordsOf [file join $work kept.gdp]]
} -cleanup {
    file delete -force $base
} -result [list 0 {0 {} 0} \
    [list 1 "[heldBy two [file join $base claims work shared.gdp] one]\n[heldBy b [file join $base claims work kept.gdp] a]" 2] \
    [list "Save failed" "The scene was saved to [file join $base claims work saved.tqx], but not everything in it could be kept:\n[heldBy two [file join $base claims work shared.gdp] one]\n[heldBy b [file join $base claims work kept.gdp] a]"] \
    2 {0 {} 0} {{60.0 0.5 -7.25} {20.0 0.5 -7.25}} {{70.0 0.5 -7.25} {40.0 0.5 -7.25}}]

test e2e-saves-4.2 {a file of two names stays one file: a save writes it where it lies, and of two objects read through its two names the second is refused} -constraints {
    program display
} -setup {
    set dir [freshRun links]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    foreach {first second} {a/survey.gdp b/survey.gdp c/pair.gdp d/pair.gdp} {
        writeFile [file join $work $first] $gdp
        file mkdir [file dirname [file join $work $second]]
        file link -hard [file join $work $second] [file join $work $first]
    }
    writeFile [file join $work s scene.tqx] {<TQ/>}
    file mkdir [file join $work t]
    file link -hard [file join $work t scene.tqx] [file join $work s scene.tqx]
    foreach {scene file label} {one.tqx a/survey.gdp viaA twoA.tqx c/pair.gdp viaC twoB.tqx d/pair.gdp viaD} {
        writeFile [file join $work $scene] "<TQ><Object filename=\"$file\" label=\"$label\"/></TQ>"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        foreach scene {one.tqx twoA.tqx twoB.tqx} {
            tq loadobject [file join [pwd] $scene]
        }
        editRecord viaA 1 20
        editRecord viaC 1 30
        editRecord viaD 1 40
        finish [list [saveAll] [saveThrough [file join [pwd] s scene.tqx] .menubar.file "Save Scene..."]]
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition {
        e2eWhen {[idOf viaD] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] {viaA viaC viaD}]]
        }
    }]
} -body {
    set answers [runAndRead $dir $result -under [e2eAsAUser]]
    foreach {first second} {a/survey.gdp b/survey.gdp c/pair.gdp d/pair.gdp s/scene.tqx t/scene.tqx} {
        file stat [file join $work $first] one
        file stat [file join $work $second] other
        lappend answers [expr {$one(ino) == $other(ino) ? $one(nlink) : "split"}]
    }
    lappend answers [recordsOf [file join $work b survey.gdp]] [recordsOf [file join $work d pair.gdp]]
    # The scene opened in a fresh viewer by its other name.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work t scene.tqx]] 1 end]
    foreach name {viaA viaC viaD} {
        lappend answers [recordsOf [file join $work reopened $name.gdp]]
    }
    set answers
} -cleanup {
    file delete -force $base
} -result [list 0 \
    [list 1 [heldBy viaD [file join $base links work d pair.gdp] viaC] 1] \
    [list "Save failed" "The scene was saved to [file join $base links work s scene.tqx], but not everything in it could be kept:\n[heldBy viaD [file join $base links work d pair.gdp] viaC]"] \
    2 2 2 {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} \
    {viaA {0.0 0.0 0.0} viaC {0.0 0.0 0.0} viaD {0.0 0.0 0.0}} \
    {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}}]

# Giving files away takes root.
testConstraint root [expr {[exec id -u] eq "0"}]

test e2e-saves-4.3 {as another user, a file the user may write in a folder the user may not is saved where it lies: another user's folder, through a link, a shared sticky folder, a scene} -constraints {
    program display root
} -setup {
    set dir [freshRun theirs]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set scratch [file join $dir scratch]
    file mkdir $scratch
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    # Another user's files, each the user may write: in their folder, one
    # reached through a link in the user's own folder, one in a sticky
    # folder anyone may write; and a scene of theirs.
    foreach file {theirs/f.gdp theirs/g.gdp shared/h.gdp} {
        writeFile [file join $work $file] $gdp
    }
    writeFile [file join $work theirs scene.tqx] {<TQ/>}
    file mkdir [file join $work mine]
    file link -symbolic [file join $work mine g.gdp] ../theirs/g.gdp
    foreach file {theirs/f.gdp theirs/g.gdp shared/h.gdp theirs/scene.tqx} {
        file attributes [file join $work $file] -permissions 0666 -owner nobody
    }
    file attributes [file join $work theirs] -permissions 0755 -owner nobody
    file attributes [file join $work shared] -permissions 01777 -owner nobody
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        foreach {file x} {theirs/f.gdp 20 mine/g.gdp 30 shared/h.gdp 40} {
            tq loadobject [file join [pwd] $file]
            editRecord [string map {. _} [file tail $file]] 1 $x
        }
        finish [list [saveAll] [saveThrough [file join [pwd] theirs scene.tqx] .menubar.file "Save Scene..."]]
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition {
        e2eWhen {[idOf h_gdp] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] {f_gdp g_gdp h_gdp}]]
        }
    }]
} -body {
    set answers [runAndRead $dir $result -under [list env TMPDIR=$scratch {*}[e2eAsAUser]]]
    foreach file {theirs/f.gdp theirs/g.gdp shared/h.gdp} {
        lappend answers [recordsOf [file join $work $file]]
    }
    foreach file {theirs/f.gdp theirs/g.gdp shared/h.gdp theirs/scene.tqx} {
        lappend answers [file attributes [file join $work $file] -owner] \
            [file attributes [file join $work $file] -permissions]
    }
    lappend answers [file type [file join $work mine g.gdp]] \
        [lsort [glob -nocomplain -tails -directory [file join $work theirs] *]] \
        [glob -nocomplain -tails -directory [file join $work shared] *] \
        [glob -nocomplain -tails -directory $scratch *]
    # The scene opened again in a fresh viewer.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work theirs scene.tqx]] 1 end]
    foreach name {f_gdp g_gdp h_gdp} {
        lappend answers [recordsOf [file join $work reopened $name.gdp]]
    }
    set answers
} -cleanup {
    file delete -force $base
} -result [list 0 {0 {} 0} {} \
    {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} {{1.0 2.0 3.0} {40.0 0.5 -7.25}} \
    nobody 00666 nobody 00666 nobody 00666 nobody 00666 link {f.gdp g.gdp scene.tqx} h.gdp {} \
    {f_gdp {0.0 0.0 0.0} g_gdp {0.0 0.0 0.0} h_gdp {0.0 0.0 0.0}} \
    {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} {{1.0 2.0 3.0} {40.0 0.5 -7.25}}]

test e2e-saves-4.4 {a scene is written with names read from its own folder, another directory refused; a scene opened without all it names says so} -constraints {
    program display
} -setup {
    set dir [freshRun folders]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $work data p.gdp] \
        "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    file mkdir [file join $work out]
    writeFile [file join $work mixed.tqx] \
        {<TQ><Object filename="data/p.gdp" label="kept"/><Object filename="data/gone.gdp" label="gone"/></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        tq loadobject [file join [pwd] data p.gdp]
        set answers {}
        # Another folder than the scene's own is refused, nothing written;
        # the scene's own folder, however spelled, is taken.
        lappend answers [catch {tq savescene out/s.tqx data} message] $message \
            [catch {tq buildscene data out/b.tqx} message] $message \
            [lsort [glob -nocomplain -tails -directory out *]] \
            [catch {tq savescene out/s.tqx out} message] $message \
            [catch {tq buildscene [file join [pwd] out .] out/b.tqx} message] $message
        set ::answers $answers
        tq clearScene
        e2eWhen {[tq address list Posable.Object] eq ""} {
            lappend ::answers [openThrough [file join [pwd] mixed.tqx]] [expr {[idOf kept] ne ""}]
            finish $::answers
        }
    }]
    # A fresh viewer opens each saved scene: its point set comes.
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result {} {
        proc ::openEach {scenes answers} {
            if {$scenes eq ""} {
                finish $answers
                return
            }
            lappend answers [catch {tq loadobject [file join [pwd] [lindex $scenes 0]]} message] $message \
                [expr {[idOf p_gdp] ne ""}]
            tq clearScene
            e2eWhen {[tq address list Posable.Object] eq ""} [list ::openEach [lrange $scenes 1 end] $answers]
        }
        ::openEach {out/s.tqx out/b.tqx} {}
    }]
} -body {
    set answers [runAndRead $dir $result]
    file delete $result
    lappend answers {*}[runAndRead $dir $result -tethyra [file join $dir again]]
} -cleanup {
    file delete -force $base
} -result [list 0 \
    1 "Can't save out/s.tqx: the names in a scene are read from the scene's own folder, [file join $base folders work out], and the directory data is another: give that folder, or none" \
    1 "Can't save out/b.tqx: the names in a scene are read from the scene's own folder, [file join $base folders work out], and the directory data is another: give that folder, or none" \
    {} 0 {} 0 {} \
    [list "Open failed" "The scene [file join $base folders work mixed.tqx] was loaded, but not everything in it could be:\n[file join $base folders work data gone.gdp]: cannot open file"] 1 \
    0 0 {} 1 0 {} 1]

test e2e-saves-4.5 {File > Save Scene keeps pins, strips and a tube whose only edits are their places, which its elements hold} -constraints {
    program display
} -setup {
    set dir [freshRun held]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $work pins.point] \
        "BEGIN POINTS 1.0 pins 1 XYZDCT origin 0 0 0\n0 0 10 1 R \"pin\""
    writeFile [file join $work sheet.strip] "sheet 1 0 0 0 0 0 0 10 10 0\n4 0 0 0 10 0 0 0 10 0 10 10 0\n"
    writeFile [file join $work track.tube] "BEGIN TUBE 1.0\nN_RECORDS 3\nXYZ 2\nDIA 2\nCOLOR 1 0 0 0 0 1\nLOCAL_ORIGIN 0 0 0\n0 0 0 0.25 3\n10 0 0 1 1\n20 0 0 0 1"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        foreach {file x} {pins.point 100 sheet.strip 200 track.tube 300} {
            tq loadobject [file join [pwd] $file]
            set name [string map {. _} $file]
            tq tellObject $name edit 1
            tq posable set Object.$name xyz $x 5 -2.5
        }
        # Their own files cannot take them, as ever.
        set answers [list [lindex [saveAll] 0] $::numEditedObjects]
        lappend answers [saveThrough [file join [pwd] saved.tqx] .menubar.file "Save Scene..."] \
            $::numEditedObjects [saveAll]
        finish $answers
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result {} {
        e2eWhen {[idOf track_tube] ne ""} {
            finish [lmap name {pins_point sheet_strip track_tube} {
                lmap v [tq posable get Object.$name xyz] {expr {double($v)}}
            }]
        }
    }]
} -body {
    set answers [runAndRead $dir $result]
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work saved.tqx]] 1 end]
} -cleanup {
    file delete -force $base
} -result {0 1 3 {} 0 {0 {} 0} {100.0 5.0 -2.5} {200.0 5.0 -2.5} {300.0 5.0 -2.5}}

# The words to put before the program (runTethyra's -under) so that it is
# killed (SIGKILL, as a crash, the out-of-memory killer or a power cut
# ends it) at its second write of bytes at a place in the file given: a
# save written where the file lies writes its new bytes there a megabyte
# at a time. Run as a user (e2eAsAUser).
proc killedAtSecondWriteInto {file} {
    list strace -f -qq -o /dev/null -P $file -e trace=pwrite64 \
        -e inject=pwrite64:signal=KILL:when=2 {*}[e2eAsAUser]
}
testConstraint strace [expr {[auto_execok strace] ne ""}]

# What a load (opening 1) or a save (0) of a file says when a save of it
# did not end and left its old bytes in the copy given.
proc interruptedSave {copy opening} {
    return "a save of it was interrupted, or is under way: [expr {$opening ? {it may hold part of its new contents over the old; } : {}}]what it held before that save is kept whole in $copy (put that copy back in its place, or remove it if the file is whole, then [expr {$opening ? {open} : {save}}] it again)"
}

# A point set of the records given in its keyword form.
proc manyPoints {count} {
    set text "BEGIN DATA_POINTS 1.0\nN_RECORDS $count\nXYZ\nLOCAL_ORIGIN 0 0 0"
    for {set i 0} {$i < $count} {incr i} {
        append text "\n[expr {$i % 1000}].5 [expr {$i / 1000}].25 -[expr {1 + $i % 7}].125"
    }
    return $text
}

test e2e-saves-5.1 {a save written where the file lies, killed as it writes (tq saveEdited, tq savescene, File > Save Scene), leaves the old bytes whole in a copy that a fresh viewer finds: opening or saving the file says so and names it; put back, the file opens as it was} -constraints {
    program display strace
} -setup {
    set dir [freshRun killed]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set home [file join $dir home]
    # A point set of two names (2.4 MB), a scene of two names and a scene
    # the user may write in a folder the user may not (each 1.9 MB: a
    # sounding stream's soundings).
    writeFile [file join $work a big.gdp] [manyPoints 100000]
    file mkdir [file join $work b]
    file link -hard [file join $work b big.gdp] [file join $work a big.gdp]
    set depths {}
    for {set i 0} {$i < 50000} {incr i} {
        append depths "<Depth position=\"[expr {10 + $i % 300}].5 [expr {10 + $i / 300}].25 -[expr {1 + $i % 7}].125\"/>"
    }
    set scene "<TQ><Object type=\"XYZStream\" label=\"live\" handler=\"s\" resolution=\"1\" radius=\"0.5\">$depths</Object></TQ>"
    writeFile [file join $work s scene.tqx] $scene
    file mkdir [file join $work t]
    file link -hard [file join $work t scene.tqx] [file join $work s scene.tqx]
    writeFile [file join $work shut menu.tqx] $scene
    file attributes [file join $work shut menu.tqx] -permissions 0666
    file attributes [file join $work shut] -permissions 0555
    foreach file {a/big.gdp s/scene.tqx shut/menu.tqx} {
        set unsaved($file) [readFile [file join $work $file]]
    }
    writeFile [file join $dir k1 Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        tq loadobject [file join [pwd] a big.gdp]
        editRecord big_gdp 1 20
        finish [saveAll]
    }]
    writeFile [file join $dir k2 Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        tq loadobject [file join [pwd] s scene.tqx]
        finish [catch {tq savescene [file join [pwd] s scene.tqx]}]
    }]
    writeFile [file join $dir k3 Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        tq loadobject [file join [pwd] shut menu.tqx]
        finish [saveThrough [file join [pwd] shut menu.tqx] .menubar.file "Save Scene..."]
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        set answers {}
        lappend answers [catch {tq loadobject [file join [pwd] a big.gdp]} message] $message \
            [openThrough [file join [pwd] s scene.tqx]] \
            [catch {tq savescene [file join [pwd] s scene.tqx]} message] $message \
            [saveThrough [file join [pwd] shut menu.tqx] .menubar.file "Save Scene..."] \
            [catch {tq loadobject [file join [pwd] shut menu.tqx]} message] $message \
            [tq address list Posable.Object]
        # The copy put back in its place: the file opens as it was.
        file rename -force [file join [pwd] a big.gdp.saving.old] [file join [pwd] a big.gdp]
        lappend answers [catch {tq loadobject [file join [pwd] a big.gdp]} message] $message
        tq saveobject [idOf big_gdp] [file join [pwd] back.gdp]
        finish $answers
    }]
} -body {
    # Each killed as its save writes the new bytes over the old.
    set answers {}
    foreach {run file} {k1 a/big.gdp k2 s/scene.tqx k3 shut/menu.tqx} {
        lappend answers [lindex [runTethyra $dir -tethyra [file join $dir $run] \
                                     -under [killedAtSecondWriteInto [file join $work $file]]] 0]
    }
    # Each file holds a megabyte of new bytes over the old; the old bytes
    # are whole in a copy beside it, or in the user's state folder for the
    # file in the folder the user may not write.
    set kept [glob -nocomplain -directory [file join $home .local state tethyra saves] menu.tqx.*.saving.old]
    foreach {file copy} [list a/big.gdp [file join $work a big.gdp.saving.old] \
                             s/scene.tqx [file join $work s scene.tqx.saving.old] \
                             shut/menu.tqx [lindex $kept 0]] {
        set now [readFile [file join $work $file]]
        lappend answers [expr {$now ne $unsaved($file)}] \
            [expr {[string range $now 1048576 end] eq [string range $unsaved($file) 1048576 end]}] \
            [expr {[readFile $copy] eq $unsaved($file)}]
    }
    # The file of two names is one still.
    file stat [file join $work a big.gdp] bigA
    file stat [file join $work b big.gdp] bigB
    lappend answers [llength $kept] [expr {$bigA(ino) == $bigB(ino)}] $bigB(nlink)
    # A fresh viewer finds each copy.
    lappend answers {*}[runAndRead $dir $result -tethyra [file join $dir again] -under [e2eAsAUser]]
    lappend answers [lrange [recordsOf [file join $work back.gdp]] 0 2]
    # The state folder's copy, by the name it was found under.
    string map [list [lindex $kept 0] KEPT] $answers
} -cleanup {
    file attributes [file join $work shut] -permissions 0755
    file delete -force $base
} -result [list killed killed killed 1 1 1 1 1 1 1 1 1 1 1 2 0 \
    1 "Problem loading [file join $base killed work a big.gdp]: [interruptedSave [file join $base killed work a big.gdp.saving.old] 1]" \
    [list "Open failed" "Problem loading [file join $base killed work s scene.tqx]: [interruptedSave [file join $base killed work s scene.tqx.saving.old] 1]"] \
    1 "Can't save, error opening file: [file join $base killed work s scene.tqx]: [interruptedSave [file join $base killed work s scene.tqx.saving.old] 0]" \
    [list "Save failed" "Cannot save [file join $base killed work shut menu.tqx]: [interruptedSave KEPT 0]"] \
    1 "Problem loading [file join $base killed work shut menu.tqx]: [interruptedSave KEPT 1]" {} \
    0 {} {{0.5 0.25 -1.125} {1.5 0.25 -2.125} {2.5 0.25 -3.125}}]

# The refusal of a save to a file that changed since its object read it.
proc changedSince {saver file} {
    return "Can't save $saver: $file is no longer the file this object read: it was written, touched, replaced or renamed since; the edits of this one are in no file"
}

test e2e-saves-5.2 {of two objects loaded from one file, the second's save stays refused once the first saved, whatever befell the file since: touched, the same bytes written over it, a name of it removed (tq saveEdited, tq savescene, File > Save Scene)} -constraints {
    program display
} -setup {
    set dir [freshRun befell]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    foreach file {touch.gdp same.gdp f.gdp} {
        writeFile [file join $work $file] $gdp
    }
    file link -hard [file join $work g.gdp] [file join $work f.gdp]
    # Two scenes name each file; the file of two names is read through
    # each name.
    foreach {scene file label} {t1 touch.gdp touchA t2 touch.gdp touchB s1 same.gdp sameA s2 same.gdp sameB
                                n1 f.gdp nameA n2 g.gdp nameB} {
        writeFile [file join $work $scene.tqx] "<TQ><Object filename=\"$file\" label=\"$label\"/></TQ>"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        foreach scene {t1 t2 s1 s2 n1 n2} {
            tq loadobject [file join [pwd] $scene.tqx]
        }
        editRecord touchA 1 20
        editRecord sameA 1 30
        editRecord nameA 1 40
        set answers [list [saveAll]]
        # Another program touches one file, writes the same bytes over
        # another (a sync client, a backup restored) and removes a name of
        # the third.
        file mtime touch.gdp [expr {[file mtime touch.gdp] + 10}]
        file copy same.gdp same.new
        file rename -force same.new same.gdp
        file delete f.gdp
        editRecord touchB 1 50
        editRecord sameB 1 60
        editRecord nameB 1 70
        lappend answers [saveAll] \
            [catch {tq savescene [file join [pwd] saved.tqx]} message] $message $::numEditedObjects \
            [saveThrough [file join [pwd] menu.tqx] .menubar.file "Save Scene..."] $::numEditedObjects
        # Read again, each holds its file, and its edit is saved beside the
        # first's.
        foreach name {touchB sameB nameB} {
            tq reloadobject [idOf $name]
        }
        editRecord touchB 0 80
        editRecord sameB 0 90
        editRecord nameB 0 100
        tq deleteobject [idOf nameA]
        lappend answers [saveAll] [saveThrough [file join [pwd] final.tqx] .menubar.file "Save Scene..."]
        finish $answers
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition {
        e2eWhen {[idOf nameB] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] {touchA touchB sameA sameB nameB}]]
        }
    }]
} -body {
    set answers [runAndRead $dir $result]
    foreach file {touch.gdp same.gdp g.gdp} {
        lappend answers [recordsOf [file join $work $file]]
    }
    # The scene opened again in a fresh viewer.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work final.tqx]] 1 end]
    foreach name {touchA touchB sameA sameB nameB} {
        lappend answers [recordsOf [file join $work reopened $name.gdp]]
    }
    set answers
} -cleanup {
    file delete -force $base
} -result [list 0 {0 {} 0} \
    [list 1 "[heldBy touchB [file join $base befell work touch.gdp] touchA]\n[changedSince sameB [file join $base befell work same.gdp]]\n[heldBy nameB [file join $base befell work g.gdp] nameA]" 3] \
    1 "The scene was saved to [file join $base befell work saved.tqx], but not everything in it could be kept:\n[heldBy touchB [file join $base befell work touch.gdp] touchA]\n[changedSince sameB [file join $base befell work same.gdp]]\n[heldBy nameB [file join $base befell work g.gdp] nameA]" 3 \
    [list "Save failed" "The scene was saved to [file join $base befell work menu.tqx], but not everything in it could be kept:\n[heldBy touchB [file join $base befell work touch.gdp] touchA]\n[changedSince sameB [file join $base befell work same.gdp]]\n[heldBy nameB [file join $base befell work g.gdp] nameA]"] 3 \
    {0 {} 0} {} \
    {{80.0 0.5 -7.25} {20.0 0.5 -7.25}} {{90.0 0.5 -7.25} {30.0 0.5 -7.25}} {{100.0 0.5 -7.25} {40.0 0.5 -7.25}} \
    {touchA {0.0 0.0 0.0} touchB {0.0 0.0 0.0} sameA {0.0 0.0 0.0} sameB {0.0 0.0 0.0} nameB {0.0 0.0 0.0}} \
    {{80.0 0.5 -7.25} {20.0 0.5 -7.25}} {{80.0 0.5 -7.25} {20.0 0.5 -7.25}} \
    {{90.0 0.5 -7.25} {30.0 0.5 -7.25}} {{90.0 0.5 -7.25} {30.0 0.5 -7.25}} {{100.0 0.5 -7.25} {40.0 0.5 -7.25}}]

testConstraint acl [expr {[auto_execok setfacl] ne "" && [auto_execok getfacl] ne "" &&
                          [auto_execok setfattr] ne "" && [auto_execok getfattr] ne ""}]

# A file's rights as a list: its access list (getfacl's entries), its
# mode, its attribute user.checked and whether the user nobody may write
# it.
proc rightsOf {file} {
    list [split [string trim [exec getfacl -c $file 2>/dev/null]] \n] \
        [file attributes $file -permissions] \
        [exec getfattr --only-values -n user.checked $file 2>/dev/null] \
        [expr {![catch {exec setpriv --reuid=65534 --regid=65534 --clear-groups test -w $file}]}]
}

test e2e-saves-5.3 {a save keeps the file's access list and extended attributes and gives its group no wider access (tq saveEdited, tq savescene, File > Save Scene); another user's file stays theirs} -constraints {
    program display acl root
} -setup {
    set dir [freshRun rights]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 2\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3\n4 5 6"
    writeFile [file join $work f.gdp] $gdp
    writeFile [file join $work theirs.gdp] $gdp
    writeFile [file join $work scene.tqx] {<TQ/>}
    writeFile [file join $work menu.tqx] {<TQ/>}
    # The group may read, a colleague (nobody) may write: the mode's group
    # bits are the list's mask.
    foreach file {f.gdp scene.tqx menu.tqx} {
        file attributes [file join $work $file] -permissions 0640
        exec setfacl -m u:nobody:rw [file join $work $file]
        exec setfattr -n user.checked -v "by a colleague" [file join $work $file]
    }
    # Another user's file the user may write, in the user's own folder.
    file attributes [file join $work theirs.gdp] -permissions 0666 -owner nobody -group nogroup
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$editDefinition" {
        tq loadobject [file join [pwd] f.gdp]
        tq loadobject [file join [pwd] theirs.gdp]
        editRecord f_gdp 1 20
        editRecord theirs_gdp 1 30
        finish [list [saveAll] [catch {tq savescene [file join [pwd] scene.tqx]} message] $message \
                    [saveThrough [file join [pwd] menu.tqx] .menubar.file "Save Scene..."]]
    }]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result $reopenDefinition {
        e2eWhen {[idOf theirs_gdp] ne ""} {
            file mkdir [file join [pwd] reopened]
            finish [list [reopened [file join [pwd] reopened] {f_gdp theirs_gdp}]]
        }
    }]
    set rightsAtFirst [rightsOf [file join $work f.gdp]]
} -body {
    set answers [list $rightsAtFirst {*}[runAndRead $dir $result -under [e2eAsAUser]]]
    foreach file {f.gdp scene.tqx menu.tqx} {
        lappend answers [rightsOf [file join $work $file]]
    }
    lappend answers [file attributes [file join $work theirs.gdp] -owner] \
        [file attributes [file join $work theirs.gdp] -group] \
        [recordsOf [file join $work f.gdp]] [recordsOf [file join $work theirs.gdp]] \
        [lsort [glob -tails -directory $work *]]
    # The scene opened again in a fresh viewer.
    file delete $result
    lappend answers {*}[lrange [runAndRead $dir $result -tethyra [file join $dir again] \
                                    [file join $work menu.tqx]] 1 end]
    foreach name {f_gdp theirs_gdp} {
        lappend answers [recordsOf [file join $work reopened $name.gdp]]
    }
    set answers
} -cleanup {
    file delete -force $base
} -result [list \
    {{user::rw- user:nobody:rw- group::r-- mask::rw- other::---} 00660 {by a colleague} 1} \
    0 {0 {} 0} 0 {} {} \
    {{user::rw- user:nobody:rw- group::r-- mask::rw- other::---} 00660 {by a colleague} 1} \
    {{user::rw- user:nobody:rw- group::r-- mask::rw- other::---} 00660 {by a colleague} 1} \
    {{user::rw- user:nobody:rw- group::r-- mask::rw- other::---} 00660 {by a colleague} 1} \
    nobody nogroup {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}} \
    {f.gdp menu.tqx scene.tqx theirs.gdp} \
    {f_gdp {0.0 0.0 0.0} theirs_gdp {0.0 0.0 0.0}} \
    {{1.0 2.0 3.0} {20.0 0.5 -7.25}} {{1.0 2.0 3.0} {30.0 0.5 -7.25}}]

cleanupTests
