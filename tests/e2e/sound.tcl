# End-to-end runs of the real program with sounds in its scene. SDL's
# "disk" audio driver writes what the mixer plays into a file: a sound in
# its time window is heard from the scene time on, sample for sample, and
# while the time bar is paused it holds its place instead of replaying the
# same stretch; a sound played on command (tq, a double click) plays to its
# end whatever the scene's rate, and double clicks start and stop it while
# other clients' windows come and go on the shared display; a WAV tone
# recorded into a movie stays a tone, and a movie hears every sound whose
# window holds its time (a deleted one never); WAV headers the sound library cannot
# convert are refused by name, and those it reads play. The sound's point
# and a fish school's targets inside their time window show in the main
# window.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder sound

source [file join [file dirname [info script]] ../support/display.tcl]

# A 44100 Hz 16-bit stereo WAV file of the frames given (binary, two
# samples each).
proc stereoWav {path data} {
    set bytes [string length $data]
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiissa4i RIFF [expr {36 + $bytes}] WAVE \
        "fmt " 16 1 2 44100 176400 4 16 data $bytes]
    puts -nonewline $out $data
    close $out
}

# A 44100 Hz stereo WAV file whose left sample of frame i is i % 20000 + 1
# and whose right one is its negation, seconds long.
proc rampWav {path seconds} {
    set frames [expr {int($seconds * 44100)}]
    set data {}
    for {set i 0} {$i < $frames} {incr i} {
        set left [expr {$i % 20000 + 1}]
        append data [binary format ss $left [expr {-$left}]]
    }
    stereoWav $path $data
}

# runTethyra with SDL's "disk" audio driver writing what the program plays
# into the file played; the driver is dummy again after it.
proc runHeard {played dir args} {
    set ::env(SDL_AUDIODRIVER) disk
    set ::env(SDL_DISKAUDIOFILE) $played
    set ::env(SDL_DISKAUDIODELAY) 100
    try {
        runTethyra $dir {*}$args
    } finally {
        set ::env(SDL_AUDIODRIVER) dummy
    }
}

# The samples of what the disk driver wrote, left and right in turn.
proc heardSamples {path} {
    set in [open $path rb]
    set bytes [read $in]
    close $in
    binary scan $bytes s* samples
    return $samples
}

# A fish-school target file of eleven targets one second apart from the
# base time 1000, at (-5 + i, 0, 0) from the base point (0, 120), green.
proc fishCdl {} {
    set records {}
    for {set i 0} {$i <= 10} {incr i} {
        binary scan [binary format ffffcccc [expr {-5.0 + $i}] 0.0 0.0 $i 0 -1 0 4] c* bytes
        lappend records [join $bytes ,]
    }
    return "netcdf school {
dimensions:
    count = 11 ;
    target = 20 ;
    time = 1 ;
    position = 3 ;
variables:
    byte targets(count, target) ;
    double baseTime ;
    int baseUtmZone ;
    double baseUtmEasting ;
    double baseUtmNorthing ;
data:
 targets = [join $records ,] ;
 baseTime = 1000 ;
 baseUtmZone = 27 ;
 baseUtmEasting = 0 ;
 baseUtmNorthing = 120 ;
}
"
}

testConstraint ncgen [expr {[auto_execok ncgen] ne ""}]

test e2e-sound-1.1 {the scene's sound is played from the scene time on and drawn} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun sound]
    set result [file join $dir result.txt]
    set played [file join $dir played.raw]
    rampWav [file join $dir work ramp.wav] 6
    writeFile [file join $dir school.cdl] [fishCdl]
    exec ncgen -o [file join $dir work school.nc] [file join $dir school.cdl]
    writeFile [file join $dir work tone.tqx] {<TQ>
  <Object type="Sound" label="tone" wavfile="ramp.wav" starttime="1000" endtime="1010"
          pointsize="9" color="1 0 0" local_origin="0 120 0"/>
  <Object type="FishSchool" label="school" targetfile="school.nc" timewindow="2"
          lighting="false"/>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            tq tellObject school baseSize 5
            # Stopped before it is set, so the scene time is 1003 exactly
            # when the sound first seeks.
            tqtime stop
            tqtime set 1003 1
            after 2500 finish
        }
        proc finish {} {
            set out [open @RESULT@ w]
            # Two targets in the window (1001 to 1003): t = 2 and 3.
            puts $out [list [expr {[countColour {255 0 0} 1] > 0}] \
                [tq address exists Posable.Object.tone] [expr {[countColour {0 255 0} 1] > 0}] \
                [tq tellObject school timewindow] [expr {int([tqtime get])}]]
            close $out
            tq exit
        }
        after 1500 {e2eWhen {[info exists toglPath(main)] && [tq address exists Posable.Object.tone]} stage}
    }]
} -body {
    lassign [runHeard $played $dir tone.tqx] status pid errors
    # The scene starts inside the sound's window, so the sound may already
    # be playing from its start when the time is set to 1003: the run heard
    # after that jump begins with the frame 3 s into the file, and the next
    # thousand follow it.
    set samples [heardSamples $played]
    set first -1
    set previous 0
    set jump [expr {(3 * 44100) % 20000 + 1}]
    for {set i 0} {$i < [llength $samples]} {incr i 2} {
        set left [lindex $samples $i]
        if {$left == $jump && ($previous == 0 || $left != $previous % 20000 + 1)} {
            set first $i
        }
        set previous $left
    }
    set exact 1
    for {set k 0} {$first >= 0 && $k < 1000} {incr k} {
        set left [expr {(3 * 44100 + $k) % 20000 + 1}]
        if {[lindex $samples [expr {$first + 2 * $k}]] != $left ||
            [lindex $samples [expr {$first + 2 * $k + 1}]] != -$left} {
            set exact 0
            break
        }
    }
    list $status [expr {$first >= 0}] $exact {*}[readFile $result] \
        [string match "*created Sound with id: *Play: *" $errors]
} -result {0 1 1 1 1 1 2 1003 1}

