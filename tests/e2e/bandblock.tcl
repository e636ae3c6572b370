# End-to-end runs of the real program with terrain tiles of our own and
# the selection band, worked as a user does: the band lent through the
# tile's menu (Rubberband), a handle dragged with the pointer in the main
# window onto a node of the tile, then the keys h, r and c. The cells the
# tile then holds are read back from the file `tq saveobject` writes (a
# hidden cell is written negated).
# - The block hidden, restored and copied is the one between the nodes
#   the band stands on, for a tile at (1000.1, 1000.1) and for one at a
#   UTM northing (6543210.7), seen from above in the perspective and the
#   orthographic projection (the handles follow the pointer in both).
# - A user's hidden cells stay hidden when a fine tile fused into the
#   tile goes: only the cells hidden for it alone show again.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder bandblock

source [file join [file dirname [info script]] ../support/display.tcl]

# A level tile (every cell at the height) of cols x rows cells of the size
# at the origin.
proc tileText {cols rows cellSize height x y} {
    string cat "BEGIN ZELK 1.1\nCOLS_ROWS $cols $rows\nCELLSIZE $cellSize\nSHAPE FULLGRID\n" \
        "LOCAL_ORIGIN $x $y 0\n" [string repeat "$height\n" [expr {$cols * $rows}]]
}

# What both runs define in the program.
set bandUser {
    proc ::w {} {
        return $::toglPath(main)
    }
    proc ::idOf {name} {
        lindex [regexp -inline "/object/(\\d+)\">\\d+: $name<" [tq htmlInfo object 0]] 1
    }
    # An entry of the tile's menu in the object list, chosen: the menu goes
    # as a click on the entry takes it down, with its grab of the pointer.
    proc ::fromMenu {name label} {
        objectTreeMenu [idOf $name]
        tk::MenuUnpost .objectMenu
        .objectMenu invoke [.objectMenu index $label]
        update
    }
    proc ::key {key} {
        focusOn [w]
        event generate [w] <KeyPress> -keysym $key -x 20 -y 20
        event generate [w] <KeyRelease> -keysym $key -x 20 -y 20
        update
    }
    # Presses at the world point, moves the pointer (holding button 1) to
    # the other and lets go there: a drag of the handle drawn there.
    proc ::drag {from to} {
        lassign [lmap v [[w] plotPoint world {*}$from] {expr {round($v)}}] x0 y0
        lassign [lmap v [[w] plotPoint world {*}$to] {expr {round($v)}}] x1 y1
        event generate [w] <Motion> -x $x0 -y $y0
        event generate [w] <ButtonPress-1> -x $x0 -y $y0
        event generate [w] <Motion> -x [expr {($x0 + $x1) / 2}] -y [expr {($y0 + $y1) / 2}] -state 256
        event generate [w] <Motion> -x $x1 -y $y1 -state 256
        event generate [w] <ButtonRelease-1> -x $x1 -y $y1 -state 256
        update
    }
    # The cells of a tile (column, row) that are hidden, from the file
    # tq saveobject writes.
    proc ::hiddenCells {name} {
        set file [file join [pwd] saved-$name.zelk]
        tq saveobject [idOf $name] $file
        set in [open $file]
        set lines [split [read $in] \n]
        close $in
        regexp {COLS_ROWS (\d+) (\d+)} [join $lines \n] -> cols rows
        set values [lmap line $lines {expr {[string is double -strict [string trim $line]] ? [string trim $line] : [continue]}}]
        set hidden {}
        set k 0
        foreach v $values {
            if {$v < 0} {
                lappend hidden [list [expr {$k % $cols}] [expr {$k / $cols}]]
            }
            incr k
        }
        return $hidden
    }
    # A block of cells as a list {first column, last column, first row,
    # last row, count}, or {} for none.
    proc ::blockOf {cells} {
        if {![llength $cells]} {
            return {}
        }
        set columns [lmap cell $cells {lindex $cell 0}]
        set rows [lmap cell $cells {lindex $cell 1}]
        list [tcl::mathfunc::min {*}$columns] [tcl::mathfunc::max {*}$columns] \
            [tcl::mathfunc::min {*}$rows] [tcl::mathfunc::max {*}$rows] [llength $cells]
    }
    proc ::next {} {
        set step [lindex $::steps 0]
        set ::steps [lrange $::steps 1 end]
        after idle $step
    }
}

# The tiles of 40 x 40 cells of 1 m at the height 50: one at (1000.1,
# 1000.1), one at a UTM northing.
set tiles {near 1000.1 1000.1 utm 500000.3 6543210.7}

