# End-to-end runs of the real program ended in every way a user or the
# system ends it while movies are being recorded: File > Exit, tq exit,
# exit through the console, the close box, SIGTERM, SIGINT and SIGHUP (with
# the main window minimised too; during a recording script sent through
# the console, which ends at its next command; repeated while a large
# movie is finished, which waits for it), output into a pipe whose reader
# has gone, the display going away, and Control-D at its terminal.
# Each keeps every movie, read back with Debian's ffprobe. A hung viewer
# ends at a second signal when it has no movie, else at Control-\.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder exits

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/movies.tcl]

testConstraint ffmpeg [expr {[auto_execok ffprobe] ne "" && [auto_execok ffmpeg] ne ""}]

test e2e-exits-1.1 {every way out keeps the movie being recorded, in every window that records} -constraints {
    program display ffmpeg
} -setup {
    # How each run ends the program once its movies record: File > Exit
    # (with a zoom window recording too), tq exit, exit through the TCP
    # console, the close box of the main window.
    set ways {
        menu {.menubar.file invoke [.menubar.file index Exit]}
        tq {tq exit}
        console {
            set console [socket 127.0.0.1 $::ioPort]
            puts $console exit
            flush $console
        }
        closeBox {
            set handler [wm protocol . WM_DELETE_WINDOW]
            if {$handler eq ""} {
                destroy .
            } else {
                uplevel #0 $handler
            }
        }
    }
    set runs {}
    foreach {way ending} $ways {
        set dir [freshRun exit-$way]
        set zoom [expr {$way eq "menu"}]
        writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
            "$recordMovieDefinition\nset ioPort [freePort]\n[list set ::zoom $zoom]\n[list proc ::end {} $ending]" {
            global mainWindow toglPath
            tq widgets off
            if {$::zoom} {
                $mainWindow createSubwindow zoom
            }
            # Movies left running, then the way out.
            e2eWhen {!$::zoom || ([info exists toglPath(zoom)] && [winfo ismapped $toglPath(zoom)])} {
                recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
                if {$::zoom} {
                    recordMovie $toglPath(zoom) [file join [pwd] zoom.mp4] 20 0
                }
                ::end
            }
        }]
        lappend runs $way $dir
    }
} -body {
    set found {}
    foreach {way dir} $runs {
        lassign [runTethyra $dir] status
        set work [file join $dir work]
        lappend found $way [list $status [movieFrames [file join $work main.mp4]] \
            [expr {$way eq "menu" ? [movieFrames [file join $work zoom.mp4]] : "-"}] \
            [llength [glob -nocomplain -directory $work *.part*]]]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {menu {0 20 20 0} tq {0 20 - 0} console {0 20 - 0} closeBox {0 20 - 0}}

# Whether the process runs (has not ended, even unreaped).
proc running {pid} {
    set state Z
    catch {lindex [split [readFile /proc/$pid/stat]] 2} state
    expr {$state ni {Z X {}}}
}

# Runs the program in dir as runTethyra does and, once the file ready
# exists, takes the steps in turn: "signal NAME" sends it that signal,
# "wait MS" waits, "alive" notes whether it still runs, "kill PID" ends
# another process, "console PORT SCRIPT" sends the script to its console
# (as one command; what the console answers is noted once the run has
# ended), "until PATTERN" waits (two minutes at most) until its error
# stream matches the regular expression. Answers the notes, then how it
# ended (::lastRunEnd, as awaitRun says it). Leading words "-env
# {NAME=value ...}" set more of its environment; "-piped" sends its output
# and error streams into a pipe whose reader goes after the first byte (as
# `| tee` does once Control-C has ended it).
proc signalledRun {dir ready steps args} {
    global bin
    set environment {}
    set output [list 2> [file join $dir stderr.txt]]
    while {[llength $args]} {
        set args [lassign $args option]
        switch -- $option {
            -env {set args [lassign $args environment]}
            -piped {set output [list |& head -c 1]}
        }
    }
    # A run that is sent SIGQUIT leaves no core file.
    set under [expr {[lsearch -exact $steps QUIT] >= 0 ? {prlimit --core=0 --} : {}}]
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     {*}$environment {*}$under $bin < /dev/null {*}$output]
    set here [pwd]
    cd [file join $dir work]
    set chan [open |$command r]
    cd $here
    set pid [lindex [pid $chan] 0]
    set notes {}
    if {![waitFor {[file exists $ready] || ![running $pid]} 180] || ![file exists $ready]} {
        lappend notes "never ready"
        set steps {}
    }
    while {[llength $steps]} {
        set steps [lassign $steps step]
        switch -- $step {
            signal {
                set steps [lassign $steps name]
                # It may have ended already: how the run ended tells.
                catch {exec kill -$name $pid}
            }
            wait {
                set steps [lassign $steps ms]
                pause $ms
            }
            kill {
                set steps [lassign $steps other]
                exec kill $other
            }
            alive {
                lappend notes [running $pid]
            }
            console {
                set steps [lassign $steps port script]
                set console [socket 127.0.0.1 $port]
                fconfigure $console -translation binary
                puts -nonewline $console $script\n
                flush $console
            }
            until {
                set steps [lassign $steps pattern]
                set errors [file join $dir stderr.txt]
                if {![waitFor {[regexp -- $pattern [readFile $errors]] || ![running $pid]} 120]} {
                    lappend notes "never matched $pattern"
                }
            }
        }
    }
    awaitRun $chan 120000
    if {[info exists console]} {
        lappend notes [split [string trim [read $console]] \n]
        close $console
    }
    list $notes $::lastRunEnd
}

test e2e-exits-1.2 {a signal that ends the viewer (stop, Control-C, a closed terminal) finishes the movie being recorded first, as tq exit does; a second one a second later ends a hung viewer at once when it has no movie to finish, else Control-\ (SIGQUIT) does} -constraints {
    program display ffmpeg
} -setup {
    # Each run records 20 frames of a movie left running (a bare one
    # none), then says it is ready; a minimised one first takes its main
    # window off the screen (as a logout finds it), and a hanging one (and
    # a bare one) then waits 30 s in a call that no signal interrupts.
    set ways {
        TERM {signal TERM}
        INT {signal INT}
        HUP {signal HUP}
        twice {signal TERM signal TERM}
        piped {signal INT}
        minimised {signal TERM}
        hanging {signal TERM wait 1500 alive signal TERM wait 1500 alive signal QUIT}
        bare {signal TERM wait 1500 alive signal TERM}
    }
    set runs {}
    foreach {way steps} $ways {
        set dir [freshRun signal-$way]
        writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
            "$recordMovieDefinition\n[list set ::way $way]" {
            global toglPath
            tq widgets off
            if {$::way ne "bare"} {
                recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
            }
            if {$::way eq "minimised"} {
                wm iconify [winfo toplevel $toglPath(main)]
            }
            e2eWhen {$::way ne "minimised" || ![winfo ismapped $toglPath(main)]} {
                close [open ready w]
                if {$::way in {hanging bare}} {
                    # Busy in a call that no signal interrupts.
                    after 10 {exec sleep 30}
                }
            }
        }]
        lappend runs $way $dir $steps
    }
} -body {
    set found {}
    foreach {way dir steps} $runs {
        set work [file join $dir work]
        lassign [signalledRun $dir [file join $work ready] $steps \
                     {*}[expr {$way eq "piped" ? "-piped" : ""}]] notes end
        lappend found $way [list $notes $end [movieFrames [file join $work main.mp4]] \
            [llength [glob -nocomplain -directory $work *.part*]]]
    }
    set found
} -cleanup {
    file delete -force $base
} -result {TERM {{} {exit 0} 20 0} INT {{} {exit 0} 20 0} HUP {{} {exit 0} 20 0} twice {{} {exit 0} 20 0} piped {{} {exit 0} 20 0} minimised {{} {exit 0} 20 0} hanging {{1 1} {signal SIGQUIT} none 1} bare {1 {signal SIGTERM} none 0}}

