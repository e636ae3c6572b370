# End-to-end runs of the colour-table editor's table management, driven as
# a user drives the dialog (its list, buttons, entry fields and file
# dialog, answered through its own file name field and OK button), with
# the colours read from the main window's picture of a ramp of heights
# from -1000 to 1000 m, seen straight down:
# - Stretch with Upper at or below Lower is refused with a message in the
#   status line, the ramp keeps its colours and Save writes the table as
#   it was;
# - New Table lists the new table, which the scene draws with, under a
#   name of its own: chosen and edited, it colours the ramp;
# - Load... of a second depth.clut from another folder lists it under a
#   name of its own: chosen and made the default, its colours show; the
#   same file again is refused with a message.
# - scenes whose Texture elements name tables of one file name from other
#   folders (a/depth.clut red, b/depth.clut blue), opened with tq
#   loadobject, through File > Open or named by a scene: each table is
#   listed once, b's as "depth.clut (2)", and each scene's ramp, which
#   names "depth.clut", shows its own scene's table; a third scene naming
#   a's file by another path lists nothing more and its ramp shows a's.
# And each kind that copies colours out of a table (point, line and
# triangle sets coloured by an attribute, a curtain of table samples)
# follows the colour the user gives the table's entry with the editor's
# sliders, at the next frame, whether the table is the scene's default or
# the object's own (Use on Object). (The terrain, drawn through the table,
# is e2e.clutcolours's.)

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder cluttables
source [file join [file dirname [info script]] ../support/display.tcl]

# In the program: the dialog driven as a user drives it, and the ramp's
# colours from west to east along the middle of the window.
set tableLooks [string cat $tableKindLooks {
    # The colours of the window's middle row from west to east, each once
    # for a run of at least 3 pixels alike (a 2000 m ramp 0.8 of the
    # window wide).
    proc ::rampColours {picture} {
        set row [lindex $picture [expr {[llength $picture] / 2}]]
        set runs {}
        set last {}
        set length 0
        foreach word $row {
            if {$word eq "#000000"} {
                continue
            }
            set name [colourName $word]
            if {$name eq $last} {
                incr length
                if {$length == 3 && [lindex $runs end] ne $name} {
                    lappend runs $name
                }
            } else {
                set last $name
                set length 1
            }
        }
        return $runs
    }
    # Runs the script once the picture has settled (the same twice), each
    # look a frame drawn anew: what the table now holds, whether or not
    # the window had been asked to draw.
    set ::last {}
    proc ::steady {} {
        set previous $::last
        $::toglPath(main) render
        set ::last [mainPicture]
        expr {$::last eq $previous && [llength [rampColours $::last]]}
    }
    proc ::afterSettling {script} {
        set ::last {}
        whenSeen {[steady]} $script
    }
    # The dialog's list entry that reads so, chosen as a click chooses it;
    # false when there is none.
    proc ::choose {pattern} {
        set list .cluted.textures.list
        set index [lsearch -glob [$list get 0 end] $pattern]
        if {$index < 0} {
            return 0
        }
        $list selection clear 0 end
        $list selection set $index
        return 1
    }
    proc ::press {button} {
        $button invoke
        update
    }
    # A field typed over, as the user types.
    proc ::type {entry text} {
        $entry delete 0 end
        $entry insert 0 $text
    }
    # The next file dialog answered as the user answers it: once it is
    # up, the path typed into its file name field and its OK pressed.
    proc ::answerDialog {path} {
        set dialog .__tk_filedialog
        if {![winfo exists $dialog] || ![winfo ismapped $dialog]} {
            after 50 [list ::answerDialog $path]
            return
        }
        $dialog.contents.f2.ent delete 0 end
        $dialog.contents.f2.ent insert 0 $path
        $dialog.contents.f2.ok invoke
    }
    # Load... of a file, through the file dialog.
    proc ::loadThrough {path} {
        after idle [list ::answerDialog $path]
        press .cluted.textures.load
    }
    proc ::status {} {
        .cluted.status cget -text
    }
    # The clock stopped, no widgets, and the view straight down on the
    # ramp's middle at that northing, its 2000 m 0.8 of the window wide.
    proc ::lookOnRamp {north} {
        tqtime stop
        tq widgets off
        set w [winfo width $::toglPath(main)]
        set h [winfo height $::toglPath(main)]
        tq posable set Window.main xyzhprs 1000 $north 0 0 90 0 [expr {0.8 * $w / $h * 0.000191}]
    }
}]