# The left samples of what the disk driver wrote.
proc heardLeft {path} {
    set left {}
    foreach {l r} [heardSamples $path] {
        lappend left $l
    }
    return $left
}

# The runs of the ramp heard: {first-frame length} for each stretch of
# frames that follow one another in the file (the left sample of frame i
# is i % 20000 + 1, as rampWav writes it), silence ending a run. A run's
# first frame is told modulo 20000, which is enough to see a restart.
proc rampRuns {left} {
    set runs {}
    set previous 0
    set length 0
    set first 0
    foreach sample $left {
        if {$sample != 0 && $previous != 0 && $sample == $previous % 20000 + 1} {
            incr length
        } else {
            if {$length} {
                lappend runs [list $first $length]
            }
            set length [expr {$sample != 0}]
            set first [expr {$sample - 1}]
        }
        set previous $sample
    }
    if {$length} {
        lappend runs [list $first $length]
    }
    return $runs
}

# Configuration-file text that defines playPosition: the play position
# the information panel shows for an object ("Playing: Now at p ..."), or
# -1 ("Not playing.").
set soundInfoDefinition {
    proc ::playPosition {label} {
        global infoText
        clearObjectInfo
        tq tellObject $label info
        set text [$infoText get 1.0 end]
        if {[regexp {Playing: Now at ([-0-9.e+]+) } $text -> at]} {
            return $at
        }
        return -1
    }
}

# Configuration-file text that defines redSpot (with renderedShot of
# $e2eWindowDefinition): the middle of the red pixels of the main window,
# or nothing. Nothing too while the window is not shown: a slow start
# leaves it unmapped and a pixel wide for a while after the scene is
# loaded, and that pixel, the middle of the view, is the point's own.
set redSpotDefinition {
    proc ::redSpot {} {
        if {![winfo viewable $::toglPath(main)]} {
            return {}
        }
        set shot [renderedShot]
        lassign {0 0 0} count sx sy
        for {set y 0} {$y < [image height $shot]} {incr y 2} {
            for {set x 0} {$x < [image width $shot]} {incr x 2} {
                lassign [$shot get $x $y] r g b
                if {$r > 200 && $g < 80 && $b < 80} {
                    incr count
                    incr sx $x
                    incr sy $y
                }
            }
        }
        expr {$count ? [list [expr {$sx / $count}] [expr {$sy / $count}]] : {}}
    }
}

# Writes the configuration of a run in dir whose scene has the sound
# object: what the sound runs share (the window, the sound's play state,
# redSpot), then script, whose stage is called once the sound is loaded.
proc soundRun {dir result object script} {
    global e2eWhenDefinition e2eWindowDefinition soundInfoDefinition redSpotDefinition
    set shared [string map [list \
        @REPORT@ [e2eReportDefinition $result] @WHEN@ $e2eWhenDefinition \
        @WINDOW@ $e2eWindowDefinition @INFO@ $soundInfoDefinition @SPOT@ $redSpotDefinition] {
        @WHEN@
        @REPORT@
        @WINDOW@
        @INFO@
        @SPOT@
    }]
    set loaded [list e2eWhen "\[info exists toglPath(main)\] && \[tq address exists Posable.Object.$object\]" stage]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $shared $script [list after 1500 $loaded]] \n]
}

# soundRun for a scene of one sound, call (dir/work/call.wav, drawn as a
# red point), as the click runs have it.
proc callRun {dir result script} {
    writeFile [file join $dir work call.tqx] {<TQ>
  <Object type="Sound" label="call" wavfile="call.wav" pointsize="15" color="1 0 0"
          local_origin="0 120 0"/>
</TQ>}
    soundRun $dir $result call $script
}

test e2e-sound-2.1 {a paused time bar holds a time-driven sound where it is: heard once, never again and again} -constraints {
    program display
} -setup {
    set dir [freshRun paused]
    set result [file join $dir result.txt]
    set played [file join $dir played.raw]
    rampWav [file join $dir work ramp.wav] 10
    writeFile [file join $dir work tone.tqx] {<TQ>
  <Object type="Sound" label="tone" wavfile="ramp.wav" starttime="1000" endtime="1010"/>
</TQ>}
    soundRun $dir $result tone {
        # Paused at 1003: the sound starts 3 s in, and stays paused for
        # four seconds of the clock, some forty buffers of the driver.
        proc stage {} {
            tqtime stop
            tqtime set 1003 1
            set ::positions {}
            set ::until [expr {[clock milliseconds] + 4000}]
            watch
        }
        proc watch {} {
            lappend ::positions [playPosition tone]
            if {[clock milliseconds] < $::until} {
                after 100 watch
                return
            }
            finish [list [expr {int([tqtime get])}] $::positions]
        }
    }
} -body {
    lassign [runHeard $played $dir tone.tqx] status pid errors
    lassign [readFile $result] time positions
    # What is heard from the pause on: one run from 3 s into the file (a
    # buffer or two: up to half a second ahead of the time), nothing
    # after it. Looping, the same half second came again at every buffer.
    set runs [lmap run [rampRuns [heardLeft $played]] {
        lassign $run first length
        list [expr {$first == (3 * 44100) % 20000}] [expr {$length >= 16384 && $length <= 2 * 16384}]
    }]
    # The position shown never goes back.
    set backwards 0
    set previous -1
    foreach p $positions {
        if {$p < $previous} {
            incr backwards
        }
        set previous $p
    }
    list $status $time $runs $backwards [expr {[lindex $positions end] >= 3.0}]
} -result {0 1003 {{1 1}} 0 1}

