# End-to-end run of the real program recording its own main window: ten
# movie frames through `videoRecorder` and a screen shot larger than the
# window through `screenShot`, read back from their files with Debian's
# ffprobe and ffmpeg. FFmpeg is mapped only from the first recording on.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder recorder

source [file join [file dirname [info script]] ../support/display.tcl]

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

cleanupTests
