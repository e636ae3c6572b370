# End-to-end run of the real program with a sound and a fish school in its
# scene: SDL's "disk" audio driver writes what the mixer plays into a
# file, which must hold the scene's WAV file from the scene time into its
# window on, sample for sample; the sound's point and the school's targets
# inside their time window show in the main window. WAV headers the sound
# library cannot convert are refused by name.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder sound

source [file join [file dirname [info script]] ../support/display.tcl]

# A 44100 Hz stereo WAV file whose left sample of frame i is i % 20000 + 1
# and whose right one is its negation, seconds long.
proc rampWav {path seconds} {
    set frames [expr {int($seconds * 44100)}]
    set data {}
    for {set i 0} {$i < $frames} {incr i} {
        set left [expr {$i % 20000 + 1}]
        append data [binary format ss $left [expr {-$left}]]
    }
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiissa4i RIFF [expr {36 + 4 * $frames}] WAVE \
        "fmt " 16 1 2 44100 176400 4 16 data [expr {4 * $frames}]]
    puts -nonewline $out $data
    close $out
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
    set ::env(SDL_AUDIODRIVER) disk
    set ::env(SDL_DISKAUDIOFILE) $played
    set ::env(SDL_DISKAUDIODELAY) 100
} -body {
    lassign [runTethyra $dir tone.tqx] status pid errors
    set ::env(SDL_AUDIODRIVER) dummy
    # The scene starts inside the sound's window, so the sound may already
    # be playing from its start when the time is set to 1003: the run heard
    # after that jump begins with the frame 3 s into the file, and the next
    # thousand follow it.
    set in [open $played rb]
    set bytes [read $in]
    close $in
    binary scan $bytes s* samples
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

# A 144-byte WAV file: its header with the channels and sample rate
# given, then 100 bytes of data.
proc headerWav {path channels rate} {
    set out [open $path wb]
    puts -nonewline $out [binary format a4ia4a4issiissa4i RIFF 136 WAVE "fmt " 16 1 $channels \
        $rate [expr {($rate * 4) & 0xffffffff}] 4 16 data 100]
    puts -nonewline $out [string repeat \x01\x02 50]
    close $out
}

test e2e-sound-4.1 {WAV headers the sound library cannot convert are refused by name, and the scene loads on} -constraints {
    program display
} -setup {
    set dir [freshRun headers]
    set result [file join $dir result.txt]
    set cases {{nochannels 0 44100} {norate 2 0} {toofast 2 4294967295}}
    set elements {}
    foreach case $cases {
        lassign $case name channels rate
        headerWav [file join $dir work $name.wav] $channels $rate
        append elements "  <Object type=\"Sound\" label=\"$name\" wavfile=\"$name.wav\" starttime=\"0\" endtime=\"10\"/>\n"
    }
    rampWav [file join $dir work ramp.wav] 1
    writeFile [file join $dir work headers.tqx] "<TQ>\n$elements  <Object type=\"Sound\" label=\"good\" wavfile=\"ramp.wav\"/>\n</TQ>"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list \
        @REPORT@ [e2eReportDefinition $result] @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        proc loaded {} {
            # The sound of a good file still plays on command.
            tq tellObject good play
            finish [lmap name {nochannels norate toofast good} {
                tq address exists Posable.Object.$name
            }]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)] && [tq address exists Posable.Object.good]} loaded}
    }]
} -body {
    lassign [runTethyra $dir headers.tqx] status pid errors
    set said [lmap case $cases {
        lassign $case name
        regexp -inline "Error loading $name.wav: \[^\n\]*" $errors
    }]
    list $status [string trim [readFile $result]] $said [string match "*Play: *" $errors]
} -result {0 {1 1 1 1} {{{Error loading nochannels.wav: its header gives 0 channels}} {{Error loading norate.wav: its header gives a sample rate of 0 Hz (1 to 10000000 are played)}} {{Error loading toofast.wav: its header gives a sample rate of 4294967295 Hz (1 to 10000000 are played)}}} 1}

file delete -force $base
cleanupTests
