# End-to-end runs of the real program ended in every way a user or the
# system ends it while movies are being recorded: File > Exit, tq exit,
# exit through the console, the close box, SIGTERM, SIGINT and SIGHUP (with
# the main window minimised too; a second one a second later ends it at
# once), output into a pipe whose reader has gone, the display going away,
# and Control-D at its terminal.
# Each keeps every movie, read back with Debian's ffprobe.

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
# another process. Answers the notes, then how it ended (::lastRunEnd, as
# awaitRun says it). Leading words "-env {NAME=value ...}" set more of its
# environment; "-piped" sends its output and error streams into a pipe
# whose reader goes after the first byte (as `| tee` does once Control-C
# has ended it).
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
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     {*}$environment $bin < /dev/null {*}$output]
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
                exec kill -$name $pid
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
        }
    }
    awaitRun $chan 120000
    list $notes $::lastRunEnd
}

test e2e-exits-1.2 {a signal that ends the viewer (stop, Control-C, a closed terminal) finishes the movie being recorded first, as tq exit does; a second one a second later ends it at once} -constraints {
    program display ffmpeg
} -setup {
    # Each run records 20 frames of a movie left running, then says it is
    # ready; a minimised one first takes its main window off the screen
    # (as a logout finds it), and a hanging one then keeps its event loop
    # busy for two minutes.
    set ways {
        TERM {signal TERM}
        INT {signal INT}
        HUP {signal HUP}
        twice {signal TERM signal TERM}
        piped {signal INT}
        minimised {signal TERM}
        hanging {signal TERM wait 1500 alive signal TERM}
    }
    set runs {}
    foreach {way steps} $ways {
        set dir [freshRun signal-$way]
        writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun [file join $dir result.txt] \
            "$recordMovieDefinition\n[list set ::way $way]" {
            global toglPath
            tq widgets off
            recordMovie $toglPath(main) [file join [pwd] main.mp4] 20 0
            if {$::way eq "minimised"} {
                wm iconify [winfo toplevel $toglPath(main)]
            }
            e2eWhen {$::way ne "minimised" || ![winfo ismapped $toglPath(main)]} {
                close [open ready w]
                if {$::way eq "hanging"} {
                    after 10 {after 120000}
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
} -result {TERM {{} {exit 0} 20 0} INT {{} {exit 0} 20 0} HUP {{} {exit 0} 20 0} twice {{} {exit 0} 20 0} piped {{} {exit 0} 20 0} minimised {{} {exit 0} 20 0} hanging {1 {signal SIGTERM} none 1}}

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