# README's movie recipe sent to the console in one piece, 640 x 480, made
# long enough (2000 frames) that a fast machine is still recording when
# Control-C comes.
set recipeScript {set w $toglPath(main)
$w videoRecorder set filename flyover.mp4
$w videoRecorder set preview 0
$w videoRecorder set width 640
$w videoRecorder set height 480
$w videoRecorder set fps 25
$w videoRecorder start
for {set i 0} {$i < 2000} {incr i} {
    tq posable offset Window.main y 100   ;# 100 m north
    $w videoRecorder addFrame 1
    $w videoRecorder recordFrame
}
$w videoRecorder stop}

# ffprobe's width, height and decoded frames of a movie's picture, or
# "none" without the file.
proc pictureOf {path} {
    if {![file exists $path]} {
        return none
    }
    split [string trim [exec ffprobe -v error -count_frames -select_streams v:0 -show_entries \
                            stream=width,height,nb_read_frames -of csv=p=0 $path]] ,
}

# What the terminal is told at the first signal while a movie records,
# and at a further one while it is finished: regular expressions, of the
# signal's name and the movie's file name.
proc literally {text} {
    regsub -all {[][\\.*+?(){}|^$]} $text {\\&}
}
proc firstTold {name movie} {
    string cat [literally "Tethyra: $name: ending (a script still running a second from now ends at its next command), the movies being recorded finished first: "] \
        {\S*} [literally $movie] { \(\d+ frames\)} \
        [literally ". Control-\\ (SIGQUIT) quits at once without them.\n"]
}
proc againTold {name movie} {
    string cat [literally "Tethyra: $name again: still finishing the movies before ending: "] \
        {\S*} [literally $movie] { \(\d+ frames\)} \
        [literally ". Control-\\ (SIGQUIT) quits at once without them.\n"]
}