test e2e-sound-2.2 {a sound played on command plays to its end, by tq and by a double click, at any rate of the scene time} -constraints {
    program display
} -setup {
    set dir [freshRun command]
    set result [file join $dir result.txt]
    set played [file join $dir played.raw]
    rampWav [file join $dir work call.wav] 3
    callRun $dir $result {
        # The scene time runs at an hour a second, as a day's survey is
        # played.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            tqtime set 5000 3600
            set ::answers {}
            tq tellObject call play
            listen byCommand
        }
        # The largest position shown until the sound says it is not
        # playing (a minute at most).
        proc listen {then {largest -1} {until {}}} {
            if {$until eq {}} {
                set until [e2eUntil]
            }
            set at [playPosition call]
            if {$at >= 0 && [clock milliseconds] < $until} {
                after 50 [list listen $then [expr {max($largest, $at)}] $until]
                return
            }
            lappend ::answers [expr {$largest >= 2.5}] $at
            $then
        }
        proc byCommand {} {
            e2eWhen {[llength [set ::red [redSpot]]]} click
        }
        proc click {} {
            lassign $::red x y
            if {$x eq {}} {
                finish [concat $::answers {no point}]
                return
            }
            # A double click is the sound's own pick: it starts (or stops) it.
            pointer move $x $y
            foreach twice {1 2} {
                pointer press $x $y
                pointer release $x $y
            }
            e2eWhen {[playPosition call] >= 0} {listen done}
        }
        proc done {} {
            finish $::answers
        }
    }
} -body {
    lassign [runHeard $played $dir call.tqx] status pid errors
    # Two whole plays of the file from its start, each of every frame.
    set whole [lmap run [rampRuns [heardLeft $played]] {
        expr {$run eq [list 0 [expr {3 * 44100}]] ? 1 : [lindex $run 1]}
    }]
    list $status [string trim [readFile $result]] $whole
} -result {0 {1 -1 1 -1} {1 1}}

# Runs the script while another client of the X display keeps a small
# window of its own coming and going under the display's pointer, as the
# windows of the other runs that share the display do: the window beneath
# is told of the pointer leaving and entering at every turn. Answers the
# script's result.
proc withCrossings {dir script} {
    set blinker [file join $dir blinker.tcl]
    writeFile $blinker {
        package require Tk
        wm withdraw .
        toplevel .cover -width 40 -height 40 -background blue
        wm overrideredirect .cover 1
        proc blink {} {
            if {[winfo ismapped .cover]} {
                wm withdraw .cover
            } else {
                lassign [winfo pointerxy .] x y
                wm geometry .cover +[expr {$x - 20}]+[expr {$y - 20}]
                wm deiconify .cover
                raise .cover
            }
            after 2 blink
        }
        blink
        # Ends when the test closes the pipe.
        fileevent stdin readable {if {[gets stdin line] < 0} exit}
        vwait forever
    }
    set client [open |[list [info nameofexecutable] $blinker] w]
    try {
        uplevel 1 $script
    } finally {
        catch {close $client}
    }
}

test e2e-sound-2.3 {double clicks start and stop a sound while other clients' windows come and go under the display's pointer} -constraints {
    program display
} -setup {
    set dir [freshRun crossings]
    set result [file join $dir result.txt]
    # A minute of a steady sound: it plays on through all the clicks.
    stereoWav [file join $dir work call.wav] [string repeat [binary format ss 1000 -1000] 2646000]
    callRun $dir $result {
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            e2eWhen {[llength [set ::red [redSpot]]]} aside
        }
        # The display's pointer goes into the main window a quarter of it
        # away from the sound's point, wherever the runs before left it:
        # the window is told of it leaving and entering there, never where
        # the test's hand clicks, as on a display shared with other runs.
        proc aside {} {
            lassign $::red x y
            if {$x eq {}} {
                finish {no point}
                return
            }
            set w $::toglPath(main)
            set width [winfo width $w]
            set height [winfo height $w]
            set ax [expr {$x < $width / 2 ? 3 * $width / 4 : $width / 4}]
            set ay [expr {$y < $height / 2 ? 3 * $height / 4 : $height / 4}]
            set ::aside [list [expr {[winfo rootx $w] + $ax}] [expr {[winfo rooty $w] + $ay}]]
            event generate $w <Motion> -warp 1 -x $ax -y $ay
            e2eWhen {[winfo pointerxy .] eq $::aside} clicks
        }
        # Ten double clicks on the sound's point, each answered by
        # whether it plays after it: it starts or stops as the second
        # release is handled, and a slow run has ten seconds to show it.
        proc clicks {} {
            if {[winfo pointerxy .] ne $::aside} {
                finish [list pointer at [winfo pointerxy .] not $::aside]
                return
            }
            lassign $::red x y
            pointer move $x $y
            set ::playing {}
            doubleClick
        }
        proc doubleClick {} {
            lassign $::red x y
            foreach twice {1 2} {
                pointer press $x $y
                pointer release $x $y
            }
            set ::starts [expr {[llength $::playing] % 2 == 0}]
            e2eWhen {([playPosition call] >= 0) == $::starts} heard [expr {[clock milliseconds] + 10000}]
        }
        proc heard {} {
            lappend ::playing [expr {[playPosition call] >= 0}]
            if {[llength $::playing] < 10} {
                doubleClick
            } else {
                finish $::playing
            }
        }
    }
} -body {
    withCrossings $dir {runAndRead $dir $result call.tqx}
} -result {0 1 0 1 0 1 0 1 0 1 0}

