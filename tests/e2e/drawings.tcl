# End-to-end run of the real program with DXF drawings of our own making:
# the X server's picture of the main window shows the first, opened alone
# on the command line, framed, and each again when the view was moved far
# away and the drawing's goto brings it back.
# - lines of colour 0 ("by block") on a green layer draw green, and those
#   of an insert of colour 1 red, under a header whose extents are one
#   point far from the drawing;
# - a drawing of only lightweight polylines and arcs, without extents;
# - a header box that holds none of the entities.
# A drawing in DXF's binary form is refused by name.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder drawings

source [file join [file dirname [info script]] ../support/display.tcl]

# The DXF text of group code and value pairs.
proc dxfText {pairs} {
    set text ""
    foreach {code value} $pairs {
        append text $code \n $value \n
    }
    return $text
}

proc dxfHeader {low high} {
    list 0 SECTION 2 HEADER 9 \$EXTMIN 10 [lindex $low 0] 20 [lindex $low 1] 30 0 \
        9 \$EXTMAX 10 [lindex $high 0] 20 [lindex $high 1] 30 0 0 ENDSEC
}

proc dxfLine {layer colour x0 y0 x1 y1} {
    list 0 LINE 8 $layer 62 $colour 10 $x0 20 $y0 30 0 11 $x1 21 $y1 31 0
}

# A green layer; four sides of a square of colour 0 on it (and a red copy
# of a block whose line is of colour 0, inserted beside it).
set pairs [dxfHeader {5000 5000} {5000 5000}]
lappend pairs 0 SECTION 2 TABLES 0 TABLE 2 LAYER 70 1 0 LAYER 2 wires 70 0 62 3 6 CONTINUOUS \
    0 ENDTAB 0 ENDSEC
lappend pairs 0 SECTION 2 BLOCKS 0 BLOCK 8 0 2 mark 70 0 10 0 20 0 30 0 \
    {*}[dxfLine 0 0 0 0 0 80] 0 ENDBLK 0 ENDSEC
