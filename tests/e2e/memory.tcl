# End-to-end runs of the real program whose address space is limited (as on
# a shared machine or in a container) to what it uses once it has drawn its
# first scene, plus a margin that leaves it room to go on but not to load
# the large files the runs make: a point set of 4 million points, a scene
# of 100,000 objects and a terrain tile of 4000 x 4000 cells. Each load is
# refused with an answer (on the console, and in File > Open's dialog) that
# says the memory ran out, the viewer goes on with the scene it had, which
# still draws, and a small file still loads after. A terrain tile refused
# for memory says so, not that the file cannot be read.
#
# AddressSanitizer maps terabytes of shadow, so no limit can be set in a
# sanitizer build: there the same runs load smaller files of the same kinds
# whole, and check that the viewer draws them and goes on.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder memory

source [file join [file dirname [info script]] ../support/display.tcl]

set limited [expr {![info exists env(TETHYRA_ADDRESS_SANITIZER)]}]

# Three red points, the scene the user has before the large load.
proc redPointsText {} {
    return "BEGIN DATA_POINTS 1.0\nN_RECORDS 3\nXYZ\nSIZE CONSTANT 5\nCOLOR CONSTANT CODE R\nLOCAL_ORIGIN 0 0 0\n0 100 0\n1 100 0\n2 100 1"
}

# A point set of n points (24 bytes each in memory), spread on a grid.
proc writePointSet {path n} {
    set out [open $path w]
    puts $out "BEGIN DATA_POINTS 1.0\nN_RECORDS $n\nXYZ\nLOCAL_ORIGIN 0 0 0"
    set block {}
    for {set i 0} {$i < 1000} {incr i} {
        append block "[expr {$i % 40}] 100 [expr {$i / 40}]\n"
    }
    puts -nonewline $out [string repeat $block [expr {$n / 1000}]]
    close $out
}