# A 44100 Hz stereo WAV file of a sine of hertz at half of full scale,
# seconds long, the same on both channels.
proc toneWav {path seconds hertz} {
    set frames [expr {int($seconds * 44100)}]
    set step [expr {2 * acos(-1) * $hertz / 44100.0}]
    set data {}
    for {set i 0} {$i < $frames} {incr i} {
        set v [expr {round(16384 * sin($step * $i))}]
        append data [binary format ss $v $v]
    }
    stereoWav $path $data
}

testConstraint ffmpeg [expr {[auto_execok ffmpeg] ne ""}]

# The frequency of a tone in samples at 44100 Hz (from its rising zero
# crossings) and the energy off that tone relative to the whole, in dB
# (what is left after the best sine of that frequency over each tenth of a
# second is taken away).
proc toneMeasure {samples} {
    set crossings {}
    set previous [lindex $samples 0]
    set i 0
    foreach s $samples {
        if {$previous < 0 && $s >= 0} {
            lappend crossings [expr {$i - 1 + double(-$previous) / ($s - $previous)}]
        }
        set previous $s
        incr i
    }
    set hertz [expr {44100.0 * ([llength $crossings] - 1) /
                     ([lindex $crossings end] - [lindex $crossings 0])}]
    set w [expr {2 * acos(-1) * $hertz / 44100.0}]
    set total 0.0
    set off 0.0
    for {set at 0} {$at + 4410 <= [llength $samples]} {incr at 4410} {
        set c 0.0
        set s 0.0
        set energy 0.0
        set cc 0.0
        set ss 0.0
        set cs 0.0
        for {set k 0} {$k < 4410} {incr k} {
            set x [lindex $samples [expr {$at + $k}]]
            set cosine [expr {cos($w * $k)}]
            set sine [expr {sin($w * $k)}]
            set c [expr {$c + $x * $cosine}]
            set s [expr {$s + $x * $sine}]
            set cc [expr {$cc + $cosine * $cosine}]
            set ss [expr {$ss + $sine * $sine}]
            set cs [expr {$cs + $cosine * $sine}]
            set energy [expr {$energy + double($x) * $x}]
        }
        # Least squares of a cos + b sin.
        set det [expr {$cc * $ss - $cs * $cs}]
        set a [expr {($c * $ss - $s * $cs) / $det}]
        set b [expr {($s * $cc - $c * $cs) / $det}]
        set fitted [expr {$a * $c + $b * $s}]
        set total [expr {$total + $energy}]
        set off [expr {$off + max(0.0, $energy - $fitted)}]
    }
    list $hertz [expr {10 * log10(max($off, 1e-9) / $total)}]
}

test e2e-sound-3.1 {a WAV tone recorded into a movie of the main window is a clean tone} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun movie]
    set result [file join $dir result.txt]
    set movie [file join $dir work tone.mp4]
    toneWav [file join $dir work tone.wav] 4 1000
    writeFile [file join $dir work tone.tqx] {<TQ>
  <Object type="Sound" label="tone" wavfile="tone.wav" starttime="1000" endtime="1004"/>
</TQ>}
    soundRun $dir $result tone [string map [list @MOVIE@ [list $movie]] {
        proc stage {} {
            tqtime stop
            tqtime set 1000.5 1
            e2eWhen {[playPosition tone] >= 0} record
        }
        # Two seconds of movie from the scene time 1000.5, with the
        # recorder's other defaults (the watermark among them).
        proc record {} {
            global toglPath
            set window $toglPath(main)
            foreach {key value} {width 160 height 120 fps 25 preview 0 startTime 1000.5} {
                $window videoRecorder set $key $value
            }
            $window videoRecorder set filename @MOVIE@
            $window videoRecorder start
            for {set i 0} {$i < 50} {incr i} {
                $window videoRecorder addFrame 1
                $window videoRecorder recordFrame
            }
            $window videoRecorder stop
            finish recorded
        }
    }]
} -body {
    lassign [runTethyra $dir tone.tqx] status pid errors
    set in [open [list | ffmpeg -v error -i $movie -vn -f s16le -ac 1 -ar 44100 -] rb]
    set bytes [read $in]
    close $in
    binary scan $bytes s* samples
    # The middle second and a half: the encoder's first and last frames
    # fade in and out.
    lassign [toneMeasure [lrange $samples 11025 [expr {11025 + 66150 - 1}]]] hertz off
    list $status [string trim [readFile $result]] [expr {abs($hertz - 1000.0) < 1.0}] \
        [expr {$off < -30.0}] [format %.1f $hertz] [format %.1f $off]
} -match glob -result {0 recorded 1 1 * *}

