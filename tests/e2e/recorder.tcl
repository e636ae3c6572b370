# End-to-end runs of the real program recording its own windows: movie
# frames through `videoRecorder` and a screen shot larger than the window
# through `screenShot`, read back from their files with Debian's ffprobe
# and ffmpeg. FFmpeg is mapped only from the first recording on; a start
# refused for memory leaves an older movie at its name alone, and FFmpeg
# that could not be opened for want of memory is opened at the next movie.
# The ways the viewer ends while it records: exits.tcl.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder recorder

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/movies.tcl]

testConstraint ffmpeg [expr {[auto_execok ffprobe] ne "" && [auto_execok ffmpeg] ne ""}]

# Decodes the first frame of a movie or image to RGB bytes.
proc decodedBytes {path} {
    set in [open [list | ffmpeg -v error -i $path -frames:v 1 -f rawvideo -pix_fmt rgb24 -] rb]
    set bytes [read $in]
    close $in
    return $bytes
}

proc colourAt {bytes x y width} {
    binary scan $bytes @[expr {($y * $width + $x) * 3}]cucucu r g b
    return [list $r $g $b]
}

proc near {colour wanted} {
    foreach c $colour w $wanted {
        if {abs($c - $w) > 12} {
            return 0
        }
    }
    return 1
}

test e2e-recorder-1.1 {the main window records a movie and a large shot of itself} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun recorder]
    set result [file join $dir result.txt]
    set movie [file join $dir work main.mp4]
    set shot [file join $dir work shot.png]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @MOVIE@ [list $movie] @SHOT@ [list $shot] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc mappedNow {text} {
            set in [open /proc/self/maps]
            set maps [read $in]
            close $in
            return [expr {[string first $text $maps] >= 0}]
        }
        proc record {} {
            global toglPath
            set window $toglPath(main)
            set answers [list [mappedNow libavcodec]]
            $window bgcolor #3080c0
            # The screen widgets draw over the middle of the picture.
            tq widgets off
            foreach {key value} {width 320 height 240 fps 25 preview 0 useWatermark 0} {
                $window videoRecorder set $key $value
            }
            $window videoRecorder set filename @MOVIE@
            $window videoRecorder start
            for {set i 0} {$i < 10} {incr i} {
                $window videoRecorder addFrame 1
                $window videoRecorder recordFrame
            }
            $window videoRecorder stop
            lappend answers [mappedNow libavcodec]
            lappend answers [catch {$window screenShot 1600 1200 @SHOT@} message] $message
            lappend answers [catch {$window screenShot 16 16 [file rootname @SHOT@].gif} message] \
                $message
            set out [open @RESULT@ w]
            puts $out $answers
            close $out
            tq exit
        }
        after 1000 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped $toglPath(main)]} record}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    lassign [readFile $result] atStart afterRecording shotCode shotMessage badCode badMessage
    set fields [exec ffprobe -v error -count_frames -select_streams v:0 -show_entries \
                    stream=codec_name,width,height,avg_frame_rate,nb_read_frames,duration \
                    -of csv=p=0 $movie]
    set frame [decodedBytes $movie]
    set picture [decodedBytes $shot]
    list $status $atStart $afterRecording $fields \
        [near [colourAt $frame 160 120 320] {48 128 192}] \
        [near [colourAt $frame 0 0 320] {48 128 192}] \
        $shotCode [string length $picture] \
        [colourAt $picture 0 0 1600] [colourAt $picture 1599 1199 1600] \
        $badCode [string match "screenShot: unknown image extension:*" $badMessage] \
        [llength [glob -nocomplain -directory [file join $dir work] *.part*]]
} -cleanup {
    file delete -force $base
} -result [list 0 0 1 h264,320,240,25/1,0.400000,10 1 1 0 [expr {1600 * 1200 * 3}] \
               {48 128 192} {48 128 192} 1 1 0]

# Decodes the first frame of a movie or image to RGB bytes, with its size.
proc decodedFrame {path} {
    lassign [split [exec ffprobe -v error -select_streams v:0 -show_entries stream=width,height \
                        -of csv=p=0 $path] ,] width height
    list [decodedBytes $path] $width [string trim $height]
}