# The ramp: 201 columns 10 m apart from x 0, heights -1000 to 1000 (kept
# above a base of -2000, as cells of 0 or below hold no data), 10 rows.
proc rampTile {} {
    set text "BEGIN ZELK 1.1\nCOLS_ROWS 201 10\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 -2000\n"
    for {set r 0} {$r < 10} {incr r} {
        for {set c 0} {$c <= 200} {incr c} {
            append text [expr {1000 + 10 * $c}] \n
        }
    }
    return $text
}

# A run on the ramp whose stage (after the view is set and the dialog is
# up beside the main window) is the script given; its answers.
proc tableRun {name script} {
    set dir [freshRun $name]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work ramp.zelk] [rampTile]
    writeFile [file join $work five.clut] "clut2.0\n-600 255 0 0 255\n-200 0 255 0 255\n0 0 0 255 255\n300 255 255 0 255\n700 255 0 255 255\ndone"
    writeFile [file join $work a depth.clut] "clut2.0\n-5000 255 0 0 255\n5000 255 0 0 255\ndone"
    writeFile [file join $work b depth.clut] "clut2.0\n-5000 0 0 255 255\n5000 0 0 255 255\ndone"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [join [list $::e2ePictureDefinition $::tableLooks [list proc ::tableStage {} $script]] \n] {
            e2eWhen {[llength [tq address list Posable.Object]] >= 1} {
                lookOnRamp 50
                showClutEditor
                wm geometry .cluted +850+0
                update
                ::tableStage
            }
        }]
    runAndRead $dir $result ramp.zelk
}

test e2e-cluttables-1.1 {Stretch with Upper at or below Lower is refused and the table stays as it was} -constraints {
    program display
} -body {
    tableRun stretch {
        set ::answers {}
        loadThrough [file join [pwd] five.clut]
        choose "* - five.clut"
        press .cluted.textures.default
        press .cluted.textures.edit
        afterSettling {
            lappend ::answers [rampColours $::last]
            # Upper -400 below Lower 600, then Upper equal to Lower.
            type .cluted.range.upper -400
            type .cluted.range.lower 600
            press .cluted.range.extents
            lappend ::answers [expr {[status] ne ""}]
            type .cluted.range.upper 100
            type .cluted.range.lower 100
            press .cluted.range.extents
            lappend ::answers [expr {[status] ne ""}]
            afterSettling {
                lappend ::answers [rampColours $::last]
                # Saved through the file dialog, and read back.
                choose "* - five.clut"
                after idle [list ::answerDialog [file join [pwd] saved.clut]]
                press .cluted.textures.save
                set in [open saved.clut]
                lappend ::answers [lmap line [split [string trim [read $in]] \n] {lindex $line 0}]
                close $in
                finish $::answers
            }
        }
    }
} -result [list 0 {red green blue yellow magenta} 1 1 {red green blue yellow magenta} \
    {clut2.0 -600.000000 -200.000000 0.000000 300.000000 700.000000 done}]

test e2e-cluttables-1.2 {New Table lists the table the scene draws with under a name of its own} -constraints {
    program display
} -body {
    tableRun newTable {
        set ::answers {}
        set before [.cluted.textures.list size]
        press .cluted.textures.new
        set names [.cluted.textures.list get 0 end]
        set chosen [.cluted.textures.list curselection]
        lappend ::answers [expr {[llength $names] - $before}] \
            [llength [lsort -unique [lmap name $names {lrange $name 2 end}]]] \
            [expr {$chosen eq [expr {[llength $names] - 1}]}]
        # The new table chosen and edited: Reset leaves it one blue entry,
        # and the ramp shows it.
        press .cluted.textures.edit
        press .cluted.range.reset
        afterSettling {
            lappend ::answers [rampColours $::last]
            finish $::answers
        }
    }
} -result {0 1 2 1 blue}

