# End-to-end: what a scene save writes, a fresh viewer reads back. Each
# scene is saved with tq savescene and with File > Save Scene, read back
# and opened in a fresh viewer: a file loaded by a relative name before
# the working folder changed; objects made empty by tq newobject, of every
# kind; a scene in a projection the reader has under another name; files
# whose names hold bytes XML cannot carry.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder scenenames

source [file join [file dirname [info script]] ../support/display.tcl]

# Configuration-file text that defines, in the program:
# - saveBoth: saves the scene to the file with tq savescene and to the
#   other with File > Save Scene (the file dialog answering it); answers
#   each one's code and message, the menu's message being the text of the
#   dialog it showed ({} for none);
# - objects: the scene's objects, sorted.
set saveDefinition {
    proc ::watchDialog {} {
        set w .__tk__messagebox
        if {[winfo exists $w] && [winfo ismapped $w]} {
            set ::shown [$w.msg cget -text]
            $w.ok invoke
            return
        }
        set ::watching [after 50 ::watchDialog]
    }
    proc ::saveBoth {file other} {
        set code [catch {tq savescene $file} message options]
        set answers [list $code [expr {$code ? [dict get $options -errorcode] : {}}] $message]
        proc ::tk_getSaveFile {args} [list return $other]
        set ::shown {}
        ::watchDialog
        catch {.menubar.file invoke [.menubar.file index "Save Scene..."]}
        after cancel $::watching
        lappend answers $::shown
    }
    proc ::objects {} {
        lsort [tq address list Posable.Object]
    }
}

# Configuration-file text that defines, in the program, opened: each scene
# loaded into an empty scene, with the answer's code and the objects it
# holds then.
set openDefinition {
    proc ::opened {scenes} {
        set answers {}
        foreach scene $scenes {
            tq clearScene
            set code [catch {tq loadobject $scene} message]
            lappend answers $code [expr {$code ? $message : ""}] [lsort [tq address list Posable.Object]]
        }
        return $answers
    }
}

# Saves in the first run (its stage), then opens in a second, fresh one
# (its stage: by default, the scenes given opened): answers what each run
# answered.
proc saveAndOpen {dir stage scenes {opening {}}} {
    set result [file join $dir result.txt]
    if {$opening eq ""} {
        set opening "finish \[::opened [list $scenes]\]"
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $::saveDefinition $stage]
    writeFile [file join $dir again Tethyra.conf] [e2eStagedRun $result \
        "$::saveDefinition\n$::openDefinition" $opening]
    set answers [list saved {*}[runAndRead $dir $result]]
    lappend answers opened {*}[runAndRead $dir $result -tethyra [file join $dir again]]
}

# A tile and a point set loaded by relative names; then the working
# folder changes (cd, as on the console). The scenes saved then name the
# files loaded (until now they named sub/tile.zelk and sub/pts.gdp, which
# the fresh viewer missed); the tile reloads, and the edited point set is
# saved to the file it was read from.