# The mean difference (0 to 255) of the colours of two pictures of the same
# width, every fourth pixel of every fourth row of `rows` rows, from row
# `first` of the first and row 0 of the second.
proc meanDifference {a b width first rows} {
    set sum 0
    set count 0
    for {set y 0} {$y < $rows} {incr y 4} {
        for {set x 0} {$x < $width} {incr x 4} {
            foreach p [colourAt $a $x [expr {$first + $y}] $width] q [colourAt $b $x $y $width] {
                incr sum [expr {abs($p - $q)}]
            }
            incr count 3
        }
    }
    expr {$count ? double($sum) / $count : 255.0}
}

test e2e-recorder-2.1 {a movie composes the zoom window above the main window, and the main window above the zoom window} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun composed]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WORK@ [list $work] @WHEN@ $e2eWhenDefinition @WINDOW@ $e2eWindowDefinition \
        @REPORT@ [e2eReportDefinition $result] \
        @SCENE@ [list [file join $env(TETHYRA_SOURCE) data demo stations.tqx]]] {
        @WHEN@
        @WINDOW@
        @REPORT@
        # Records two frames of `window` with `other` above it into
        # name.mp4, and shots of both at the band's size; answers the
        # movie's height and the band's.
        proc record {window other name} {
            global toglPath
            set widget $toglPath($window)
            set band [winfo height $toglPath($other)]
            set height [expr {($band + 120) / 2 * 2}]
            foreach {key value} [list width 320 height $height fps 25 preview 0 useWatermark 0 \
                                     filename [file join @WORK@ $name.mp4]] {
                $widget videoRecorder set $key $value
            }
            $widget videoRecorder start with $other
            for {set i 0} {$i < 2} {incr i} {
                $widget videoRecorder addFrame 1
                $widget videoRecorder recordFrame
            }
            $widget videoRecorder stop
            $toglPath($other) screenShot 320 $band [file join @WORK@ $name-above.png]
            $widget screenShot 320 $band [file join @WORK@ $name-own.png]
            list $height $band
        }
        proc stage {} {
            global toglPath
            tq widgets off
            tqtime stop
            tq loadobject @SCENE@
            after 1000 zoomWindow
        }
        # Tools > Zoom Window and a click on the middle of the main window.
        proc zoomWindow {} {
            global toglPath
            set ::windows [array names toglPath]
            set menu .menubar.tools
            $menu invoke [$menu index "Zoom Window"]
            set x [expr {[winfo width $toglPath(main)] / 2}]
            set y [expr {[winfo height $toglPath(main)] / 2}]
            pointer move $x $y
            pointer press $x $y
            pointer release $x $y
            e2eWhen {[llength [array names toglPath]] > [llength $::windows]} opened
        }
        proc opened {} {
            global toglPath
            set sub [lindex [lmap n [array names toglPath] {
                if {$n in $::windows} continue
                set n
            }] 0]
            update
            set answers {}
            foreach {window other name} [list main $sub mainWithZoom $sub main zoomWithMain] {
                lappend answers [catch {record $window $other $name} sizes] $sizes
            }
            finish $answers
        }
        after 1000 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped $toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set found [list $status]
    foreach name {mainWithZoom zoomWithMain} {code sizes} [readFile $result] {
        if {$code != 0} {
            lappend found $name $sizes
            continue
        }
        lassign $sizes height band
        lassign [decodedFrame [file join $dir work $name.mp4]] frame width frameHeight
        set above [decodedBytes [file join $dir work $name-above.png]]
        set own [decodedBytes [file join $dir work $name-own.png]]
        # The movie's top band is the other window's picture, not the
        # recorded window's own; the numbers where it is not.
        set toAbove [meanDifference $frame $above $width 0 $band]
        set toOwn [meanDifference $frame $own $width 0 $band]
        lappend found $name [expr {[list $width $frameHeight] eq [list 320 $height] &&
                                   $toAbove < 6 && $toOwn > 4 * $toAbove ? "composed" :
                                   "$width x $frameHeight, $toAbove from above, $toOwn from own"}]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {0 mainWithZoom composed zoomWithMain composed}

# Decodes frame `index` (from 0) of a movie to RGB bytes.
proc decodedFrameAt {path index} {
    set in [open [list | ffmpeg -v error -i $path -vf select=eq(n\\,$index) -frames:v 1 \
                      -f rawvideo -pix_fmt rgb24 -] rb]
    set bytes [read $in]
    close $in
    return $bytes
}

# The mean brightness (0 to 1) of the lowest third of a picture's rows,
# every fourth pixel of every fourth row.
proc lowerBrightness {bytes width height} {
    set sum 0
    set count 0
    for {set y [expr {$height - $height / 3}]} {$y < $height} {incr y 4} {
        for {set x 0} {$x < $width} {incr x 4} {
            foreach c [colourAt $bytes $x $y $width] {
                incr sum $c
            }
            incr count 3
        }
    }
    expr {double($sum) / $count / 255.0}
}

test e2e-recorder-3.1 {the watermark draws over the seabed without hiding it: in the window, in a shot and in a movie with the default options} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun watermark]
    set result [file join $dir result.txt]
    set work [file join $dir work]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WORK@ [list $work] @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition \
        @REPORT@ [e2eReportDefinition $result] \
        @SCENE@ [list [file join $env(TETHYRA_SOURCE) data demo stations.tqx]]] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # The mean brightness (0 to 1) of the lowest third of the main
        # window's picture (GL's front buffer, where each frame is shown:
        # other tests' windows may lie over it on the X server); -1 while
        # none.
        proc shownBrightness {} {
            set picture [mainPicture]
            set rows [llength $picture]
            if {$rows == 0} {
                return -1
            }
            set sum 0
            set count 0
            foreach row [lrange $picture [expr {$rows - $rows / 3}] end] {
                foreach word $row {
                    scan $word #%2x%2x%2x r g b
                    incr sum [expr {$r + $g + $b}]
                    incr count 3
                }
            }
            expr {double($sum) / $count / 255.0}
        }
        # Runs the script once the main window's refining pass, which
        # ends with the watermark, has begun and ended (it holds the
        # scene's refining lock meanwhile).
        proc refined {script {phase start} {until {}}} {
            if {$until eq {}} {
                set until [expr {[clock milliseconds] + 30000}]
            }
            set holding [expr {$::highResMutexHolder != 0}]
            if {$phase eq "start" && $holding} {
                set phase end
            }
            if {!($phase eq "end" && !$holding) && [clock milliseconds] < $until} {
                after 10 [list refined $script $phase $until]
                return
            }
            uplevel #0 $script
        }
        # A new frame drawn, as any change of the view draws one, and its
        # picture read before the refining pass draws over it.
        proc newFrame {} {
            $::toglPath(main) render
            shownBrightness
        }
        proc stage {} {
            tq widgets off
            tqtime stop
            tq loadobject @SCENE@
            $::toglPath(main) render
            refined plain
        }
        proc plain {} {
            global toglPath
            set ::answers [list [newFrame]]
            # At the movie's default size.
            $toglPath(main) screenShot 720 480 [file join @WORK@ plain.png]
            $toglPath(main) showWatermark 1
            $toglPath(main) render
            refined marked
        }
        # The watermark on: a new frame and a shot, then a movie with the
        # default options (which switch it on), its frames added one at a
        # time as a script sent to the console adds them.
        proc marked {} {
            global toglPath
            set w $toglPath(main)
            lappend ::answers [newFrame]
            refined {
                $toglPath(main) screenShot 720 480 [file join @WORK@ marked.png]
                $toglPath(main) showWatermark 0
                $toglPath(main) render
                refined record
            }
        }
        proc record {} {
            global toglPath
            $toglPath(main) videoRecorder set preview 0
            $toglPath(main) videoRecorder set filename [file join @WORK@ marked.mp4]
            $toglPath(main) videoRecorder start
            addFrames 4
        }
        proc addFrames {left} {
            global toglPath
            if {$left == 0} {
                $toglPath(main) videoRecorder stop
                finish $::answers
                return
            }
            $toglPath(main) videoRecorder addFrame 1
            $toglPath(main) videoRecorder recordFrame
            refined [list addFrames [incr left -1]]
        }
        after 1000 {e2eWhen {[info exists toglPath(main)] && [winfo ismapped $toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    lassign [readFile $result] plain marked
    set movie [file join $dir work marked.mp4]
    set plainShot [lowerBrightness [decodedBytes [file join $dir work plain.png]] 720 480]
    # Each at least nine tenths as bright as the picture without the
    # watermark; the numbers where one is not.
    set found [list $status [expr {$plain > 0.1}]]
    lappend found window [expr {$marked >= 0.9 * $plain ? "kept" : "$marked of $plain"}]
    foreach {what bytes} [list shot [decodedBytes [file join $dir work marked.png]] \
                              {movie frame 1} [decodedFrameAt $movie 0] \
                              {movie frame 3} [decodedFrameAt $movie 2]] {
        set value [lowerBrightness $bytes 720 480]
        lappend found $what [expr {$value >= 0.9 * $plainShot ? "kept" : "$value of $plainShot"}]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {0 1 window kept shot kept {movie frame 1} kept {movie frame 3} kept}

test e2e-recorder-5.1 {every container the recorder takes holds every frame recorded, read back by ffprobe; others are refused at start} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun containers]
    set result [file join $dir result.txt]
    # A still scene: a frame repeats the one before, as in a paused
    # replay. Each container the refusal of an animated picture names, and
    # the Ogg ones in any case, records 10 frames.
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $recordMovieDefinition {
        global toglPath
        tq widgets off
        tqtime stop
        set refused [recordMovie $toglPath(main) [file join [pwd] x.gif] 0]
        set message [lindex $refused end]
        regexp {movies are written as ([^)]*)\)} $message -> listed
        set extensions {ogv ogg}
        foreach word [split [expr {[info exists listed] ? $listed : ""}] ", "] {
            if {[string match .?* $word] && [string range $word 1 end] ni $extensions} {
                lappend extensions [string range $word 1 end]
            }
        }
        set answers [list [lindex $refused 0] [string match "unknown movie extension:*" $message]]
        foreach extension $extensions {
            lappend answers $extension [recordMovie $toglPath(main) [file join [pwd] x.$extension] 10]
        }
        finish $answers
    }]
} -body {
    lassign [runAndRead $dir $result] status refusedCode refusedWhy
    set answers [lrange [readFile $result] 2 end]
    set found [list $status $refusedCode $refusedWhy]
    set count 0
    # Every extension answers its codes and its frame count only where it
    # falls short.
    foreach {extension codes} $answers {
        incr count
        set frames [movieFrames [file join $dir work x.$extension]]
        if {$codes ne {0 0 0 {}} || $frames ne "10"} {
            lappend found $extension $codes $frames
        }
    }
    lappend found [expr {$count >= 10}]
} -cleanup {
    file delete -force $base
} -result {0 1 1 1}