# The length in seconds of a movie's sound stream as ffprobe decodes it:
# the samples of its every sound frame (not every container stamps them
# all with a time or a duration), or "none" without one.
proc soundLength {path} {
    # A transport stream lists its streams again under its program.
    set rate [string trim [lindex [split [string trim [exec ffprobe -v error -select_streams a:0 \
        -show_entries stream=sample_rate -of csv=p=0 $path]] \n] 0] ,]
    if {![string is integer -strict $rate] || $rate <= 0} {
        return none
    }
    set samples 0
    foreach line [split [exec ffprobe -v error -select_streams a:0 -show_entries \
                             frame=nb_samples -of csv=p=0 $path] \n] {
        set count [string trim $line ,]
        if {[string is integer -strict $count]} {
            incr samples $count
        }
    }
    expr {double($samples) / $rate}
}

# The frames of a movie's video as ffprobe counts them, or "none".
proc pictureFrames {path} {
    if {![file exists $path]} {
        return none
    }
    string trim [lindex [split [string trim [exec ffprobe -v error -count_frames \
        -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 $path]] \n] 0] ,
}

test e2e-sound-3.2 {with a sound in the scene, every container the recorder takes records it as long as the picture; one that holds no sound records the picture alone and says so} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun containers]
    set result [file join $dir result.txt]
    toneWav [file join $dir work tone.wav] 4 1000
    writeFile [file join $dir work tone.tqx] {<TQ>
  <Object type="Sound" label="tone" wavfile="tone.wav" starttime="1000" endtime="1004"/>
</TQ>}
    soundRun $dir $result tone {
        proc stage {} {
            tqtime stop
            tqtime set 1000.5 1
            e2eWhen {[playPosition tone] >= 0} record
        }
        # Two seconds of movie from the scene time 1000.5 in every
        # container the refusal of an animated picture names; answers
        # each extension and what start answered.
        proc record {} {
            global toglPath
            set window $toglPath(main)
            foreach {key value} {width 160 height 120 fps 25 preview 0 useWatermark 0
                                 startTime 1000.5} {
                $window videoRecorder set $key $value
            }
            $window videoRecorder set filename [file join [pwd] x.gif]
            catch {$window videoRecorder start} refused
            regexp {movies are written as ([^)]*)\)} $refused -> listed
            set answers {}
            foreach word [split $listed ", "] {
                if {![string match .?* $word]} {
                    continue
                }
                set extension [string range $word 1 end]
                $window videoRecorder set filename [file join [pwd] x.$extension]
                set code [catch {$window videoRecorder start} message]
                if {$code == 0} {
                    for {set i 0} {$i < 50} {incr i} {
                        $window videoRecorder addFrame 1
                        $window videoRecorder recordFrame
                    }
                    $window videoRecorder stop
                }
                lappend answers $extension [list $code $message]
            }
            finish $answers
        }
    }
} -body {
    lassign [runTethyra $dir tone.tqx] status pid errors
    set answers [readFile $result]
    set found [list $status [llength $answers]]
    foreach {extension answer} $answers {
        set movie [file join $dir work x.$extension]
        set frames [pictureFrames $movie]
        set length [expr {$frames eq "none" ? "none" : [soundLength $movie]}]
        # The sound lasts as long as the 50 frames, within a frame of the
        # encoder (Vorbis and WMA frames hold 2048 samples, and AAC's
        # encoder delay adds a frame of 1024).
        set whole [expr {$length ne "none" && abs($length - 2.0) < 0.1}]
        if {$extension eq "y4m"} {
            lappend found y4m [list [lindex $answer 0] \
                [string match ".y4m movies hold no sound: the picture is recorded alone (sound goes into .mp4, *.webm*)" \
                     [lindex $answer 1]] $frames $length]
        } elseif {$answer ne {0 {}} || $frames != 50 || !$whole} {
            lappend found $extension $answer $frames $length
        }
    }
    # The converted sound of .webm (Opus at 48 kHz) is still the tone.
    set webm [file join $dir work x.webm]
    if {[file exists $webm]} {
        set in [open [list | ffmpeg -v error -i $webm -vn -f s16le -ac 1 -ar 44100 -] rb]
        set bytes [read $in]
        close $in
        binary scan $bytes s* samples
        lassign [toneMeasure [lrange $samples 11025 [expr {11025 + 44100 - 1}]]] hertz off
        lappend found webm [expr {abs($hertz - 1000.0) < 1.0}] [expr {$off < -30.0}]
    } else {
        lappend found webm none
    }
} -cleanup {
    file delete -force $base
} -result {0 32 y4m {0 1 50 none} webm 1 1}

# A WAV file of a tone (FFmpeg's sine, an eighth of full scale, 440 Hz
# unless said), seconds long, at the rate and channels given.
proc sineWav {path seconds rate channels {hertz 440}} {
    exec ffmpeg -v error -y -f lavfi \
        -i sine=frequency=$hertz:sample_rate=$rate:duration=$seconds \
        -ac $channels -c:a pcm_s16le $path
}

# A movie's sound decoded to one channel of 44100 Hz samples.
proc movieSamples {path} {
    set in [open [list | ffmpeg -v error -i $path -vn -f s16le -ac 1 -ar 44100 -] rb]
    set bytes [read $in]
    close $in
    binary scan $bytes s* samples
    return $samples
}

# The loudness (RMS, 0 to 32768) of each whole second of a movie's sound,
# decoded to one channel at 44100 Hz.
proc loudnessEachSecond {path} {
    set samples [movieSamples $path]
    set loudness {}
    for {set at 0} {$at + 44100 <= [llength $samples]} {incr at 44100} {
        set sum 0.0
        foreach x [lrange $samples $at [expr {$at + 44099}]] {
            set sum [expr {$sum + $x * $x}]
        }
        lappend loudness [expr {round(sqrt($sum / 44100))}]
    }
    return $loudness
}