test e2e-bandblock-1.1 {the band's block is the one between the nodes it stands on, wherever the tile lies, in both projections} -constraints {
    program display
} -setup {
    set dir [freshRun block]
    set result [file join $dir result.txt]
    foreach {name x y} $tiles {
        writeFile [file join $dir work $name.zelk] [tileText 40 40 1 50 $x $y]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $bandUser \n [list set ::tiles $tiles] \n {
        set ::answers {}
        # Over the tile from above, its middle in the window's, at 10
        # pixels a metre, in the projection (its key).
        proc ::look {name x y projection} {
            set ::tile ${name}_zelk
            set ::origin [list $x $y]
            set ::case "$name $projection"
            tq posable set Window.main xyzhprs [expr {$x + 20}] [expr {$y + 20}] 50 0 90 0 0.005
            key $projection
            e2eWhen "\[[list [w]] perspective\] == [expr {$projection eq "p"}]" next
        }
        # The band lent to the tile, its south-west handle dragged from the
        # tile's corner onto node (10, 11); the key, and what the tile then
        # holds, and where the band stood.
        proc ::select {key} {
            fromMenu $::tile Rubberband
            [w] render
            update
            lassign $::origin x y
            drag [list $x $y 50] [list [expr {$x + 10}] [expr {$y + 11}] 50]
            lassign [tq posable get Object.zelkRubberband xyz] bx by
            set onNode [expr {abs($bx - ($x + 10)) < 1e-6 && abs($by - ($y + 11)) < 1e-6}]
            set copies [lsearch -all -inline -glob [tq address list Posable.Object] *_copy_*]
            key $key
            set made [lmap a [lsearch -all -inline -glob [tq address list Posable.Object] *_copy_*] {
                expr {$a in $copies ? [continue] : [lindex [split $a .] end]}
            }]
            set placed [lmap a $made {
                lmap v [lrange [tq posable get Object.$a xyz] 0 1] {format %.3f $v}
            }]
            lappend ::answers $::case $key [expr {$onNode ? "on node" : "at $bx $by"}] \
                [blockOf [hiddenCells $::tile]] $made $placed
            next
        }
        set ::steps {}
        foreach {name x y} $::tiles {
            foreach projection {p o} {
                lappend ::steps [list look $name $x $y $projection] {select h} {select r} {select c}
                # The copy goes: the next case starts from the tile alone.
                lappend ::steps [list apply {{} {
                    foreach a [lsearch -all -inline -glob [tq address list Posable.Object] *_copy_*] {
                        tq deleteobject [idOf [lindex [split $a .] end]]
                    }
                    next
                }}]
            }
        }
        lappend ::steps {finish $::answers}
    }] {
        tq widgets off
        foreach {name x y} $::tiles {
            tq loadobject [file join [pwd] $name.zelk]
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} next
    }]
} -body {
    set answers [lassign [runAndRead $dir $result -wait 170000] status]
    # One line a case and key.
    list $status {*}[lmap {c k band block made placed} $answers {list $c $k $band $block $made $placed}]
} -result [list 0 \
    {{near p} h {on node} {10 39 11 39 870} {} {}} \
    {{near p} r {on node} {} {} {}} \
    {{near p} c {on node} {} near_zelk_copy_10_11 {{1010.100 1011.100}}} \
    {{near o} h {on node} {10 39 11 39 870} {} {}} \
    {{near o} r {on node} {} {} {}} \
    {{near o} c {on node} {} near_zelk_copy_10_11 {{1010.100 1011.100}}} \
    {{utm p} h {on node} {10 39 11 39 870} {} {}} \
    {{utm p} r {on node} {} {} {}} \
    {{utm p} c {on node} {} utm_zelk_copy_10_11 {{500010.300 6543221.700}}} \
    {{utm o} h {on node} {10 39 11 39 870} {} {}} \
    {{utm o} r {on node} {} {} {}} \
    {{utm o} c {on node} {} utm_zelk_copy_10_11 {{500010.300 6543221.700}}}]

