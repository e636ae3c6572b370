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

cleanupTests