lappend pairs 0 SECTION 2 ENTITIES
foreach {x0 y0 x1 y1} {200 200 300 200 300 200 300 300 300 300 200 300 200 300 200 200} {
    lappend pairs {*}[dxfLine wires 0 $x0 $y0 $x1 $y1]
}
lappend pairs 0 INSERT 8 wires 62 1 2 mark 10 330 20 210 30 0
lappend pairs 0 ENDSEC 0 EOF
set drawings(byblock.dxf) [list [dxfText $pairs] {^#[0-3].[c-f].[0-3].$} {^#[c-f].[0-3].[0-3].$}]

# Lightweight polylines and arcs only, in yellow, no header.
set pairs [list 0 SECTION 2 ENTITIES \
    0 LWPOLYLINE 8 0 62 2 90 4 70 1 10 1000 20 1000 10 1100 20 1000 10 1100 20 1080 10 1000 20 1080 \
    0 ARC 8 0 62 2 10 1050 20 1040 30 0 40 30 50 0 51 180 0 ENDSEC 0 EOF]
set drawings(curves.dxf) [list [dxfText $pairs] {^#[c-f].[c-f].[0-3].$}]

# Header extents around the origin, the entities far from it, in cyan.
set pairs [dxfHeader {0 0} {10 10}]
lappend pairs 0 SECTION 2 ENTITIES
foreach {x0 y0 x1 y1} {-3000 500 -2900 500 -2900 500 -2900 600 -2900 600 -3000 600} {
    lappend pairs {*}[dxfLine 0 4 $x0 $y0 $x1 $y1]
}
lappend pairs 0 ENDSEC 0 EOF
set drawings(elsewhere.dxf) [list [dxfText $pairs] {^#[0-3].[c-f].[c-f].$}]

test e2e-drawings-1.1 {a drawing opened alone is framed; goto brings each back, in its colours} -constraints {
    program display
} -setup {
    set dir [freshRun drawings]
    set result [file join $dir result.txt]
    set patterns {}
    foreach name {elsewhere.dxf byblock.dxf curves.dxf} {
        writeFile [file join $dir work $name] [lindex $drawings($name) 0]
        lappend patterns [string map {. _} $name] [lrange $drawings($name) 1 end]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition @PATTERNS@ [list $patterns]] {
        @WHEN@
        @PICTURE@
        set ::patterns @PATTERNS@
        # Whether every colour of the drawing shows (15 pixels or more, of
        # every second pixel of every second row).
        proc shows {name} {
            set picture [shownPicture]
            foreach pattern [dict get $::patterns $name] {
                if {[lindex [pixelsLike $picture $pattern] 0] < 15} {
                    return 0
                }
            }
            return 1
        }
        proc finish {} {
            set out [open @RESULT@ w]
            puts $out $::answers
            close $out
            tq exit
        }
        # The first drawing, opened alone, is framed; the others are loaded.
        proc stage {} {
            tq widgets off
            set ::answers {}
            whenSeen {[shows elsewhere_dxf]} {
                lappend ::answers elsewhere_dxf [shows elsewhere_dxf]
                tq loadobject byblock.dxf
                tq loadobject curves.dxf
                visit {elsewhere_dxf byblock_dxf curves_dxf}
            } [expr {[clock milliseconds] + 30000}]
        }
        # Each drawing in turn: from a view moved far away, its goto brings
        # it back.
        proc visit {names} {
            if {![llength $names]} {
                finish
                return
            }
            set ::name [lindex $names 0]
            set ::rest [lrange $names 1 end]
            tq posable set Window.main xyz 90000 -90000 0
            tq tellObject $::name goto
            whenSeen {[shows $::name]} {
                lappend ::answers [shows $::name]
                visit $::rest
            } [expr {[clock milliseconds] + 20000}]
        }
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} stage}
    }]
} -body {
    runAndRead $dir $result -wait 95000 elsewhere.dxf
} -result {0 elsewhere_dxf 1 1 1 1}

# A drawing in DXF's binary form (its 22-byte sentinel, then pairs of a
# code byte and a value), one line in it, is refused by name, on the
# console and in File > Open's dialog; it leaves no object behind, and an
# ASCII drawing still loads after it.

test e2e-drawings-2.1 {a binary DXF is refused by name, on the console and in File > Open} -constraints {
    program display
} -setup {
    set dir [freshRun binary]
    set result [file join $dir result.txt]
    set binary [file join $dir work line.dxf]
    set out [open $binary wb]
    puts -nonewline $out "AutoCAD Binary DXF\r\n\x1a\x00"
    foreach {code value} {0 SECTION 2 ENTITIES 0 LINE 8 0} {
        puts -nonewline $out [binary format c $code]$value\x00
    }
    foreach {code value} {10 0.0 20 0.0 30 0.0 11 100.0 21 100.0 31 0.0} {
        puts -nonewline $out [binary format cq $code $value]
    }
    foreach {code value} {0 ENDSEC 0 EOF} {
        puts -nonewline $out [binary format c $code]$value\x00
    }
    close $out
    writeFile [file join $dir work curves.dxf] [lindex $drawings(curves.dxf) 0]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @BINARY@ [list $binary]] {
        @WHEN@
        @REPORT@
        proc stage {} {
            set ::answers [list [catch {tq loadobject line.dxf} message] $message]
            # The user picks the file in File > Open: the dialog says why.
            proc ::tk_getOpenFile {args} {return @BINARY@}
            e2eWhen {[winfo exists .__tk__messagebox]} {
                lappend ::answers [.__tk__messagebox.msg cget -text]
                .__tk__messagebox.ok invoke
            }
            .menubar.file invoke [.menubar.file index "Open..."]
            lappend ::answers [tq address list Posable.Object] [catch {tq loadobject curves.dxf}] \
                [tq address list Posable.Object]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runAndRead $dir $result] status code console dialog before loaded after
    list $status $code [string match "*binary DXF*" $console] [string match "*binary DXF*" $dialog] \
        $before $loaded $after
} -result {0 1 1 1 {} 0 .Posable.Object.curves_dxf}

file delete -force $base
cleanupTests