test e2e-recorder-6.1 {a movie name that can never be replaced is refused at start; a movie that cannot take its name at stop is kept where the error says} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun unreplaceable]
    set result [file join $dir result.txt]
    file mkdir [file join $dir work dir.mp4]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $recordMovieDefinition {
        global toglPath
        tq widgets off
        set answers [list [recordMovie $toglPath(main) [file join [pwd] dir.mp4] 10]]
        # The name taken by a folder while the movie records.
        set taken [recordMovie $toglPath(main) [file join [pwd] taken.mp4] 10 0]
        file mkdir taken.mp4
        close [open taken.mp4/inside w]
        lappend taken [catch {$toglPath(main) videoRecorder stop} message] $message
        lappend answers $taken
        finish $answers
    }]
} -body {
    lassign [runAndRead $dir $result] status folder taken
    set work [file join $dir work]
    lassign $taken startCode frameCodes stopCode stopWhy
    set kept {}
    regexp {; it is kept as (.*)$} $stopWhy -> kept
    list $status $folder $startCode $frameCodes $stopCode \
        [string match "*[file join $work taken.mp4]: Is a directory*" $stopWhy] \
        [file dirname $kept] [movieFrames $kept]
} -cleanup {
    file delete -force $base
} -result [list 0 [list 1 {} {} "cannot write [file join $base unreplaceable work dir.mp4]: it is a folder"] \
               0 0 1 1 [file join $base unreplaceable work] 10]