test e2e-cluttables-1.3 {Load... of a second depth.clut from another folder lists it under a name of its own} -constraints {
    program display
} -body {
    tableRun sameName {
        set ::answers {}
        loadThrough [file join [pwd] a depth.clut]
        choose "* - depth.clut"
        press .cluted.textures.default
        afterSettling {
            lappend ::answers [rampColours $::last]
            set before [.cluted.textures.list size]
            loadThrough [file join [pwd] b depth.clut]
            lappend ::answers [expr {[.cluted.textures.list size] - $before}] [status]
            # The one listed last: b's.
            .cluted.textures.list selection clear 0 end
            .cluted.textures.list selection set end
            lappend ::answers [lrange [.cluted.textures.list get end] 2 end]
            press .cluted.textures.default
            afterSettling {
                lappend ::answers [rampColours $::last]
                # a's file again: not listed twice, and the user is told.
                set before [.cluted.textures.list size]
                loadThrough [file join [pwd] a depth.clut]
                lappend ::answers [expr {[.cluted.textures.list size] - $before}] \
                    [string match "*listed already*" [status]]
                finish $::answers
            }
        }
    }
} -result {0 red 1 {} {depth.clut (2)} blue 0 1}

proc kindFiles {work} {
    tableKindFiles $work
    writeFile [file join $work kinds.tqx] {<?xml version="1.0"?>
<TQ>
  <Texture filename="table.clut" label="table" default="true"/>
  <Object filename="points.gdp"/>
  <Object filename="lines.gdl"/>
  <Object filename="faces.gdt"/>
  <Object filename="wall.ctn"/>
  <Object filename="mine.gdp"/>
</TQ>}
}

test e2e-cluttables-2.1 {every kind coloured through a table follows its edited colour, by the default table or its own} -constraints {
    program display
} -setup {
    set dir [freshRun kinds]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    kindFiles $work
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [join [list $::e2ePictureDefinition $::tableLooks] \n] {
        # Of each kind, whether it shows mostly the colour given (after a
        # showing, which read the picture).
        proc ::all {colour args} {
            set seen [kinds $::last]
            lmap kind $args {
                lassign [dict get $seen $kind] lit named
                expr {$lit >= 20 && [dict exists $named $colour] && [dict get $named $colour] >= 0.9 * $lit}
            }
        }
        # The current entry's colour set with the editor's sliders, as the
        # user drags them: each slider pressed in its middle and dragged
        # past its top (255) or its bottom (0).
        proc ::slide {r g b} {
            set ed .cluted.gl
            set w [winfo width $ed]
            set h [winfo height $ed]
            foreach value [list $r $g $b] column {0.425 0.5 0.575} {
                set x [expr {int($column * $w)}]
                set y [expr {$h - int(0.7 * $h)}]
                set to [expr {$value ? 2 : $h - int(0.3 * $h)}]
                event generate $ed <ButtonPress-1> -x $x -y $y
                event generate $ed <Motion> -x $x -y $to -state 256
                event generate $ed <ButtonRelease-1> -x $x -y $to -state 256
                update
            }
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 5} {
            tqtime stop
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            showClutEditor
            wm geometry .cluted +850+0
            update
            whenSeen {[showing green points lines faces wall mine]} {
                set ::answers [list [all green points lines faces wall mine]]
                # The default table chosen and edited: its entry at 0 red.
                choose "* - table"
                press .cluted.textures.edit
                slide 255 0 0
                whenSeen {[showing red points lines faces wall mine]} {
                    lappend ::answers [all red points lines faces wall mine]
                    # mine takes its own table, and follows that one's edit.
                    loadThrough [file join [pwd] own.clut]
                    choose "* - own.clut"
                    type .cluted.textures.object.e [idOf mine_gdp]
                    press .cluted.textures.custom
                    whenSeen {[showing yellow mine]} {
                        lappend ::answers [all yellow mine]
                        press .cluted.textures.edit
                        slide 0 0 255
                        whenSeen {[showing blue mine]} {
                            lappend ::answers [all blue mine] [all red points lines faces wall]
                            finish $::answers
                        }
                    }
                }
            }
        }
    }]
} -body {
    runAndRead $dir $result kinds.tqx
} -result {0 {1 1 1 1 1} {1 1 1 1 1} 1 1 {1 1 1 1}}

