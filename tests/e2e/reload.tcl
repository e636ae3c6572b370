# End-to-end runs of the real program's reload of an object, as a user
# works it: a terrain tile set to wireframe through its menu, with an
# animator and a posable the user hung below its address, is reloaded by
# `tq tellObject <object> reload`. The tile comes back under its name and
# id, still drawn as wireframe (read from the main window), the animator is
# listed and goes on moving its target, and the posable is still reached
# and deleted by its address. Deleting the tile afterwards still takes the
# animator along.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder reload
source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-reload-1.1 {a reload keeps the settings and what the user hung below the object} -constraints {
    program display
} -setup {
    set dir [freshRun reload]
    set result [file join $dir result.txt]
    writeFile [file join $dir work tile.zelk] [levelTileText 33 33 32 1]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        $e2ePictureDefinition [e2eReportDefinition $result] {
        set ::tile .Posable.Object.tile_zelk
        proc ::answerOf {script} {
            list [catch {uplevel #0 $script} message] $message
        }
        # The count of the main window's lit pixels, once the picture no
        # longer changes (the refining pass has finished).
        set ::last {}
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            expr {$::last eq $previous && [lindex [pixelsLike $::last .] 0] > 0}
        }
        proc ::whenDrawn {script} {
            set ::last {}
            $::toglPath(main) postredisplay
            whenSeen {[steady]} "set ::lit \[lindex \[pixelsLike \$::last .\] 0\]; $script"
        }
        # The object list's node of that text.
        proc ::nodeNamed {text} {
            set tree $::objframe.objects.listframe.objTree
            foreach node [$tree children {}] {
                if {[$tree item $node -text] eq $text} {
                    return $node
                }
            }
            return {}
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            tq posable set Window.main xyzhprs 512 512 0 0 90 0 0.0003
            foreach p {pT pO} {tq posable create .Posable $p object}
            tq posable set pO x 100
            tq animator create $::tile follow ImitatingAnimator pT pO
            tq tellObject $::tile.follow effect x
            tq posable create $::tile mine object
            tq posable set $::tile.mine x 7
            set ::answers [list id [expr {[idOf tile_zelk] ne ""}]]
            set ::id [idOf tile_zelk]
            whenDrawn ::wireframe
        }
        # The tile's menu in the object list: Wireframe.
        proc ::wireframe {} {
            lappend ::answers solid $::lit
            objectTreeMenu [nodeNamed tile_zelk]
            .objectMenu unpost
            .objectMenu invoke [.objectMenu index Wireframe]
            whenDrawn ::reload
        }
        proc ::reload {} {
            lappend ::answers wire $::lit reload [answerOf {tq tellObject tile_zelk reload}]
            tq posable set pO x 250
            e2eWhen {[tq posable get pT x] == 250} ::reloaded
        }
        proc ::reloaded {} {
            lappend ::answers sameId [expr {[idOf tile_zelk] eq $::id}] \
                animators [tq animator list $::tile] follows [tq posable get pT x] \
                mine [answerOf {tq posable get $::tile.mine x}] \
                wireframe [tq tellObject tile_zelk wireframe]
            whenDrawn ::deleted
        }
        proc ::deleted {} {
            lappend ::answers drawn $::lit \
                deleteMine [answerOf {tq posable delete $::tile.mine}] \
                afterDelete [tq address list $::tile]
            tq tellObject tile_zelk delete
            e2eWhen {[llength [tq address list Posable.Object]] == 0} {
                lappend ::answers animatorAfterDelete [tq address exists $::tile.follow]
                finish $::answers
            }
        }
        after 1000 {e2eWhen {[info exists toglPath(main)]} {
            tq loadobject tile.zelk
            e2eWhen {[nodeNamed tile_zelk] ne ""} ::stage
        }}
    }] \n]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    if {$status ne "0" || $answers eq ""} {
        puts stderr $errors
    }
    set solid [dict get $answers solid]
    set wire [dict get $answers wire]
    set drawn [dict get $answers drawn]
    # Wireframe leaves most of the tile's area dark, before and after.
    list $status [dict get $answers id] [dict get $answers reload] [dict get $answers sameId] \
        [dict get $answers animators] [dict get $answers follows] [dict get $answers mine] \
        [dict get $answers wireframe] [expr {$wire < 0.6 * $solid}] \
        [expr {$drawn < 0.6 * $solid && abs($drawn - $wire) < 0.1 * $wire}] \
        [dict get $answers deleteMine] [dict get $answers afterDelete] \
        [dict get $answers animatorAfterDelete] [list $solid $wire $drawn]
} -match glob -result {0 1 {0 {}} 1 {.Posable.Object.tile_zelk.follow .Posable.Object.tile_zelk.mine} 250.0* {0 7.0*} 1 1 1 {0 {}} .Posable.Object.tile_zelk.follow 0 *}

file delete -force $base
cleanupTests