test e2e-exits-1.5 {Control-C ends a recording script sent through the console at its next command, the movie finished with the frames written; further signals while a large movie is finished wait for it, the terminal saying what it finishes} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun recipe]
    set port [freePort]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        [list set ioPort $port] {
        tq widgets off
        close [open ready w]
    }]
    # 40 frames of 4096 x 4096 left running: the encoder holds them all, so
    # finishing them takes seconds even on a fast machine.
    set bigDir [freshRun large]
    writeFile [file join $bigDir tethyra Tethyra.conf] [e2eStagedRun [file join $bigDir result.txt] {} {
        global toglPath
        tq widgets off
        set w $toglPath(main)
        foreach {key value} [list width 4096 height 4096 fps 25 preview 0 useWatermark 0 \
                                 filename [file join [pwd] big.mp4]] {
            $w videoRecorder set $key $value
        }
        $w videoRecorder start
        for {set i 0} {$i < 40} {incr i} {
            $w videoRecorder addFrame 1
            $w videoRecorder recordFrame
        }
        close [open ready w]
    }]
} -body {
    set found {}
    # Control-C once 20 frames are written, and again 1.2 s later.
    set work [file join $dir work]
    lassign [signalledRun $dir [file join $work ready] \
                 [list console $port $recipeScript until {frame: 20 } signal INT wait 1200 \
                      signal INT]] notes end
    set errors [readFile [file join $dir stderr.txt]]
    set printed [regexp -all {frame: \d+ time} $errors]
    lassign [pictureOf [file join $work flyover.mp4]] width height frames
    # The console answers the recipe's loop, and each command after it,
    # with the reason it ended.
    set answers [lindex $notes end]
    set loop [lsearch -exact $answers "the viewer is ending: a signal asked it to"]
    lappend found $end [lrange $answers [expr {$loop - 1}] $loop] $width $height \
        [expr {$frames == $printed && $printed > 20 && $printed < 2000 ? "ended at a command" :
               "$frames of $printed"}] \
        [regexp [firstTold "SIGINT (Control-C)" flyover.mp4] $errors] \
        [llength [glob -nocomplain -directory $work *.part*]]
    # SIGTERM, then two more 1.1 s apart while the movie is finished (one
    # within a second of the last is the same request).
    set work [file join $bigDir work]
    lassign [signalledRun $bigDir [file join $work ready] \
                 {signal TERM wait 1100 signal TERM wait 1100 signal TERM}] notes end
    set errors [readFile [file join $bigDir stderr.txt]]
    lappend found $end [pictureOf [file join $work big.mp4]] \
        [regexp [firstTold SIGTERM big.mp4] $errors] [regexp [againTold SIGTERM big.mp4] $errors] \
        [llength [glob -nocomplain -directory $work *.part*]]
} -cleanup {
    file delete -force $base
} -result {{exit 0} {1 {the viewer is ending: a signal asked it to}} 640 480 {ended at a command} 1 0 {exit 0} {4096 4096 40} 1 1 0}