# ffprobe's width, height, frame rate and decoded frames of a movie's
# picture, or "none" without the file.
proc movieShape {path} {
    if {![file exists $path]} {
        return none
    }
    set fields [exec ffprobe -v error -count_frames -select_streams v:0 -show_entries \
                    stream=width,height,avg_frame_rate,nb_read_frames -of csv=p=0 $path]
    split [string trim [lindex [split [string trim $fields] \n] 0] ,] ,
}

test e2e-recorder-8.1 {settings changed while movies record, in the main window and a sub-window, are kept for the next movie: the movies keep their size, rate and file} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun settings]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $recordMovieDefinition {
        global mainWindow toglPath
        tq widgets off
        $mainWindow createSubwindow zoom
        e2eWhen {[info exists toglPath(zoom)] && [winfo ismapped $toglPath(zoom)]} {
            set answers {}
            # 320 x 240 at 25 frames a second, 10 frames each, left running.
            foreach window {main zoom} {
                lappend answers [recordMovie $toglPath($window) [file join [pwd] $window.mp4] 10 0]
            }
            # Larger and smaller sizes, another factor, rate and file, each
            # followed by a frame of both movies.
            foreach {key value} [list width 640 height 960 width 16 spatialAA 3 fps 50 \
                                     filename [file join [pwd] next.mp4] height 480 width 640] {
                foreach window {main zoom} {
                    set w $toglPath($window)
                    set code [catch {$w videoRecorder set $key $value} message]
                    lappend answers [list $window $key $code $message \
                                         [catch {$w videoRecorder addFrame 1}] \
                                         [catch {$w videoRecorder recordFrame} message] $message]
                }
            }
            # The next movie of each is made as set.
            foreach window {main zoom} {
                set w $toglPath($window)
                lappend answers [catch {$w videoRecorder stop} message] $message
                $w videoRecorder set filename [file join [pwd] $window-next.mp4]
                lappend answers [catch {$w videoRecorder start} message] $message
                for {set i 0} {$i < 5} {incr i} {
                    $w videoRecorder addFrame 1
                    $w videoRecorder recordFrame
                }
                lappend answers [catch {$w videoRecorder stop} message] $message
            }
            finish $answers
        }
    }]
} -body {
    lassign [runAndRead $dir $result] status main zoom
    set answers [lrange [readFile $result] 2 end]
    set work [file join $dir work]
    set found [list $status $main $zoom]
    # Each set answers what the movie keeps, and each frame is written.
    foreach answer [lrange $answers 0 15] {
        lassign $answer window key setCode said addCode recordCode recordMessage
        set kept [dict get [list width "is 320x240" height "is 320x240" \
                                spatialAA "keeps spatialAA 1" fps "has 25 frames a second" \
                                filename "goes to [file join $work $window.mp4]"] $key]
        set answered "videoRecorder set $key: kept for the next movie; the movie $kept until it stops"
        if {[list $setCode $said $addCode $recordCode] ne [list 0 $answered 0 0]} {
            lappend found $answer
        }
    }
    lappend found [lrange $answers 16 end]
    foreach name {main zoom next main-next zoom-next} {
        lappend found $name [movieShape [file join $work $name.mp4]]
    }
    lappend found [llength [glob -nocomplain -directory $work *.part*]]
} -cleanup {
    file delete -force $base
} -result {0 {0 0} {0 0} {0 {} 0 {} 0 {} 0 {} 0 {} 0 {}} main {320 240 25/1 18} zoom {320 240 25/1 18} next none main-next {640 480 50/1 5} zoom-next {640 480 50/1 5} 0}

