# End-to-end run of the real program: data edited and saved back as a user
# does it. Objects are made editable (the object menu's Allow Edit) and
# moved, then saved with `tq saveEdited`, `tq saveobject` and File > Save
# Scene; the files written are read back. A type that cannot write its data
# (a tube, a vector set, a curtain) refuses the save, which says so, and
# its file stays as it was; File > Save Scene keeps such an object's place
# in its element, and the object is no longer edited after it; a point set
# writes back every number the user did not change; the
# GUI's scene save keeps a collection's place, visibility, texture and
# priority; a floater's tail comes back from the scene it was saved in.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder saving

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-saving-1.1 {edited objects saved as a user saves them keep what they held} -constraints {
    program display
} -setup {
    set dir [freshRun saving]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # Files with data their types have no writer for.
    writeFile [file join $work track.tube] "BEGIN TUBE 1.0\nN_RECORDS 3\nXYZ 2\nDIA 2\nCOLOR 1 0 0 0 0 1\nLOCAL_ORIGIN 0 0 0\n0 0 0 0.25 3\n10 0 0 1 1\n20 0 0 0 1"
    writeFile [file join $work arrows.vector] "BEGIN VECTOR 1.0\nSCALE 2\nLOCAL_ORIGIN 0 0 0\nTIME 0\n0 0 0 1 0 0\nTIME 10\n2 2 2 0 0 1"
    writeFile [file join $work wall.ctn] "BEGIN CURTAIN 1.0\nRGB\nNCOLS 2\nZ_STEP 2\nLOCAL_ORIGIN 0 0 0\n0 0 0 2 ff000000ff00\n10 0 0 1 0000ff"
    # A logger's times in seconds since 1970 (a float holds them only to
    # 128 s) beside numbers a float holds.
    set times {1700000000.25 1700000001.5 1700000002.75 1700000004}
    set depths {0.1 -2.5 12.375 1e-3}
    set gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 4\nXYZ\nDATA COLUMN 4 time\nDATA COLUMN 5 depth\nLOCAL_ORIGIN 500000 7000000 0"
    foreach t $times d $depths x {0 1 2 3} {
        append gdp "\n$x 0 0 $t $d"
    }
    writeFile [file join $work times.gdp] $gdp
    writeFile [file join $work harbour.tqx] {<TQ><Collection label="Harbour" priority="3" texture="default.clut"><Object type="ObjectCollection" label="Lights"/></Collection></TQ>}
    foreach name {track.tube arrows.vector wall.ctn} {
        set original($name) [readFile [file join $work $name]]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        proc ::fileText {file} {
            set in [open $file]
            set text [read $in]
            close $in
            return $text
        }
        # Allow Edit from each object's menu, then a move of its pose.
        proc ::editAndMove {name x} {
            tq tellObject $name edit 1
            tq posable set Object.$name xyz $x 5 0
        }
        proc ::start {} {
            foreach name {track_tube arrows_vector wall_ctn times_gdp} x {10 20 30 40} {
                ::editAndMove $name $x
            }
            tq posable set Object.Harbour xyz 250 0 0
            tq tellObject Harbour hide
            tq newobject Floater drifter
            tq tellObject drifter attribute value tailLength i:44
            # Every edited object saved to its own file: the three that
            # cannot be are named, the point set is written.
            set answers [list [catch {tq saveEdited} message] \
                             [regexp -all {Can't save [a-z_]+: objects of type (Tube|Vector|Curtain) cannot write} $message]]
            # Still modified: a second save tries them again.
            lappend answers [regexp -all {Can't save} [catch {tq saveEdited} again; set again]]
            # Saved to another file: refused, no file made, the object
            # keeps its own file.
            lappend answers [catch {tq saveobject [::idOf track_tube] [file join [pwd] copy.tube]} message] \
                [file exists copy.tube]
            # File > Save Scene, as the menu does it: the scene is saved,
            # holding the places that are all their edits, and it shows no
            # dialog.
            proc ::tk_getSaveFile {args} {return [file join [pwd] saved.tqx]}
            proc ::watchDialog {} {
                if {[winfo exists .__tk__messagebox] && [winfo ismapped .__tk__messagebox]} {
                    set ::shown [.__tk__messagebox.msg cget -text]
                    .__tk__messagebox.ok invoke
                    return
                }
                set ::watching [after 50 ::watchDialog]
            }
            set ::shown {}
            ::watchDialog
            .menubar.file invoke [.menubar.file index "Save Scene..."]
            after cancel $::watching
            lappend answers [regexp -all {Can't save [a-z_]+: objects of type (Tube|Vector|Curtain) cannot write} $::shown] \
                $::numEditedObjects
            set scene [::fileText saved.tqx]
            lappend answers [regexp {<Object filename="track.tube" local_origin="10 5 0"} $scene]
            regexp {<Collection [^>]*label="Harbour"[^>]*>} $scene harbour
            foreach attribute {{local_origin="250 0 0"} {visible="0"} {priority="3"} {texture="default.clut"}} {
                lappend answers [string match "*$attribute*" $harbour]
            }
            # The scene read back: the collection as it was saved, the
            # floater with its tail.
            set ::answers $answers
            tq clearScene
            e2eWhen {[tq address list Posable.Object] eq ""} {
                tq loadobject [file join [pwd] saved.tqx]
                lassign [tq posable get Object.Harbour xyz] x y z
                lappend ::answers [expr {$x == 250 && $y == 0 && $z == 0}] \
                    [tq tellObject Harbour attribute value visible] \
                    [tq tellObject drifter attribute value tailLength]
                finish $::answers
            }
        }
        after 500 {e2eWhen {[llength [tq address list Posable.Object]] >= 5 && [info exists toglPath(main)]} ::start}
    }]
} -body {
    lassign [runTethyra $dir track.tube arrows.vector wall.ctn times.gdp harbour.tqx] status pid errors
    set answers [readFile $result]
    # The files without a writer as they were; the point set's numbers as
    # they were read, in records moved with the set's origin.
    set unchanged {}
    foreach name {track.tube arrows.vector wall.ctn} {
        lappend unchanged [expr {[readFile [file join $work $name]] eq $original($name)}]
    }
    set saved [split [string trim [readFile [file join $work times.gdp]]] \n]
    set records [lrange $saved end-3 end]
    set same {}
    foreach record $records t $times d $depths {
        lassign $record x y z savedTime savedDepth
        lappend same [expr {$savedTime == $t && $savedDepth == $d}]
    }
    list $status $answers $unchanged [lsearch -inline $saved LOCAL_ORIGIN*] $same
} -result [list 0 [list 1 3 3 1 0 0 0 1 1 1 1 1 1 0 44]\n {1 1 1} {LOCAL_ORIGIN 40.000000 5.000000 0.000000} {1 1 1 1}]

file delete -force $base
cleanupTests