test e2e-exits-1.6 {a console script waiting in a dialog, vwait or an update loop does not keep the viewer from ending: Control-C (once or twice), SIGTERM, tq exit and File > Exit end it with its movie finished} -constraints {
    program display ffmpeg
} -setup {
    # Each run records 20 frames of a movie left running; then a script
    # sent through the console waits (it says so first) while the viewer
    # is told to end: by signals, or by tq exit or File > Exit coming as
    # events meanwhile.
    set waits {
        dialog {tk_messageBox -type yesno -message "Go on?"}
        vwait {vwait ::go}
        update {while {![info exists ::go]} {update}}
    }
    set ways {
        dialog INT {signal INT}
        dialog twice {signal INT wait 1200 signal INT}
        dialog tq {}
        vwait TERM {signal TERM}
        vwait menu {}
        update INT {signal INT}
        update tq {}
    }
    set runs {}
    foreach {wait way steps} $ways {
        set dir [freshRun wait-$wait-$way]
        set port [freePort]
        writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
            "$recordMovieDefinition\n[list set ioPort $port]" {
            global toglPath
            tq widgets off
            recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
            close [open ready w]
        }]
        set events {
            tq {after 1500 {tq exit}}
            menu {after 1500 {.menubar.file invoke [.menubar.file index Exit]}}
        }
        # One line: the console runs each line as a script of its own.
        set script [join [list {*}[expr {[dict exists $events $way] ? [list [dict get $events $way]] : {}}] \
                              {puts stderr {the script waits}} {flush stderr} [dict get $waits $wait]] {; }]
        lappend runs $wait-$way $dir [list console $port $script until {the script waits} {*}$steps]
    }
} -body {
    set found {}
    foreach {name dir steps} $runs {
        set work [file join $dir work]
        lassign [signalledRun $dir [file join $work ready] $steps] notes end
        # Whatever the console answered last (nothing: the viewer ended
        # while the script waited) is left out.
        lappend found $name [list [lrange $notes 0 end-1] $end \
            [movieFrames [file join $work main.mp4]] \
            [llength [glob -nocomplain -directory $work *.part*]]]
    }
    return $found
} -cleanup {
    file delete -force $base
} -result {dialog-INT {{} {exit 0} 20 0} dialog-twice {{} {exit 0} 20 0} dialog-tq {{} {exit 0} 20 0} vwait-TERM {{} {exit 0} 20 0} vwait-menu {{} {exit 0} 20 0} update-INT {{} {exit 0} 20 0} update-tq {{} {exit 0} 20 0}}

testConstraint xvfb [expr {[auto_execok Xvfb] ne ""}]

test e2e-exits-1.3 {a display that goes away ends the viewer with the movie being recorded finished} -constraints {
    program display ffmpeg xvfb
} -setup {
    set dir [freshRun display]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        $recordMovieDefinition {
        global toglPath
        tq widgets off
        recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
        close [open ready w]
    }]
    # A display of the run's own, which it ends once the movie records.
    set server [open [list | Xvfb -displayfd 1 -screen 0 1280x1024x24 +extension GLX \
                          -nolisten tcp 2> [file join $dir xvfb.txt]] r]
    set number [gets $server]
} -body {
    set work [file join $dir work]
    lassign [signalledRun $dir [file join $work ready] [list kill [pid $server]] \
                 -env [list DISPLAY=:$number]] notes end
    list $notes $end [movieFrames [file join $work main.mp4]] \
        [llength [glob -nocomplain -directory $work *.part*]]
} -cleanup {
    catch {exec kill [pid $server]}
    catch {close $server}
    file delete -force $base
} -result {{} {exit 1} 20 0}

# Runs a command on a terminal of its own (a pseudo-terminal), in the
# folder given, and once the file ready exists types Control-D there, at
# the start of a line: the end of the terminal's input. Answers its exit
# status, or "never ready".
set terminalScript {
import os, pty, select, sys, time
ready, folder, command = sys.argv[1], sys.argv[2], sys.argv[3:]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.execvp(command[0], command)
def drain(seconds):
    readable, _, _ = select.select([fd], [], [], seconds)
    if readable:
        try:
            return os.read(fd, 65536)
        except OSError:
            return b""
    return None
until = time.time() + 180
while not os.path.exists(ready) and time.time() < until:
    if drain(0.2) == b"":
        break
answer = "never ready"
if os.path.exists(ready):
    os.write(fd, b"\x04")
    until = time.time() + 120
    while drain(1.0) != b"" and time.time() < until:
        pass
    answer = "still running"
    while time.time() < until:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            answer = os.waitstatus_to_exitcode(status)
            break
        time.sleep(0.1)
if answer in ("never ready", "still running"):
    os.kill(pid, 9)
    os.waitpid(pid, 0)
print(answer)
}

test e2e-exits-1.4 {Control-D at the terminal the viewer was started from ends it, the movie being recorded finished} -constraints {
    program display ffmpeg
} -setup {
    set dir [freshRun terminal]
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
        $recordMovieDefinition {
        global toglPath
        tq widgets off
        recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
        close [open ready w]
    }]
} -body {
    set work [file join $dir work]
    set status [exec /usr/bin/python3 -c $terminalScript [file join $work ready] $work env \
                    HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] $bin]
    list $status [movieFrames [file join $work main.mp4]] \
        [llength [glob -nocomplain -directory $work *.part*]]
} -cleanup {
    file delete -force $base
} -result {0 20 0}

cleanupTests