# The seconds whose loudness is not as expected: quiet (below 10) where
# the sound is silent, loud (above 1000: the tone is about 2900) where it
# plays; "quiet" names the silent seconds.
proc unexpectedSeconds {loudness quiet} {
    set wrong {}
    set second 0
    foreach value $loudness {
        if {$second in $quiet ? $value >= 10 : $value <= 1000} {
            lappend wrong $second:$value
        }
        incr second
    }
    return $wrong
}

# README's movie recipe, with the sound in the scene: 32 s (or the frames
# given) of 160 x 120 at 25 frames a second (startTime left as it is), the
# time held or, with `step`, moved on by a frame's time after each frame.
set recipeDefinition {
    proc ::recipe {file {step 0} {frames 800}} {
        global toglPath
        set w $toglPath(main)
        $w videoRecorder set filename $file
        $w videoRecorder set preview 0
        $w videoRecorder set width 160
        $w videoRecorder set height 120
        $w videoRecorder set fps 25
        $w videoRecorder start
        for {set i 0} {$i < $frames} {incr i} {
            $w videoRecorder addFrame 1
            $w videoRecorder recordFrame
            if {$step} {
                tqtime set [expr {[tqtime get] + 0.04}]
            }
        }
        $w videoRecorder stop
    }
}

# Writes the configuration of a run in dir of README's recipe (recipe,
# recording into files named under ::work) whose scene has one sound of
# that label, a 40 s tone at the rate and channels given, its element's
# other attributes after them; then the run's own script (its stage).
proc recipeRun {dir label rate channels attributes script} {
    global recipeDefinition
    sineWav [file join $dir work $label.wav] 40 $rate $channels
    writeFile [file join $dir work $label.tqx] \
        "<TQ>\n  <Object type=\"Sound\" label=\"$label\" wavfile=\"$label.wav\"$attributes/>\n</TQ>"
    soundRun $dir [file join $dir result.txt] $label \
        [string cat $recipeDefinition \n [list set ::work [file join $dir work]] \n $script]
}