# Three scenes with a ramp each, 300 m apart from south to north: a's and
# b's name depth.clut in their own folders, "again" names a's by a path
# through a link; each names its table the default and its ramp's texture.
proc sameNameScenes {work} {
    file link -symbolic [file join $work link] a
    foreach {scene table north} {a/survey.tqx depth.clut 0 b/survey.tqx depth.clut 300
        again.tqx link/depth.clut 600} {
        set ramp [expr {[file dirname $scene] eq "." ? "ramp.zelk" : "../ramp.zelk"}]
        writeFile [file join $work $scene] [string map [list @TABLE@ $table @RAMP@ $ramp @NORTH@ $north] {<?xml version="1.0"?>
<TQ>
  <Texture filename="@TABLE@" default="true"/>
  <Object filename="@RAMP@" texture="depth.clut" local_origin="0 @NORTH@ -2000"/>
</TQ>}]
    }
    writeFile [file join $work all.tqx] {<?xml version="1.0"?>
<TQ>
  <Object filename="a/survey.tqx"/>
  <Object filename="b/survey.tqx"/>
  <Object filename="again.tqx"/>
</TQ>}
}

foreach {case open} {
    loadobject {
        foreach scene {a/survey.tqx b/survey.tqx again.tqx} {
            tq loadobject [file join [pwd] $scene]
        }
    }
    fileOpen {
        foreach scene {a/survey.tqx b/survey.tqx again.tqx} {
            proc ::tk_getOpenFile {args} [list return [file join [pwd] $scene]]
            .menubar.file invoke [.menubar.file index Open...]
        }
    }
    sceneInScene {
        tq loadobject [file join [pwd] all.tqx]
    }
} {
    test e2e-cluttables-3.$case "scenes naming tables of one file name from other folders, opened by $case, each show their own" -constraints {
        program display
    } -body {
        set dir [freshRun sameName$case]
        set work [file join $dir work]
        set result [file join $dir result.txt]
        writeFile [file join $work ramp.zelk] [rampTile]
        writeFile [file join $work a depth.clut] "clut2.0\n-5000 255 0 0 255\n5000 255 0 0 255\ndone"
        writeFile [file join $work b depth.clut] "clut2.0\n-5000 0 0 255 255\n5000 0 0 255 255\ndone"
        sameNameScenes $work
        writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
            [join [list $::e2ePictureDefinition $::tableLooks] \n] [string cat $open \n {
            # The ramps' colours from north to south, each once for a run
            # of rows alike along the window's middle column.
            proc ::strips {picture} {
                set runs {}
                set last {}
                set length 0
                foreach row $picture {
                    set word [lindex $row [expr {[llength $row] / 2}]]
                    set name [expr {$word eq "#000000" ? "" : [colourName $word]}]
                    if {$name ne $last} {
                        set last $name
                        set length 0
                    }
                    if {[incr length] == 3 && $name ne ""} {
                        lappend runs $name
                    }
                }
                return $runs
            }
            proc ::threeStrips {} {
                $::toglPath(main) render
                set previous $::last
                set ::last [mainPicture]
                expr {$::last eq $previous && [llength [strips $::last]] == 3}
            }
            e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
                lookOnRamp 350
                set ::last {}
                whenSeen {[threeStrips]} {
                    finish [list [strips $::last] \
                        [lsort [lmap entry $::textureList {
                            if {![string match "* - depth.clut*" $entry]} continue
                            lrange $entry 2 end
                        }]]]
                }
            }
        }]]
        runAndRead $dir $result
    } -result {0 {red blue red} {depth.clut {depth.clut (2)}}}
}

file delete -force $base
cleanupTests
