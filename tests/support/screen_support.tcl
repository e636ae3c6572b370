# Sourced by the Tcl tests of textured screens, movies and streams: stand-ins
# for the GUI procedures that loading calls, a TIFF writer, the movie
# writer, and a look at the main window's picture.

proc addobj {args} {}
proc addtexture {args} {}

# An uncompressed RGB TIFF of w x h pixels of one colour {r g b}.
proc writeTiff {path w h colour} {
    set entries [list \
        [binary format ssiss 256 3 1 $w 0] [binary format ssiss 257 3 1 $h 0] \
        [binary format ssii 258 3 3 134] [binary format ssiss 259 3 1 1 0] \
        [binary format ssiss 262 3 1 2 0] [binary format ssii 273 4 1 140] \
        [binary format ssiss 277 3 1 3 0] [binary format ssii 278 4 1 $h] \
        [binary format ssii 279 4 1 [expr {$w * $h * 3}]] [binary format ssiss 284 3 1 1 0]]
    set data [binary format a2si II 42 8][binary format s 10][join $entries ""][binary format i 0]
    append data [binary format sss 8 8 8]
    append data [string repeat [binary format c3 $colour] [expr {$w * $h}]]
    set out [open $path wb]
    puts -nonewline $out $data
    close $out
    return $path
}

# A movie made through FFmpeg's libraries (tests/support/MakeMovie.cpp).
proc makeMovie {path width height frames fps pattern toneHz} {
    exec $::env(TETHYRA_MAKE_MOVIE) $path $width $height $frames $fps $pattern $toneHz
    return $path
}

proc writeText {path text} {
    set out [open $path w]
    puts -nonewline $out $text
    close $out
    return $path
}

# Idle passes of the main window, each with its events handled.
proc idlePasses {count} {
    for {set i 0} {$i < $count} {incr i} {
        .main idleCallBack
        update
    }
}

# The main window's picture; the colour {r g b} at (x, y from the top).
proc mainPicture {} {
    catch {image delete mainShot}
    image create photo mainShot
    .main takephoto mainShot
    return mainShot
}
proc colourAt {x y} {
    return [mainShot get $x $y]
}

# The colour at (x, y) once it is near the one wanted, or after 10 s: the
# screen is changed (its border width set), then the window is left to
# draw and refine its picture. A busy machine may need several rounds.
proc awaitColourAt {screen x y colour} {
    set deadline [expr {[clock milliseconds] + 10000}]
    while {1} {
        tq tellObject $screen borderWidth 2
        idlePasses 4
        mainPicture
        set seen [colourAt $x $y]
        if {[near $seen $colour] || [clock milliseconds] > $deadline} {
            return $seen
        }
        after 20
    }
}

# Whether each channel lies within 40 of the colour wanted.
proc near {colour wanted} {
    foreach got $colour want $wanted {
        if {abs($got - $want) > 40} {
            return 0
        }
    }
    return 1
}

# The screen widgets (scale bars, the centre cross) would stand over the
# pixels these tests read.
tq widgets off