# Configuration-file text of the time runs: startMovie starts a 160 x 120
# movie of a window into the working folder; frames records frames of the
# windows given in one loop, as a script records them, giving the event
# loop 80 ms after each (the frame loop moves a time that is not held);
# mainAlone records 15 frames of the main window alone after the script
# `step` and answers whether the scene time stood meanwhile, saying on the
# error stream which frames follow.
set heldTimeDefinition {
    proc ::startMovie {window file} {
        set w $::toglPath($window)
        foreach {key value} [list filename [file join [pwd] $file] preview 0 width 160 \
                                 height 120 fps 25 useWatermark 0] {
            $w videoRecorder set $key $value
        }
        $w videoRecorder start
    }
    proc ::frames {windows count} {
        for {set i 0} {$i < $count} {incr i} {
            foreach window $windows {
                $::toglPath($window) videoRecorder addFrame 1
                $::toglPath($window) videoRecorder recordFrame
            }
            after 80
            update
        }
    }
    proc ::mainAlone {step} {
        uplevel #0 $step
        set before [tqtime get]
        puts stderr "main alone after: $step"
        frames main 15
        puts stderr "main alone ends"
        expr {[tqtime get] == $before}
    }
}

# The times the error stream printed for the frames of the main window
# alone after the step named.
proc aloneTimes {errors step} {
    set times {}
    set inside 0
    foreach line [split $errors \n] {
        if {$line eq "main alone after: $step"} {
            set inside 1
        } elseif {$line eq "main alone ends"} {
            set inside 0
        } elseif {$inside && [regexp {^frame: \d+ time: (\S+)$} $line -> time]} {
            lappend times $time
        }
    }
    return $times
}

