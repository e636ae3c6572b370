# End-to-end runs of the real program with white images draped over level
# tiles and a white curtain, each read back from the main window near and
# from afar: a texture of few texels across (a strip of an image, a panel
# of few samples) shows as bright and as opaque from afar, where its
# coarse mip-map levels are a texel or two thick, as from near, and as a
# square image at the same place.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder images
source [file join [file dirname [info script]] ../support/display.tcl]

# What both runs define in the program: the brightness of what the main
# window shows, and the views it is read in.
set imageLooks {
    # The count and mean brightness (0 to 255) of the lit pixels of the
    # picture, in its left or right half or in all of it.
    proc ::lit {picture {side all}} {
        set count 0
        set sum 0.0
        set half [expr {[llength [lindex $picture 0]] / 2}]
        foreach row $picture {
            foreach i [lsearch -all -not -exact $row #000000] {
                if {($side eq "left" && $i >= $half) || ($side eq "right" && $i < $half)} {
                    continue
                }
                scan [lindex $row $i] #%2x%2x%2x r g b
                set value [expr {($r + $g + $b) / 3.0}]
                # Below an eighth: the background, not the texture.
                if {$value >= 32} {
                    incr count
                    set sum [expr {$sum + $value}]
                }
            }
        }
        list $count [expr {$count ? round($sum / $count) : 0}]
    }
    # True when the picture is what the previous look found: the refining
    # pass has finished.
    set ::last {}
    proc ::steady {} {
        set previous $::last
        set ::last [mainPicture]
        expr {$::last eq $previous && [llength [lsearch -all -not -regexp $::last {^(#000000 ?)*$}]]}
    }
    # Sets the view (look-at point, pitch, scale), then runs the script
    # once the picture has settled.
    proc ::view {x y z pitch scale script} {
        tq posable set Window.main xyzhprs $x $y $z 0 $pitch 0 $scale
        set ::last {}
        whenSeen {[steady]} $script
    }
    # Whether a mean is at least 97 % of another.
    proc ::asBright {mean than} {
        expr {$mean >= 0.97 * $than}
    }
}

proc imageRun {name script} {
    set dir [freshRun $name]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $::e2eWhenDefinition \
        $::e2ePictureDefinition [e2eReportDefinition [file join $dir result.txt]] $::imageLooks \
        $script] \n]
    return $dir
}

test e2e-images-1.1 {a thin image is as bright from afar as near and as a square image} -constraints {
    program display
} -setup {
    set dir [imageRun images {
        proc ::stage {} {
            tqtime stop
            tq widgets off
            set ::answers {}
            view 512 512 0 90 0.0003 {set ::thinNear [lit $::last]; ::squareNear}
        }
        proc ::squareNear {} {
            view 2560 512 0 90 0.0003 {set ::squareNear [lit $::last]; ::far}
        }
        # Both tiles some 30 pixels across: the thin image's levels there
        # are one texel thick.
        proc ::far {} {
            view 1536 512 0 90 0.00002 {
                set thinFar [lit $::last left]
                set squareFar [lit $::last right]
                set seen [list $::thinNear $::squareNear $thinFar $squareFar]
                lassign [lmap look $seen {lindex $look 0}] thinNear squareNear thinFar squareFar
                set shown [expr {$thinNear > 10000 && $squareNear > 10000 && $thinFar > 100 &&
                                 $squareFar > 100}]
                lassign [lmap look $seen {lindex $look 1}] thinNear squareNear thinFar squareFar
                finish [list $shown [asBright $thinNear $squareNear] \
                            [asBright $thinFar $squareFar] [asBright $thinFar $thinNear] $seen]
            }
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {after 500 ::stage}
    }]
    set work [file join $dir work]
    # A strip of 1024 x 8 white pixels, each 1 wide and 128 high: the
    # square x 0 to 1024, y 0 to 1024. Beside it, x 2048 to 3072, a square
    # image of 64 x 64 white pixels.
    writeTiff [file join $work thin.tif] 1024 8 {255 255 255}
    writeFile [file join $work thin.tfw] "1\n0\n0\n-128\n0\n1024"
    writeTiff [file join $work square.tif] 64 64 {255 255 255}
    writeFile [file join $work square.tfw] "16\n0\n0\n-16\n2048\n1024"
    foreach {name x} {thin 0 square 2048} {
        writeFile [file join $work $name.zelk] [string map [list "ORIGIN 0 0 0" "ORIGIN $x 0 0"] \
            [levelTileText 33 33 32 1]]
    }
    writeFile [file join $work images.tqx] {<TQ>
  <Texture filename="thin.tfw" label="thin"/>
  <Texture filename="square.tfw" label="square"/>
  <Object filename="thin.zelk" texture="thin"/>
  <Object filename="square.zelk" texture="square"/>
</TQ>}
} -body {
    # Last, the count and mean brightness of the pixels of the thin and the
    # square image near and far, shown when the test fails.
    runAndRead $dir [file join $dir result.txt] images.tqx
} -match glob -result {0 1 1 1 1 *}

test e2e-images-1.2 {a curtain of few samples is as bright from afar as near} -constraints {
    program display
} -setup {
    set dir [imageRun curtain {
        # Seen from the south, 1:3300, then 1:50000.
        proc ::stage {} {
            tqtime stop
            tq widgets off
            view 512 0 -512 0 0.0003 {set ::near [lit $::last]; ::far}
        }
        proc ::far {} {
            view 512 0 -512 0 0.00002 {
                set far [lit $::last]
                finish [list [expr {[lindex $::near 0] > 10000 && [lindex $far 0] > 100}] \
                            [asBright [lindex $far 1] [lindex $::near 1]] \
                            [list [lindex $::near 1] [lindex $far 1]]]
            }
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 1} {after 500 ::stage}
    }]
    # 512 white columns 2 apart, each 8 samples 128 deep: the square x 0 to
    # 1024, z 0 to -1024, of one panel whose texture is 8 texels high.
    set curtain "BEGIN CURTAIN 1.0\nRGB\nNCOLS 512\nZ_STEP 128\nDEGRADATION OFF\nLOCAL_ORIGIN 0 0 0\n"
    for {set i 0} {$i < 512} {incr i} {
        append curtain "[expr {2 * $i}] 0 0 8 [string repeat ffffff 8]\n"
    }
    writeFile [file join $dir work wall.ctn] $curtain
} -body {
    runAndRead $dir [file join $dir result.txt] wall.ctn
} -match glob -result {0 1 1 *}

file delete -force $base
cleanupTests