test e2e-scenenames-1.1 {a file loaded by a relative name is saved and reloaded as that file after the working folder changes} -constraints {
    program display
} -setup {
    set dir [freshRun relative]
    set work [file join $dir work]
    writeFile [file join $work tile.zelk] [levelTileText 4 4 10 5]
    writeFile [file join $work pts.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n1 2 3"
    file mkdir [file join $work sub]
} -body {
    lappend answers {*}[saveAndOpen $dir {
        set top [pwd]
        tq loadobject tile.zelk
        tq loadobject pts.gdp
        cd sub
        set answers [saveBoth [file join $top one.tqx] [file join $top two.tqx]]
        lappend answers [catch {tq reloadobject [idOf tile_zelk]} message] $message
        tq tellObject pts_gdp edit 1
        tq tellObject pts_gdp position 0 7 8 9
        lappend answers [catch {tq saveEdited} message] $message [glob -nocomplain -tails -directory [pwd] *]
        finish [list $answers [objects]]
    } [list [file join $work one.tqx] [file join $work two.tqx]]]
    lappend answers [lindex [split [string trim [readFile [file join $work pts.gdp]]] \n] end]
} -cleanup {
    file delete -force $dir
} -result {saved 0 {0 {} {} {} 0 {} 0 {} {}} {.Posable.Object.pts_gdp .Posable.Object.tile_zelk}\
    opened 0 0 {} {.Posable.Object.pts_gdp .Posable.Object.tile_zelk} 0 {} {.Posable.Object.pts_gdp .Posable.Object.tile_zelk}\
    {7 8 9}}

# Every kind tq newobject makes, with a point set made in the viewer. The
# kinds whose readers refuse the element of an empty one (a chart without
# an image, a current model without its file, a layer in no model, tides
# without their grids, a tile without a grid, a netCDF collection without
# its file) are left out of both saves, each save saying so by name; the
# fresh viewer opens each scene whole and holds every other object (until
# now both saves wrote them, the scenes opened PARTIAL, "its reader refused
# it", and the next save dropped them).

test e2e-scenenames-2.1 {objects made empty by tq newobject are saved as elements their readers take, or left out with the save saying so} -constraints {
    program display
} -setup {
    set dir [freshRun empty]
    set work [file join $dir work]
} -body {
    set answers [saveAndOpen $dir {
        set i 0
        foreach type [tq getObjectTypes] {
            tq newobject $type [incr i]_$type
        }
        tq newobject DataPoints made_pts
        tq tellObject made_pts init 2
        tq tellObject made_pts position 1 4 5 6
        set saved [saveBoth [file join [pwd] one.tqx] [file join [pwd] two.tqx]]
        # The objects each save named as left out: tq savescene's error
        # and the dialog of File > Save Scene.
        lassign $saved code errorCode message shown
        set told [lmap text [list $message $shown] {
            lsort [regexp -all -inline {\d+_\w+(?= is left out)} $text]
        }]
        set kept [objects]
        foreach name [lindex $told 0] {
            set kept [lsearch -all -inline -not $kept .Posable.Object.$name]
        }
        finish [list $told [lsort $kept]]
    } [list [file join $work one.tqx] [file join $work two.tqx]]]
    lassign $answers - savedCode told kept - openedCode
    set opened [lrange $answers 6 end]
    list $savedCode $told $openedCode [lindex $opened 0] [lindex $opened 1] \
        [expr {[lindex $opened 2] eq $kept}] [lindex $opened 3] [lindex $opened 4] \
        [expr {[lindex $opened 5] eq $kept}] [llength $kept] \
        [regexp {Chart|Zelk|NetCDF|DynamicTides|<Layer} [readFile [file join $work one.tqx]][readFile [file join $work two.tqx]]]
} -cleanup {
    file delete -force $dir
} -match glob -result [list 0 [lrepeat 2 {10_Current 11_CurrentLayer 16_DynamicTides 21_Zelk 27_NetCDF 8_Chart}] \
                             0 0 {} 1 0 {} 1 * 0]

# A scene saved in a projection a script created, UTM.mine27, which is the
# catalogue's UTM.ZONE27 (UTM -21 0 0 0) under another name, opens in a
# viewer holding data in UTM.ZONE27, its points where they were; and a
# scene saved in UTM.ZONE27 opens in a viewer in UTM.mine27 (until now
# each was refused whole, "the scene's places are in UTM.mine27 ..., and
# this viewer's are in UTM.ZONE27").

test e2e-scenenames-3.1 {a scene in a projection equal to the viewer's under another name loads} -constraints {
    program display
} -setup {
    set dir [freshRun renamed]
    set work [file join $dir work]
    set holding {
        proc ::holdIn {projection} {
            tq projection set $projection
            tq newobject DataPoints held
            tq tellObject held init 1
            tq tellObject held position 0 540000 7100000 -5
        }
    }
} -body {
    set answers [saveAndOpen $dir {
        tq projection create UTM mine27 UTM -21 0
        tq projection set UTM.mine27
        tq newobject DataPoints saved_pts
        tq tellObject saved_pts init 1
        tq tellObject saved_pts position 0 541000 7101000 -7
        finish [list [saveBoth [file join [pwd] mine.tqx] [file join [pwd] mine2.tqx]]]
    } {} [string cat $holding {
        set answers {}
        foreach scene [list [file join [pwd] mine.tqx] [file join [pwd] mine2.tqx]] {
            tq clearScene
            ::holdIn UTM.ZONE27
            lappend answers [catch {tq loadobject $scene} message] $message [objects]
        }
        # And the other way: a scene saved in UTM.ZONE27, opened in UTM.mine27.
        tq savescene [file join [pwd] zone.tqx]
        finish $answers
    }]]
    set result [file join $dir result.txt]
    writeFile [file join $dir third Tethyra.conf] [e2eStagedRun $result "$saveDefinition\n$holding" {
        tq projection create UTM mine27 UTM -21 0
        ::holdIn UTM.mine27
        finish [list [catch {tq loadobject [file join [pwd] zone.tqx]} message] $message [objects] \
                    $::currentProjection]
    }]
    lappend answers third {*}[runAndRead $dir $result -tethyra [file join $dir third]]
} -cleanup {
    file delete -force $dir
} -result [list saved 0 {0 {} {} {}} opened 0 \
               0 {} {.Posable.Object.held .Posable.Object.saved_pts} 0 {} {.Posable.Object.held .Posable.Object.saved_pts} \
               third 0 0 {} {.Posable.Object.held .Posable.Object.held .Posable.Object.saved_pts} UTM.mine27]

# Files whose names hold an ESC, a SOH, a line feed, and a byte that is no
# UTF-8 (0xFF), point sets all, and a chart whose image and world file
# names hold an ESC; the last two reach the viewer through a scene of the
# test's that names them as a saved scene does. Both saves name each file
# so that the fresh viewer opens it (until now a control byte was written
# as U+FFFD, and the reopened scene answered "cannot open file").

test e2e-scenenames-4.1 {a file whose name XML cannot carry is saved so that the scene reopens it} -constraints {
    program display
} -setup {
    set dir [freshRun bytes]
    set work [file join $dir work]
    set i 0
    foreach name [list e\x1bx.gdp s\x01.gdp l\nf.gdp] {
        writeFile [file join $work $name] \
            "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n[incr i] 2 3"
    }
    writeFile [file join $work plain.gdp] "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n9 9 9"
    # A name of the byte 0xFF, which the system encoding would not give.
    encoding system iso8859-1
    file rename [file join $work plain.gdp] [file join $work \xff.gdp]
    encoding system utf-8
    writeTiff [file join $work c\x1bhart.tif] 4 4 {200 40 40}
    writeFile [file join $work c\x1bhart.tfw] "10\n0\n0\n-10\n5\n35"
    writeFile [file join $work in.tqx] {<?xml version="1.0"?>
<TQ>
<Object filename="file:%FF.gdp" label="latin"/>
<Object type="Chart" label="chart" imagefile="file:c%1Bhart.tif" worldfile="file:c%1Bhart.tfw"/>
</TQ>}
} -body {
    set answers [saveAndOpen $dir {
        foreach name [list e\x1bx.gdp s\x01.gdp l\nf.gdp in.tqx] {
            catch {tq loadobject $name}
        }
        finish [list [saveBoth [file join [pwd] one.tqx] [file join [pwd] two.tqx]] [objects]]
    } [list [file join $work one.tqx] [file join $work two.tqx]]]
    lassign $answers - savedCode saves objects - openedCode
    set opened [lrange $answers 6 end]
    set texts [readFile [file join $work one.tqx]][readFile [file join $work two.tqx]]
    # The labels, made from the names, are text: what XML cannot carry of
    # them is written as U+FFFD, and the objects' count is compared.
    list $savedCode $saves [llength $objects] $openedCode [lindex $opened 0] [lindex $opened 1] \
        [llength [lindex $opened 2]] [lindex $opened 3] [lindex $opened 4] [llength [lindex $opened 5]] \
        [regexp {(filename|imagefile|worldfile)="[^"]*\uFFFD} $texts] \
        [regexp -all {file:e%1Bx\.gdp|file:s%01\.gdp|file:%FF\.gdp|file:c%1Bhart\.(tif|tfw)|l&#10;f\.gdp} $texts]
} -cleanup {
    file delete -force $dir
} -result {0 {0 {} {} {}} 5 0 0 {} 5 0 {} 5 0 12}

cleanupTests