test e2e-sound-3.3 {a movie's sound follows the movie's own time from the scene time at its start, for its whole length: a sound in its window with the time held in it and before it, a sound played on command with the time stepped} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun recipe]
    recipeRun $dir tone 44100 2 { starttime="1000" endtime="1040"} {
        proc stage {} {
            tqtime stop
            tqtime set 1000.5 1
            e2eWhen {[playPosition tone] >= 0} record
        }
        proc record {} {
            recipe [file join $::work inside.mp4]
            # Held five seconds before the window: the movie's time
            # reaches it five seconds in.
            tqtime set 995
            recipe [file join $::work before.mp4]
            finish recorded
        }
    }
    set bellDir [freshRun bell]
    recipeRun $bellDir bell 22050 1 {} {
        proc stage {} {
            tqtime stop
            tqtime set 5000 1
            tq tellObject bell play
            e2eWhen {[playPosition bell] >= 0} record
        }
        proc record {} {
            recipe [file join $::work bell.mp4] 1
            finish recorded
        }
    }
} -body {
    set found {}
    foreach {run scene movies} [list $dir tone.tqx {inside before} $bellDir bell.tqx bell] {
        lassign [runTethyra $run $scene] status pid errors
        lappend found $status [string trim [readFile [file join $run result.txt]]]
        foreach name $movies {
            set movie [file join $run work $name.mp4]
            set shape [exec ffprobe -v error -count_frames -select_streams v:0 -show_entries \
                           stream=width,height,nb_read_frames -of csv=p=0 $movie]
            set loudness [loudnessEachSecond $movie]
            lappend found $name [string trim $shape] [format %.1f [soundLength $movie]] \
                [llength $loudness] \
                [unexpectedSeconds $loudness [expr {$name eq "before" ? {0 1 2 3 4} : {}}]]
        }
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {0 recorded inside 160,120,800 32.0 32 {} before 160,120,800 32.0 32 {} 0 recorded bell 160,120,800 32.0 32 {}}

# The pitch of each whole second of a movie's sound, decoded to one
# channel at 44100 Hz: its rising zero crossings (a tone's frequency in
# hertz, to within one).
proc pitchEachSecond {path} {
    set samples [movieSamples $path]
    set pitch {}
    for {set at 0} {$at + 44100 <= [llength $samples]} {incr at 44100} {
        set crossings 0
        set previous [lindex $samples $at]
        foreach x [lrange $samples [expr {$at + 1}] [expr {$at + 44099}]] {
            if {$previous < 0 && $x >= 0} {
                incr crossings
            }
            set previous $x
        }
        lappend pitch $crossings
    }
    return $pitch
}

# The seconds of a movie's sound not as expected: `expected` gives for
# each second "quiet", "loud" (a tone, or two in turn) or the tone's
# frequency; anything else is listed as second:loudness:pitch, and so is
# a sound of another length.
proc unexpectedTones {path expected} {
    set loudness [loudnessEachSecond $path]
    set pitch [pitchEachSecond $path]
    set wrong {}
    if {[llength $loudness] != [llength $expected]} {
        lappend wrong seconds:[llength $loudness]
    }
    set second 0
    foreach want $expected value $loudness hertz $pitch {
        if {$want eq "" || $value eq ""} {
            break
        }
        switch -- $want {
            quiet { set ok [expr {$value < 10}] }
            loud { set ok [expr {$value > 1000}] }
            default { set ok [expr {$value > 1000 && abs($hertz - $want) <= 2}] }
        }
        if {!$ok} {
            lappend wrong $second:$value:$hertz
        }
        incr second
    }
    return $wrong
}

# Writes the configuration of a README recipe run in dir whose scene has
# the sounds given (each a label, tone frequency, seconds of sound and its
# element's other attributes): once the last is loaded, the time is held
# at 1000.5, the script `prepare` runs, and once the expression `ready`
# holds, the recipe records the movie of that name (frames long).
proc heldSoundsRun {dir sounds prepare ready movie frames} {
    global recipeDefinition
    set elements {}
    foreach {label hertz seconds attributes} $sounds {
        sineWav [file join $dir work $label.wav] $seconds 44100 2 $hertz
        append elements "  <Object type=\"Sound\" label=\"$label\" wavfile=\"$label.wav\"$attributes/>\n"
    }
    writeFile [file join $dir work sounds.tqx] "<TQ>\n$elements</TQ>"
    set script [string map [list @PREPARE@ $prepare @READY@ [list $ready] \
        @MOVIE@ [list [file join $dir work $movie]] @FRAMES@ $frames] {
        proc stage {} {
            tqtime stop
            tqtime set 1000.5 1
            @PREPARE@
            e2eWhen @READY@ record
        }
        proc record {} {
            recipe @MOVIE@ 0 @FRAMES@
            finish recorded
        }
    }]
    soundRun $dir [file join $dir result.txt] $label [string cat $recipeDefinition \n $script]
}

test e2e-sound-3.4 {a movie hears every sound whose window holds its time, whichever sound is current: the first sound made deleted, and a second window after the first with the time held in the first} -constraints {
    program display ffmpeg
} -setup {
    # The first sound made (current while it lasts) is deleted; the other
    # one's window opens 4.5 s into the movie.
    set goneDir [freshRun gone]
    heldSoundsRun $goneDir {
        gone 440 40 { starttime="1000" endtime="1040"}
        kept 880 40 { starttime="1005" endtime="1040"}
    } {tq deleteobject [idOf gone]} {![tq address exists Posable.Object.gone]} gone.mp4 800
    # Two windows in turn, the time held in the first: 30 s of movie.
    set turnsDir [freshRun turns]
    heldSoundsRun $turnsDir {
        first 440 20 { starttime="1000" endtime="1010"}
        second 880 25 { starttime="1010" endtime="1030"}
    } {} {[playPosition first] >= 0} turns.mp4 750
} -body {
    set found {}
    # Each second as heard: the deleted sound never; where a second holds
    # the end of one window and the start of the next (or the movie's end)
    # only its loudness is looked at.
    foreach {run name expected} [list \
        $goneDir gone [concat [lrepeat 4 quiet] loud [lrepeat 27 880]] \
        $turnsDir turns [concat [lrepeat 9 440] loud [lrepeat 19 880] loud]] {
        lassign [runTethyra $run sounds.tqx] status pid errors
        set movie [file join $run work $name.mp4]
        set shape [exec ffprobe -v error -count_frames -select_streams v:0 -show_entries \
                       stream=width,height,nb_read_frames -of csv=p=0 $movie]
        # Without a sound track, no seconds to look at.
        set length [soundLength $movie]
        if {$length ne "none"} {
            set length [format %.1f $length]
        }
        lappend found $name $status [string trim [readFile [file join $run result.txt]]] \
            [string trim $shape] $length \
            [expr {$length eq "none" ? "none" : [unexpectedTones $movie $expected]}]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {gone 0 recorded 160,120,800 32.0 {} turns 0 recorded 160,120,750 30.0 {}}

# A 144-byte WAV file: its header with the channels and sample rate
# given, then 100 bytes of data.
proc headerWav {path channels rate} {
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiissa4i RIFF 136 WAVE "fmt " 16 1 $channels \
        $rate [expr {($rate * 4) & 0xffffffff}] 4 16 data 100]
    puts -nonewline $out [string repeat \x01\x02 50]
    close $out
}

# An MS ADPCM WAV file whose header gives that many samples per block (the
# library divides by them as it seeks), then four blocks of 256 bytes.
proc adpcmWav {path samples} {
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiisssss RIFF 1094 WAVE "fmt " 50 2 1 8000 4096 \
        256 4 32 $samples 7]
    puts -nonewline $out [binary format s14 {256 0 512 -256 0 0 192 64 240 0 460 -208 392 -232}]
    puts -nonewline $out [binary format a4i data 1024]
    # Each block begins with the coefficient it is predicted by.
    foreach coefficient {0 1 2 3} {
        puts -nonewline $out [binary format c $coefficient][string repeat \x11 255]
    }
    close $out
}

# A WAV file whose first chunk gives a size of 4294967276 bytes (-20 to a
# reader that takes sizes as signed), which the second's takes back to the
# first: a reader walking the chunks so walks for ever.
proc walksBackWav {path} {
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4ia4ia4 RIFF 160 WAVE JUNK -20 abcd 4 xxxx]
    puts -nonewline $out [binary format a4issiissa4i "fmt " 16 1 2 44100 176400 4 16 data 100]
    puts -nonewline $out [string repeat \x01\x02 50]
    close $out
}

test e2e-sound-4.1 {WAV files the sound library cannot convert or would read as another format are refused by name, and the scene loads on} -constraints {
    program display
} -setup {
    set dir [freshRun headers]
    set result [file join $dir result.txt]
    set cases {{nochannels 0 44100} {norate 2 0} {tooslow 2 1} {toofast 2 4294967295} {notwav}
               {noblocks} {walksback} {adpcm}}
    set elements {}
    foreach case $cases {
        lassign $case name channels rate
        if {$channels ne {}} {
            headerWav [file join $dir work $name.wav] $channels $rate
        }
        append elements "  <Object type=\"Sound\" label=\"$name\" wavfile=\"$name.wav\" starttime=\"0\" endtime=\"10\"/>\n"
    }
    # No WAV at all, but bytes the library's MP3 decoder takes for frames
    # (and crashed decoding): a harness's find, its two leading bytes cut.
    set in [open [file join [file dirname [info script]] ../../fuzz/corpus/sound_wav/mp3_frames_named_wav] rb]
    set bytes [string range [read $in] 2 end]
    close $in
    set out [open [file join $dir work notwav.wav] wb]
    puts -nonewline $out $bytes
    close $out
    adpcmWav [file join $dir work noblocks.wav] 0
    walksBackWav [file join $dir work walksback.wav]
    # A sound the checks must not refuse: MS ADPCM with 500 samples a block.
    adpcmWav [file join $dir work adpcm.wav] 500
    rampWav [file join $dir work ramp.wav] 1
    writeFile [file join $dir work headers.tqx] "<TQ>\n$elements  <Object type=\"Sound\" label=\"good\" wavfile=\"ramp.wav\"/>\n</TQ>"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list \
        @REPORT@ [e2eReportDefinition $result] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        proc loaded {} {
            # Each refused sound plays nothing when told to, nor when the
            # time jumps about in its range; the sound of a good file
            # still plays.
            foreach name {nochannels norate tooslow toofast notwav noblocks walksback adpcm good} {
                tq tellObject $name play
            }
            foreach time {3 7 1 5} {
                tqtime set $time 1
                update
            }
            after 2000 {
                finish [lmap name {nochannels norate tooslow toofast notwav noblocks walksback adpcm good} {
                    tq address exists Posable.Object.$name
                }]
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)] && [tq address exists Posable.Object.good]} loaded}
    }]
} -body {
    lassign [runTethyra $dir headers.tqx] status pid errors
    # Each file is named as loaded, by its whole path: here by its leaf.
    set errors [string map [list [file join $dir work]/ {}] $errors]
    set said [lmap case $cases {
        lassign $case name
        regexp -inline "Error loading $name.wav: \[^\n\]*" $errors
    }]
    list $status [string trim [readFile $result]] $said [string match "*Play: *" $errors]
} -result {0 {1 1 1 1 1 1 1 1 1} {{{Error loading nochannels.wav: its header gives 0 channels}} {{Error loading norate.wav: its header gives a sample rate of 0 Hz (1000 to 10000000 are played)}} {{Error loading tooslow.wav: its header gives a sample rate of 1 Hz (1000 to 10000000 are played)}} {{Error loading toofast.wav: its header gives a sample rate of 4294967295 Hz (1000 to 10000000 are played)}} {{Error loading notwav.wav: it holds no wav data (the sound library takes it for MP3 decoding via internal mpglib)}} {{Error loading noblocks.wav: its MS ADPCM header gives 0 samples per block}} {{Error loading walksback.wav: its chunk at byte 12 gives a size of 4294967276 bytes}} {}} 1}