test e2e-recorder-9.1 {the time bar plays but stands while any window records: after a sub-window's movie stops, after a window that records nothing is told to stop, and after a recording sub-window is closed, the main window's movie goes on at the time it stood at; once every movie stops, the time runs again} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun held]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $heldTimeDefinition {
        global mainWindow toglPath
        tq widgets off
        tqtime set 1000 1
        tqtime play
        $mainWindow createSubwindow zoom
        e2eWhen {[info exists toglPath(zoom)] && [winfo ismapped $toglPath(zoom)]} {
            set answers {}
            # The sub-window's movie stops.
            startMovie main stopped-main.mp4
            startMovie zoom stopped-zoom.mp4
            frames {main zoom} 5
            lappend answers [mainAlone {$::toglPath(zoom) videoRecorder stop}]
            $toglPath(main) videoRecorder stop
            # The sub-window records nothing and is told to stop.
            startMovie main idle-main.mp4
            frames main 5
            lappend answers [mainAlone {$::toglPath(zoom) videoRecorder stop}]
            $toglPath(main) videoRecorder stop
            # The sub-window is closed while it records.
            startMovie main closed-main.mp4
            startMovie zoom closed-zoom.mp4
            frames {main zoom} 5
            lappend answers [mainAlone {subwindowDestroy zoom}]
            $toglPath(main) videoRecorder stop
            # No movie records: the time runs.
            set before [tqtime get]
            after 500
            update
            lappend answers [expr {[tqtime get] > $before}]
            finish $answers
        }
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    set found [list $status {*}[readFile $result]]
    # The frames of the main window alone each show one time.
    foreach step [list {$::toglPath(zoom) videoRecorder stop} {subwindowDestroy zoom}] {
        set times [aloneTimes $errors $step]
        lappend found [llength $times] [llength [lsort -unique $times]]
    }
    set work [file join $dir work]
    foreach name {stopped-main stopped-zoom idle-main closed-main closed-zoom} {
        lappend found $name [movieFrames [file join $work $name.mp4]]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {0 1 1 1 1 30 1 15 1 stopped-main 20 stopped-zoom 5 idle-main 20 closed-main 20 closed-zoom 5}

# Under an address-space limit (as on a shared machine or in a container),
# set once the window has drawn: the limit is what the viewer uses then
# plus a margin. AddressSanitizer maps terabytes of shadow, so no limit can
# be set in a sanitizer build.
testConstraint limitable [expr {![info exists env(TETHYRA_ADDRESS_SANITIZER)]}]
set limitDefinition {
    proc ::vmKilobytes {} {
        regexp {VmSize:\s+(\d+)} [readFile /proc/[pid]/status] -> kilobytes
        return $kilobytes
    }
    proc ::readFile {path} {
        set in [open $path]
        set text [read $in]
        close $in
        return $text
    }
    proc ::limitAddressSpace {margin} {
        exec prlimit --pid [pid] --as=[expr {([::vmKilobytes] + $margin) * 1024}]:
    }
    proc ::liftLimit {} {
        exec prlimit --pid [pid] --as=unlimited:
    }
}

test e2e-recorder-7.1 {a start refused for memory leaves the movie at its name as it was} -constraints {
    program display ffmpeg limitable
} -setup {
    set dir [freshRun refused]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        "$recordMovieDefinition\n$limitDefinition" {
        global toglPath
        set w $toglPath(main)
        tq widgets off
        set answers {}
        foreach name {keep.y4m keep.mp4} {
            lappend answers [recordMovie $w [file join [pwd] $name] 25]
        }
        lappend answers [file size keep.y4m] [file size keep.mp4]
        # The images of a 4096 x 4096 movie take 384 MB; 200 MB are left.
        limitAddressSpace 204800
        foreach name {keep.y4m keep.mp4} {
            $w videoRecorder set width 4096
            $w videoRecorder set height 4096
            $w videoRecorder set filename [file join [pwd] $name]
            lappend answers [list [catch {$w videoRecorder start} message] $message]
        }
        liftLimit
        finish $answers
    }]
} -body {
    lassign [runAndRead $dir $result] status y4m mp4 y4mSize mp4Size y4mStart mp4Start
    set work [file join $dir work]
    list $status $y4m $mp4 $y4mStart $mp4Start \
        [expr {[file size [file join $work keep.y4m]] == $y4mSize}] \
        [expr {[file size [file join $work keep.mp4]] == $mp4Size}] \
        [movieFrames [file join $work keep.y4m]] [movieFrames [file join $work keep.mp4]] \
        [llength [glob -nocomplain -directory $work *.part*]]
} -cleanup {
    file delete -force $base
} -result {0 {0 0 0 {}} {0 0 0 {}} {1 {out of memory for the recorder's buffers}} {1 {out of memory for the recorder's buffers}} 1 1 25 25 0}

test e2e-recorder-7.2 {FFmpeg that could not be opened for want of memory is opened at the next movie, for the recorder and for a movie on a screen} -constraints {
    program display ffmpeg limitable
} -setup {
    set dir [freshRun reopened]
    set result [file join $dir result.txt]
    exec $env(TETHYRA_MAKE_MOVIE) [file join $dir work clip.mpg] 64 48 10 25 frames 1000 \
        mpeg1video 2 44100
    writeFile [file join $dir work clip.screen] \
        "BEGIN SCREEN 1.0\nSCREEN_WIDTH 60\nLOAD\nLOCAL_ORIGIN 0 0 0\nclip.mpg"
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        "$recordMovieDefinition\n$limitDefinition" {
        global toglPath
        tq widgets off
        # FFmpeg's codecs map some 150 MB; 48 MB are left.
        limitAddressSpace 49152
        set ::answers [list [recordMovie $toglPath(main) [file join [pwd] first.mp4] 10]]
        liftLimit
        lappend ::answers [recordMovie $toglPath(main) [file join [pwd] second.mp4] 10]
        # What the screen tells the GUI: play, then stop at the movie's end.
        set ::heard {}
        proc ::userEvent {args} {
            lappend ::heard [lindex $args end]
        }
        tq loadobject clip.screen
        tq tellObject clip_screen loop 0
        tq tellObject clip_screen play
        e2eWhen {[llength $::heard] >= 2} {finish [lappend ::answers $::heard]}
    }]
} -body {
    lassign [runAndRead $dir $result] status first second heard
    set work [file join $dir work]
    list $status [lindex $first 0] [string match "cannot open FFmpeg: *" [lindex $first end]] \
        $second [movieFrames [file join $work second.mp4]] [file exists [file join $work first.mp4]] \
        $heard
} -cleanup {
    file delete -force $base
} -result {0 1 1 {0 0 0 {}} 10 0 {play stop}}

cleanupTests