# Configuration-file text shared by the runs: the address-space limit,
# answers of commands as {code result}, the red pixels of the main window,
# and File > Open of a file with the text of the dialog it shows.
set memoryDefinition [string map [list @LIMITED@ $limited] {
    proc ::vmKilobytes {} {
        set in [open /proc/[pid]/status]
        set status [read $in]
        close $in
        regexp {VmSize:\s+(\d+)} $status -> kilobytes
        return $kilobytes
    }
    # The limit is what the viewer uses now plus the margin (kilobytes);
    # none in a sanitizer build.
    proc ::limitAddressSpace {margin} {
        if {@LIMITED@} {
            set bytes [expr {([::vmKilobytes] + $margin) * 1024}]
            exec prlimit --pid [pid] --as=$bytes:
        }
    }
    proc ::answerOf {script} {
        list [catch {uplevel #0 $script} message] $message
    }
    proc ::redPixels {} {
        $::toglPath(main) render
        lindex [pixelsLike [mainPicture] {^#[c-f].[0-3].[0-3].$}] 0
    }
    # The dialog is read and closed once it is up.
    proc ::openShowing {file} {
        set ::dialogText {}
        e2eWhen {[winfo exists .__tk__messagebox]} {
            set ::dialogText [.__tk__messagebox.msg cget -text]
            .__tk__messagebox.ok invoke
        }
        openFileShowingProblems $file
        return $::dialogText
    }
    proc ::listedObjects {} {
        llength [$::objframe.objects.listframe.objTree children {}]
    }
    # Runs the script once the time bar has drawn and the main window's
    # picture no longer changes (its refining pass is over): the GL driver
    # has then made what the viewer's windows draw with, and what the
    # viewer uses is known. A busy machine draws the time bar late.
    proc ::settled {script} {
        if {[winfo exists .timecontrol]} {
            .timecontrol render
        }
        set ::lastLook {}
        whenSeen {[::steadyLook]} $script
    }
    proc ::steadyLook {} {
        set previous $::lastLook
        set ::lastLook [mainPicture]
        expr {$::lastLook eq $previous}
    }
}]

# The program's configuration for a run: the shared definitions and the
# run's own stages; once the main window is up and draws the red points,
# and the viewer has settled, the run's proc limited goes on.
proc memoryRun {name stages} {
    global e2eWhenDefinition e2ePictureDefinition memoryDefinition
    set dir [freshRun $name]
    set result [file join $dir result.txt]
    writeFile [file join $dir work small.gdp] [redPointsText]
    writeFile [file join $dir work more.gdp] [string map {"CODE R" "CODE G"} [redPointsText]]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        $e2ePictureDefinition [e2eReportDefinition $result] $memoryDefinition $stages \
        {after 1500 {e2eWhen {[info exists toglPath(main)]} {
            tq loadobject small.gdp
            e2eWhen {[redPixels] > 0} {settled limited}
        }}}] \n]
    return $dir
}

# Whether an answer {code message} refuses the file for memory.
proc refusedForMemory {answer} {
    lassign $answer code message
    expr {$code == 1 && [string match "Problem loading *: out of memory*" $message]}
}

# A scene of that many objects, each the small point set one.gdp (written
# beside it), after the root's opening tag and the elements of head.
proc writeManyScene {path objects {head <TQ>}} {
    writeFile [file join [file dirname $path] one.gdp] [redPointsText]
    set out [open $path w]
    puts $out "<?xml version=\"1.0\"?>\n$head"
    for {set i 0} {$i < $objects} {incr i} {
        puts $out "  <Object filename=\"one.gdp\" label=\"p$i\"/>"
    }
    puts $out "</TQ>"
    close $out
}

# A run that left no answers shows how it ended and the end of what the
# viewer wrote to its error stream.
proc showUnfinished {name status answers errors} {
    if {$answers eq ""} {
        puts stderr "run $name left no answers: status $status ($::lastRunEnd); its error stream ended:\n[string range $errors end-6000 end]"
    }
}

# Room left above what the viewer uses for pictures, the dialog and small
# files, well short of the 96 MB that one array of the point set or of the
# tile needs.
set margin 65536

test e2e-memory-1.1 {a point set too large for the memory left is refused; the viewer goes on} -constraints {
    program display
} -setup {
    set dir [memoryRun points [string map [list @MARGIN@ $margin] {
        proc limited {} {
            limitAddressSpace @MARGIN@
            set ::answers [list answer [answerOf {tq loadobject big.gdp}]]
            lappend ::answers objects [llength [tq address list Posable.Object]] \
                listed [listedObjects] red [redPixels]
            lappend ::answers small [answerOf {tq loadobject more.gdp}] \
                after [llength [tq address list Posable.Object]]
            finish $::answers
        }
    }]]
    writePointSet [file join $dir work big.gdp] [expr {$limited ? 4000000 : 200000}]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile [file join $dir result.txt]]
    set answer [dict get $answers answer]
    set expected [expr {$limited ? 1 : 2}]
    list $status [expr {$limited ? [refusedForMemory $answer] : $answer eq {0 {}}}] \
        [expr {[dict get $answers objects] == $expected}] \
        [expr {[dict get $answers listed] == $expected}] \
        [expr {[dict get $answers red] > 0}] [dict get $answers small] \
        [expr {[dict get $answers after] == $expected + 1}] \
        [regexp {terminate called|bad_alloc} $errors]
} -result {0 1 1 1 1 {0 {}} 1 0}

# A scene of 100,000 objects, each a small point set of its own, opened
# through File > Open: with the margin above its text does not fit in the
# memory left; with twice as much its text fits and thousands of its
# objects load before the memory runs out. Either way the scene is refused
# whole: every object it had made leaves the scene, the address tree and
# the object list, and the scene the user had stays and draws.
test e2e-memory-1.2 {a scene of 100,000 objects opened through File > Open is refused whole} -constraints {
    program display
} -body {
    set objects [expr {$limited ? 100000 : 2000}]
    set outcomes {}
    foreach {name room} [list text $margin objects [expr {2 * $margin}]] {
        set dir [memoryRun scene-$name [string map [list @MARGIN@ $room] {
            proc limited {} {
                limitAddressSpace @MARGIN@
                set ::answers [list dialog [openShowing [file join [pwd] many.tqx]]]
                lappend ::answers objects [llength [tq address list Posable.Object]] \
                    listed [listedObjects] red [redPixels]
                lappend ::answers small [answerOf {tq loadobject more.gdp}] \
                    after [llength [tq address list Posable.Object]]
                finish $::answers
            }
        }]]
        writeManyScene [file join $dir work many.tqx] $objects
        lassign [runTethyra $dir] status pid errors
        set answers [readFile [file join $dir result.txt]]
        showUnfinished $name $status $answers $errors
        set expected [expr {$limited ? 1 : $objects + 1}]
        set dialog [dict get $answers dialog]
        # How many of its objects the scene had loaded when it ended.
        set loaded [regexp -all {Scene3D::LoadObject: [^\n]*one\.gdp} $errors]
        lappend outcomes $name [list $status \
            [expr {$limited ? [string match "Problem loading *many.tqx: out of memory*" $dialog] : $dialog eq {}}] \
            [expr {$name eq "text" || $loaded > 1000}] \
            [expr {[dict get $answers objects] == $expected}] \
            [expr {[dict get $answers listed] == $expected}] \
            [expr {[dict get $answers red] > 0}] [dict get $answers small] \
            [expr {[dict get $answers after] == $expected + 1}] \
            [regexp {terminate called|bad_alloc} $errors]]
    }
    set outcomes
} -result {text {0 1 1 1 1 1 {0 {}} 1 0} objects {0 1 1 1 1 1 {0 {}} 1 0}}

# A scene whose first elements give the scene (which has none) its
# projection, list a texture, start an animator that moves a posable of
# the user's, run a script and set the background and the view's scale,
# and whose 100,000 objects then run out of memory, opened through File >
# Open: refused, it leaves nothing of itself. The scene has no projection
# again, the texture is neither in the texture list nor in the Textures
# menu, the animator is not listed, the user's posable is free and no
# longer follows, the background and scale are as they were; the script
# ran, and the dialog says so.
test e2e-memory-1.4 {a scene refused for memory takes back its texture, animator and settings, and says its script ran} -constraints {
    program display
} -setup {
    set dir [memoryRun half [string map [list @MARGIN@ [expr {2 * $margin}]] {
        # Whether the texture list and the Textures menu name the scene's
        # texture.
        proc ::textureListed {} {
            set menu .menubar.textures
            set labels {}
            if {[$menu index end] ne "none"} {
                for {set i 0} {$i <= [$menu index end]} {incr i} {
                    catch {lappend labels [$menu entrycget $i -label]}
                }
            }
            list [expr {[lsearch -glob $::textureList "* - refused"] >= 0}] \
                [expr {[lsearch -glob $labels "* - refused"] >= 0}]
        }
        proc limited {} {
            foreach p {pU pV} {tq posable create .Posable $p object}
            tq posable set pV x 100
            set ::scaleBefore [tq posable get Window.main s]
            set ::sceneScriptRan 0
            limitAddressSpace @MARGIN@
            set ::answers [list dialog [openShowing [file join [pwd] half.tqx]]]
            # A step of an animator left running would take pU to pV: once
            # the viewer has drawn a steady picture again, and it has, the
            # answers are read as soon as no animator is listed or pU has
            # followed (a busy machine steps the animator late).
            tq posable set pU x 0
            tq posable set pV x 300
            settled {e2eWhen {[tq animator list] eq {} || abs([tq posable get pU x] - 300) < 1} {
                lappend ::answers texture [textureListed] animators [tq animator list] \
                    following [tq posable get pU x] frozen [tq tellObject .Posable.pU continuousChange] \
                    script $::sceneScriptRan lit [lindex [pixelsLike [mainPicture] .] 0] \
                    scale [expr {[tq posable get Window.main s] == $::scaleBefore}] \
                    objects [llength [tq address list Posable.Object]] red [redPixels] \
                    projection $::currentProjection
                finish $::answers
            }}
        }
    }]]
    set work [file join $dir work]
    writeTiff [file join $work refused.tif] 4 4 {255 0 0}
    writeFile [file join $work refused.tfw] "1\n0\n0\n-1\n0\n4"
    writeManyScene [file join $work half.tqx] [expr {$limited ? 100000 : 2000}] \
        {<TQ bgcolor="0.5 0 0" scale="1:2000">
  <Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>
  <Texture filename="refused.tfw" label="refused"/>
  <Animator type="ImitatingAnimator" label="mover" target=".Posable.pU" operand=".Posable.pV" effect="x"/>
  <Script>set ::sceneScriptRan 1</Script>}
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile [file join $dir result.txt]]
    showUnfinished half $status $answers $errors
    set dialog [dict get $answers dialog]
    if {$limited} {
        # Refused: nothing of it is left, but what its script did.
        set said [list [string match "Problem loading *half.tqx: out of memory*a script of the scene had run already*" $dialog] \
                      [dict get $answers texture] [dict get $answers animators] \
                      [expr {[dict get $answers following] == 0}] [dict get $answers frozen] \
                      [expr {[dict get $answers lit] < 2000}] [dict get $answers scale] \
                      [dict get $answers objects] [dict get $answers projection]]
        set expected {1 {0 0} {} 1 0 1 1 1 <unknown>}
    } else {
        # Loaded whole: all of it is there.
        set said [list [expr {$dialog eq {}}] [dict get $answers texture] \
                      [dict get $answers animators] [expr {abs([dict get $answers following] - 300) < 1}] \
                      [dict get $answers frozen] [expr {[dict get $answers lit] > 2000}] \
                      [expr {![dict get $answers scale]}] \
                      [expr {[dict get $answers objects] == 2001}] [dict get $answers projection]]
        set expected {1 {1 1} .Animator.mover 1 1 1 1 1 POLAR.NORTH}
    }
    list $status [expr {$said eq $expected}] [dict get $answers script] \
        [expr {[dict get $answers red] > 0}] [regexp {terminate called|bad_alloc} $errors] $said
} -match glob -result {0 1 1 1 0 *}

