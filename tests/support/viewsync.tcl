# Sourced by the end-to-end runs of a master and its slaves (after
# e2e.tcl): each viewer is the real program started in a folder of its own
# with a configuration of the test's; what each does next waits for a note
# file of the other.

set source $env(TETHYRA_SOURCE)

# Starts the program in dir/work as runTethyra does, without waiting; the
# words after dir go on its command line. A run started again in the same
# folder adds to its error stream.
proc startTethyra {dir args} {
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     $::bin {*}$args 2>> [file join $dir stderr.txt] < /dev/null]
    set here [pwd]
    cd [file join $dir work]
    set chan [open |$command r]
    cd $here
    return $chan
}

# Both viewers' configurations: notes are files in the notes folder, and
# each step waits for the other viewer's note; viewIs tells whether the
# main window's view is the one given.
set notesDefinition {
    proc ::viewIs {expected} {
        foreach a [tq posable get Window.main xyzhprs] b $expected {
            if {abs($a - $b) > 1e-9 * (1 + abs($b))} {
                return 0
            }
        }
        return 1
    }
    proc ::note {name text} {
        set out [open [file join @NOTES@ $name.tmp] w]
        puts $out $text
        close $out
        file rename -force [file join @NOTES@ $name.tmp] [file join @NOTES@ $name]
    }
    proc ::noted {name} {
        set in [open [file join @NOTES@ $name]]
        set text [string trim [read $in]]
        close $in
        return $text
    }
    # Longer than e2eWhen's own wait: the other viewer notes each step
    # whether or not it found what it waited for, and a step taken early
    # would hide what it missed.
    proc ::afterNote {name script} {
        ::e2eWhen "\[[list file exists [file join @NOTES@ $name]]\]" $script \
            [expr {[clock milliseconds] + 400000}]
    }
}

# Writes a master's and a slave's configurations, synchronised on port and
# noting in notes, each its own script after what both share.
proc writePair {master slave notes port masterScript slaveScript} {
    set common [string map [list @NOTES@ [list $notes]] $::notesDefinition]
    set shared [string map [list @WHEN@ $::e2eWhenDefinition @NOTES@ $common] {
        @WHEN@
        @NOTES@
        set ioPort 0
    }]
    writeFile [file join $master tethyra Tethyra.conf] [join [list $shared \
        [list set masterPort $port] {set masterAddress 127.0.0.1} $masterScript] \n]
    writeFile [file join $slave tethyra Tethyra.conf] [join [list $shared \
        [list set slavePort $port] $slaveScript] \n]
}

# Starts the master, and the slave once the master has noted first; answers
# whether that note came and how each run ended, the slave's first.
proc runPair {master slave notes first} {
    set masterRun [startTethyra $master]
    set answers [list $first [waitFor {[file exists [file join $notes $first]]} 120]]
    set slaveRun [startTethyra $slave]
    lappend answers slave [awaitRun $slaveRun [expr {max(1000, $::deadline - [clock milliseconds] - 60000)}]]
    # A slave that failed leaves the master waiting for its note.
    close [open [file join $notes done] w]
    lappend answers master [awaitRun $masterRun 60000]
}

# The demo's vessel scene and the files it names, copied into the folder
# given, with the elements given added to the scene; answers the scene's
# path there.
proc copyVesselScene {folder {elements {}}} {
    file mkdir $folder
    foreach name {vessel.tqx seabed.zelk harbour.dxf own-ship.nmea ais-targets.nmea} {
        file copy [file join $::source data demo $name] [file join $folder $name]
    }
    set scene [file join $folder vessel.tqx]
    writeFile $scene [string map [list </TQ> "$elements\n</TQ>"] [readFile $scene]]
    return $scene
}

# What both viewers of a pair share, noting in notes: e2eWhen, the notes,
# and the console off.
proc sharedConf {notes} {
    string cat $::e2eWhenDefinition \n [string map [list @NOTES@ [list $notes]] $::notesDefinition] \
        \n "set ioPort 0\n"
}

# The relay of tests/support/sync_relay.py, beside this file.
set relayScript [file join [file dirname [file normalize [info script]]] sync_relay.py]

# What every viewer of these runs shares, with sceneState: its projection
# and each of its objects (sorted) with its place, which a slave holds
# when it holds what the master holds; whenMapped, which runs a script
# once the main window is up; and loadHeld, which loads the vessel scene
# at a held time and notes the scene's state once its ship stands there.
set heldTime 1718186500
proc networkConf {notes} {
    string cat [sharedConf $notes] [list set ::heldTime $::heldTime] {
        proc ::loadHeld {scene note} {
            tq loadobject $scene
            tqtime stop
            tqtime set $::heldTime 1
            ::e2eWhen {[llength [tq address list Posable.Object]] == 4
                       && [lindex [tq posable get .Posable.Object.Saga xyz] 0] != 0} [list after 1000 \
                [list apply {{note} {::note $note [::sceneState]}} $note]]
        }
        proc ::sceneState {} {
            set state [list $::currentProjection]
            foreach object [lsort [tq address list Posable.Object]] {
                lappend state $object [tq posable get $object xyz]
            }
            return $state
        }
        proc ::whenMapped {script} {
            after 1000 [list ::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} \
                            $script]
        }
    }
}