# The band's south-west handle is drawn at the top of its box (the tile's
# level), and its point stands a cell above: with the heights drawn
# exaggerated, the handle must move in the plane it is drawn in, along
# the pointer's line of sight. Over the tile at (1000.1, 1000.1), seen in
# perspective pitched 45 degrees with the heights drawn 10 times, and from
# above drawn 100 times, the handle dragged from the tile's corner onto
# node (10, 11) puts the band's corner there, and h, r and c act on the
# block from that node (the corner landed nine cells off before).
test e2e-bandblock-1.2 {the band's handle lands on the node under the pointer whatever the height exaggeration} -constraints {
    program display
} -setup {
    set dir [freshRun exaggerated]
    set result [file join $dir result.txt]
    writeFile [file join $dir work near.zelk] [tileText 40 40 1 50 1000.1 1000.1]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $bandUser \n {
        set ::answers {}
        set ::tile near_zelk
        set ::origin {1000.1 1000.1}
        # Over the tile's middle, in perspective, pitched, the heights
        # drawn exaggerated.
        proc ::look {pitch exaggeration} {
            set ::case "pitch $pitch x$exaggeration"
            [w] useHeightExaggeration $exaggeration
            tq posable set Window.main xyzhprs 1020.1 1020.1 50 0 $pitch 0 0.005
            key p
            e2eWhen "\[[list [w]] perspective\] == 1 && \[[list [w]] getHeightExaggeration\] == $exaggeration" next
        }
        proc ::select {key} {
            fromMenu $::tile Rubberband
            [w] render
            update
            lassign $::origin x y
            drag [list $x $y 50] [list [expr {$x + 10}] [expr {$y + 11}] 50]
            lassign [tq posable get Object.zelkRubberband xyz] bx by
            set onNode [expr {abs($bx - ($x + 10)) < 1e-6 && abs($by - ($y + 11)) < 1e-6}]
            set copies [lsearch -all -inline -glob [tq address list Posable.Object] *_copy_*]
            key $key
            set made [lmap a [lsearch -all -inline -glob [tq address list Posable.Object] *_copy_*] {
                expr {$a in $copies ? [continue] : [lindex [split $a .] end]}
            }]
            foreach a $made {
                tq deleteobject [idOf $a]
            }
            lappend ::answers $::case $key [expr {$onNode ? "on node" : "at $bx $by"}] \
                [blockOf [hiddenCells $::tile]] $made
            next
        }
        set ::steps {}
        foreach {pitch exaggeration} {45 10 90 100} {
            lappend ::steps [list look $pitch $exaggeration] {select h} {select r} {select c}
        }
        lappend ::steps {finish $::answers}
    }] {
        tq widgets off
        tq loadobject [file join [pwd] near.zelk]
        e2eWhen {[llength [tq address list Posable.Object]] >= 1} next
    }]
} -body {
    set answers [lassign [runAndRead $dir $result -wait 170000] status]
    list $status {*}[lmap {c k band block made} $answers {list $c $k $band $block $made}]
} -result [list 0 \
    {{pitch 45 x10} h {on node} {10 39 11 39 870} {}} \
    {{pitch 45 x10} r {on node} {} {}} \
    {{pitch 45 x10} c {on node} {} near_zelk_copy_10_11} \
    {{pitch 90 x100} h {on node} {10 39 11 39 870} {}} \
    {{pitch 90 x100} r {on node} {} {}} \
    {{pitch 90 x100} c {on node} {} near_zelk_copy_10_11}]

# A coarse tile of 25 x 25 cells of 10 m and a fine tile of 0.5 m cells
# over its nodes 5 to 7 (each way), fused through the fine tile's menu:
# the 3 x 3 coarse cells under it are hidden for it. The band then hides
# the 17 x 17 block from node (2, 2) to node (19, 19), those 9 among them.
# When the fine tile is deleted, all 289 stay hidden: the user hid them.
# Without the band's hide, the fine tile's going shows its 9 again.
test e2e-bandblock-2.1 {a user's hidden cells stay hidden when a fine tile fused into them is deleted} -constraints {
    program display
} -setup {
    set dir [freshRun holes]
    set result [file join $dir result.txt]
    foreach name {coarse lone} {
        writeFile [file join $dir work $name.zelk] [tileText 25 25 10 50 [expr {$name eq "lone" ? 1000 : 0}] 0]
    }
    writeFile [file join $dir work fine.zelk] [tileText 60 60 0.5 60 45 45]
    writeFile [file join $dir work other.zelk] [tileText 60 60 0.5 60 1045 45]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n $bandUser \n {
        set ::answers {}
        proc ::fused {} {
            fromMenu fine_zelk Fuse
            fromMenu other_zelk Fuse
            lappend ::answers [blockOf [hiddenCells coarse_zelk]] [blockOf [hiddenCells lone_zelk]]
            tq posable set Window.main xyzhprs 125 125 50 0 90 0 0.001
            key p
            e2eWhen "\[[list [w]] perspective\] == 1" next
        }
        # The band from the corner nodes (0, 0) and (25, 25) to (2, 2) and
        # (19, 19): the south-west handle, then the north-east one.
        proc ::banded {} {
            fromMenu coarse_zelk Rubberband
            drag {0 0 50} {20 20 50}
            drag {250 250 50} {190 190 50}
            key h
            lappend ::answers [blockOf [hiddenCells coarse_zelk]]
            next
        }
        proc ::deleted {} {
            tq deleteobject [idOf fine_zelk]
            tq deleteobject [idOf other_zelk]
            e2eWhen {[llength [lsearch -all [tq address list Posable.Object] *fine_zelk]] == 0} next
        }
        proc ::gone {} {
            lappend ::answers [blockOf [hiddenCells coarse_zelk]] [blockOf [hiddenCells lone_zelk]]
            finish $::answers
        }
        set ::steps {banded deleted gone}
    }] {
        tq widgets off
        foreach name {coarse lone fine other} {
            tq loadobject [file join [pwd] $name.zelk]
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 4} fused
    }]
} -body {
    runAndRead $dir $result -wait 170000
} -result {0 {5 7 5 7 9} {5 7 5 7 9} {2 18 2 18 289} {2 18 2 18 289} {}}

file delete -force $base
cleanupTests