test e2e-memory-1.3 {a terrain tile refused for memory says so on the console and in the dialog} -constraints {
    program display
} -setup {
    set dir [memoryRun terrain [string map [list @MARGIN@ $margin] {
        proc limited {} {
            limitAddressSpace @MARGIN@
            set ::answers [list answer [answerOf {tq loadobject big.zelk}] \
                               dialog [openShowing [file join [pwd] big.zelk]]]
            lappend ::answers objects [llength [tq address list Posable.Object]] red [redPixels]
            lappend ::answers small [answerOf {tq loadobject more.gdp}]
            finish $::answers
        }
    }]]
    set side [expr {$limited ? 4000 : 300}]
    set out [open [file join $dir work big.zelk] w]
    puts -nonewline $out [levelTileText $side $side 1 1]
    close $out
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile [file join $dir result.txt]]
    set answer [dict get $answers answer]
    set dialog [dict get $answers dialog]
    set objects [dict get $answers objects]
    if {$limited} {
        # The error stream names the array, as it always has.
        set said [list [refusedForMemory $answer] \
                      [string match "Problem loading *big.zelk: out of memory*" $dialog] \
                      [expr {$objects == 1}] \
                      [regexp {Can't allocate (Normals|heights) array! Buy more ram!} $errors]]
    } else {
        set said [list [expr {$answer eq {0 {}}}] [expr {$dialog eq {}}] [expr {$objects == 3}] 1]
    }
    list $status {*}$said [string match "*not a Zelk file*" "$answer $dialog"] \
        [expr {[dict get $answers red] > 0}] [dict get $answers small]
} -result {0 1 1 1 1 0 1 {0 {}}}

file delete -force $base
cleanupTests