# A master's configuration (sending to port) and a slave's (listening on
# port), each its own script after what they share.
proc writeMaster {dir notes port script} {
    writeFile [file join $dir tethyra Tethyra.conf] [join [list [networkConf $notes] \
        [list set masterPort $port] {set masterAddress 127.0.0.1} $script] \n]
}
proc writeSlave {dir notes port script} {
    writeFile [file join $dir tethyra Tethyra.conf] [join [list [networkConf $notes] \
        [list set slavePort $port] $script] \n]
}

# A relay from port to each slave's port, shut until told to open; answers
# its channel, to which relayDo writes a command and whose answer it reads.
proc startRelay {port args} {
    set chan [open [list | /usr/bin/python3 $::relayScript $port {*}$args] r+]
    fconfigure $chan -buffering line
    gets $chan
    return $chan
}
proc relayDo {relay command} {
    puts $relay $command
    gets $relay
}

# Ends the runs still going (a failed slave leaves its master waiting for a
# note) and answers how each ended, in the order given.
proc endRuns {notes runs {wait 60000}} {
    close [open [file join $notes done] w]
    lmap run $runs {awaitRun $run $wait}
}

# Copies of the demo's survey stations, one file a survey line as a
# survey's files come: count files in folder, each of its own name and
# place; answers their paths.
proc stationFiles {folder count} {
    file mkdir $folder
    set stations [readFile [file join $::source data demo stations.gdp]]
    set files {}
    for {set i 0} {$i < $count} {incr i} {
        set file [file join $folder [format line%04d.gdp $i]]
        writeFile $file [string map [list "LOCAL_ORIGIN 442000 7120000 0" \
            "LOCAL_ORIGIN [expr {442000 + 100 * ($i % 40)}] [expr {7120000 + 100 * ($i / 40)}] 0"] $stations]
        lappend files $file
    }
    return $files
}

# A client of a viewer's console on port that asks it "expr 1" again and
# again, from its banner on, 20 ms after each answer, and keeps the longest
# it waited for an answer: how long the viewer's event loop left its
# console unanswered while the client ran. pingConsole answers the client;
# pingLongest the longest wait so far in milliseconds, a question still
# unanswered counting as waited for since it was asked, and how many
# answers came; pingStop ends the client and answers the same.
proc pingConsole {port} {
    set until [expr {[clock milliseconds] + 60000}]
    while {[catch {socket 127.0.0.1 $port} chan]} {
        if {[clock milliseconds] > $until} {
            error "no console on port $port: $chan"
        }
        pause 100
    }
    fconfigure $chan -blocking 0 -buffering none -translation lf
    set ::pingLongest($chan) 0
    set ::pingAnswers($chan) 0
    set ::pingAskedAt($chan) {}
    set ::pingLinesDue($chan) 1
    fileevent $chan readable [list pingRead $chan]
    return $chan
}
proc pingRead {chan} {
    while {[gets $chan line] >= 0} {
        if {[incr ::pingLinesDue($chan) -1] > 0} {
            continue
        }
        if {$::pingAskedAt($chan) ne ""} {
            # The status and the result: answered.
            set waited [expr {[clock milliseconds] - $::pingAskedAt($chan)}]
            set ::pingLongest($chan) [expr {max($::pingLongest($chan), $waited)}]
            incr ::pingAnswers($chan)
            set ::pingAskedAt($chan) {}
        }
        after 20 [list pingAsk $chan]
    }
    if {[eof $chan]} {
        fileevent $chan readable {}
    }
}
proc pingAsk {chan} {
    if {![info exists ::pingAnswers($chan)] || [eof $chan]} {
        return
    }
    set ::pingAskedAt($chan) [clock milliseconds]
    set ::pingLinesDue($chan) 2
    catch {
        puts -nonewline $chan "expr 1"
        flush $chan
    }
}
proc pingLongest {chan} {
    set longest $::pingLongest($chan)
    if {$::pingAskedAt($chan) ne ""} {
        set longest [expr {max($longest, [clock milliseconds] - $::pingAskedAt($chan))}]
    }
    list $longest $::pingAnswers($chan)
}
# Forgets the longest wait so far: what comes next is measured alone.
proc pingReset {chan} {
    set ::pingLongest($chan) 0
}
proc pingStop {chan} {
    set answer [pingLongest $chan]
    catch {close $chan}
    unset ::pingLongest($chan) ::pingAnswers($chan) ::pingAskedAt($chan) ::pingLinesDue($chan)
    return $answer
}
# A client of the console on port that has had answers enough (the first
# by default); answers it.
proc pingAnswered {port {answers 1}} {
    set ping [pingConsole $port]
    waitFor {[lindex [pingLongest $ping] 1] >= $answers} 120
    return $ping
}
