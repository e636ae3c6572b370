# End-to-end runs of the real program with white images draped over level
# tiles and a white curtain, each read back from the main window near and
# from afar: a texture of few texels across (a strip of an image, a panel
# of few samples) shows as bright and as opaque from afar, where its
# coarse mip-map levels are a texel or two thick, as from near, and as a
# square image at the same place. An image or a movie placed by its world
# file over part of a tile, and a curtain whose columns differ in depth,
# colour their own extent or samples only; an image that repeats covers
# the tile.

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

test e2e-images-1.2 {a curtain of few samples is as bright from afar as near, and colours its own samples only} -constraints {
    program display
} -setup {
    set dir [imageRun curtain {
        # Seen from the south, 1:3300, then 1:50000; and the stepped one
        # near.
        proc ::stage {} {
            tqtime stop
            tq widgets off
            view 512 0 -512 0 0.0003 {set ::near [lit $::last]; ::steps}
        }
        proc ::steps {} {
            view 2560 0 -512 0 0.0003 {set ::steps [lit $::last]; ::far}
        }
        proc ::far {} {
            view 512 0 -512 0 0.00002 {
                set far [lit $::last]
                set share [expr {double([lindex $::steps 0]) / max([lindex $::near 0], 1)}]
                finish [list [expr {[lindex $::near 0] > 10000 && [lindex $far 0] > 100}] \
                            [asBright [lindex $far 1] [lindex $::near 1]] \
                            [expr {$share > 0.55 && $share < 0.7}] \
                            [list [lindex $::near 1] [lindex $far 1] $share]]
            }
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= 2} {after 500 ::stage}
    }]
    # 512 white columns 2 apart, each 8 samples 128 deep: the square x 0 to
    # 1024, z 0 to -1024, of one panel whose texture is 8 texels high.
    # Beside it, from x 2048, the same but for every second run of 64
    # columns, 2 samples deep: nothing shows below those, 5/8 of the
    # square's area is lit.
    foreach {name x shallow} {wall 0 8 steps 2048 2} {
        set curtain "BEGIN CURTAIN 1.0\nRGB\nNCOLS 512\nZ_STEP 128\nDEGRADATION OFF\nLOCAL_ORIGIN 0 0 0\n"
        for {set i 0} {$i < 512} {incr i} {
            set samples [expr {($i / 64) % 2 ? $shallow : 8}]
            append curtain "[expr {$x + 2 * $i}] 0 0 $samples [string repeat ffffff $samples]\n"
        }
        writeFile [file join $dir work $name.ctn] $curtain
    }
} -body {
    runAndRead $dir [file join $dir result.txt] wall.ctn steps.ctn
} -match glob -result {0 1 1 1 *}

test e2e-images-1.3 {an image or movie draped over part of a tile colours its own extent only, unless it repeats} -constraints {
    program display
} -setup {
    # Level tiles of 1024 x 1024, 2048 apart; over each, from 256 in from
    # its lower-left corner, a picture placed by its world file: red images
    # of 64 x 64 and of 48 x 40 pixels and a 64 x 48 movie, each pixel 4
    # wide, and the 64 x 64 image again, repeating. Each tile is seen from
    # above in turn.
    set pictures {
        quarter square.tfw 64 64 {}
        odd odd.tfw 48 40 {}
        movie clip.mgw 64 48 {}
        repeat tiled.tfw 64 64 REPEAT
    }
    set dir [imageRun draped [string map [list @TILES@ [expr {[llength $pictures] / 5}]] {
        # The count of the picture's red pixels: the images' colour.
        proc ::red {picture} {
            set count 0
            foreach row $picture {
                foreach word [lsearch -all -inline -not -exact $row #000000] {
                    scan $word #%2x%2x%2x r g b
                    if {$r >= 64 && $r > 2 * $g && $r > 2 * $b} {
                        incr count
                    }
                }
            }
            return $count
        }
        proc ::stage {} {
            tqtime stop
            tq widgets off
            set ::answers {}
            ::look 0
        }
        proc ::look {k} {
            if {$k == @TILES@} {
                finish $::answers
                return
            }
            view [expr {2048 * $k + 512}] 512 0 90 0.0003 [list ::seen $k]
        }
        proc ::seen {k} {
            lappend ::answers [list [lindex [lit $::last] 0] [red $::last]]
            ::look [expr {$k + 1}]
        }
        e2eWhen {[llength [tq address list Posable.Object]] >= @TILES@} {after 500 ::stage}
    }]]
    set work [file join $dir work]
    set scene "<TQ>\n"
    set x 0
    foreach {name world width height repeat} $pictures {
        set root [file rootname $world]
        set corner "[expr {$x + 256}]\n[expr {256 + 4 * $height}]"
        if {$name eq "movie"} {
            exec $env(TETHYRA_MAKE_MOVIE) [file join $work $root.mpg] $width $height 15 25 \
                quadrants 0
        } else {
            writeTiff [file join $work $root.tif] $width $height {255 0 0}
        }
        writeFile [file join $work $world] "4\n0\n0\n-4\n$corner\n$repeat"
        writeFile [file join $work $name.zelk] [string map [list "ORIGIN 0 0 0" "ORIGIN $x 0 0"] \
            [levelTileText 33 33 32 1]]
        append scene "  <Texture filename=\"$world\" label=\"$name\"/>\n" \
            "  <Object filename=\"$name.zelk\" texture=\"$name\"/>\n"
        incr x 2048
    }
    writeFile [file join $work draped.tqx] "$scene</TQ>"
} -body {
    set answers [runAndRead $dir [file join $dir result.txt] draped.tqx]
    # Lit and red pixels of each tile, against all the repeating image
    # lights: its whole tile.
    lassign [lrange $answers 1 end] quarter odd movie repeat
    set tile [lindex $repeat 0]
    set shares [lmap look [list $quarter $odd $movie] {
        lmap count $look {expr {round(1000.0 * $count / max($tile, 1))}}
    }]
    # Per mille of the tile: 62.5 for the square image's extent, 29.3 for
    # the other image's and 46.9 for the movie's.
    lassign $shares q o m
    list [lindex $answers 0] [expr {$tile > 10000}] \
        [expr {[lindex $q 0] < 80 && [lindex $q 1] > 45}] \
        [expr {[lindex $o 0] < 40 && [lindex $o 1] > 20}] \
        [expr {[lindex $m 0] < 60 && [lindex $m 0] > 35}] \
        [expr {[lindex $repeat 1] > 0.8 * $tile}] $shares $repeat
} -match glob -result {0 1 1 1 1 1 *}

file delete -force $base
cleanupTests