# A second of 8-bit mono sound at 11025 Hz, as small recorders write it:
# a LIST chunk of 17 bytes before the data, without the pad byte that
# would make it even (many writers leave it out), then silence (0x80) and
# a ramp of 100 steps, 0x81 to 0xe4.
proc oddListWav {path} {
    set list [binary format a4a4ia5 INFO ISFT 5 Lavf\0]
    set data \x80
    for {set i 1} {$i < 11025} {incr i} {
        append data [binary format c [expr {0x81 + ($i - 1) % 100}]]
    }
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiissa4i RIFF [expr {4 + 24 + 25 + 8 + 11025}] \
        WAVE "fmt " 16 1 1 11025 11025 1 8 LIST 17]
    puts -nonewline $out $list
    puts -nonewline $out [binary format a4i data 11025]
    puts -nonewline $out $data
    close $out
}

test e2e-sound-4.2 {a WAV whose chunk before the data has an odd size and no pad byte plays, sample for sample} -constraints {
    program display
} -setup {
    set dir [freshRun oddlist]
    set result [file join $dir result.txt]
    set played [file join $dir played.raw]
    oddListWav [file join $dir work list.wav]
    writeFile [file join $dir work list.tqx] {<TQ>
  <Object type="Sound" label="list" wavfile="list.wav"/>
</TQ>}
    soundRun $dir $result list {
        proc stage {} {
            tq tellObject list play
            set ::started [expr {[playPosition list] >= 0}]
            # Played to its end: it says it is not playing.
            e2eWhen {[playPosition list] < 0} {finish $::started}
        }
    }
} -body {
    lassign [runHeard $played $dir list.tqx] status pid errors
    # Each 8-bit sample v is heard as (v - 128) * 256 in four frames (11025
    # to 44100 Hz): from the ramp's first step on, every one of them.
    set left [heardLeft $played]
    set first [lsearch -exact $left 256]
    set exact [expr {$first > 0}]
    for {set k 0} {$exact && $k < 4 * 11024} {incr k} {
        if {[lindex $left [expr {$first + $k}]] != 256 * (($k / 4) % 100 + 1)} {
            set exact 0
        }
    }
    list $status [string trim [readFile $result]] $exact [regexp {Error loading[^\n]*} $errors]
} -result {0 1 1 0}

file delete -force $base
cleanupTests
