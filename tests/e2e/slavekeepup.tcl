# End-to-end: slave screens keep up with a master's many files, and with
# two masters on one host, while their consoles go on answering. Each
# viewer is the real program on 127.0.0.1 with a configuration of the
# test's own; a client of the test's asks each slave's console (or the
# master's) "expr 1" again and again while it works, and keeps the longest
# it waited for an answer. Every slave's objects, projection and the
# places of its objects are compared with the master's: a running slave
# and a late one while the master loads hundreds of small files, each its
# own path; a late slave after the master's user deleted half of them;
# a slave that hears a second master on its port.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder slavekeepup

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/viewsync.tcl]

# The longest a console may leave a question unanswered (milliseconds):
# a few frames of a loaded machine, or the load of one scene file; four
# times that in a sanitizer's build. Until now a slave drew a frame of the
# whole scene after each file it loaded: seconds for a few hundred files.
set longestWait [expr {3000 * ([info exists env(TETHYRA_ADDRESS_SANITIZER)] ? 4 : 1)}]

# Answers 1 when the longest wait of a console client's answer (pingStop)
# is within the bound, else the wait itself, so that a failure shows it.
proc answered {ping} {
    lassign $ping longest answers
    expr {$longest <= $::longestWait && $answers > 0 ? 1 : [list $longest ms $answers answers]}
}

# A slave's configuration whose console listens on consolePort: once up it
# notes up<name>; once the master has noted loaded, it notes viewed<name>
# once it shows the master's view, and waits (two minutes at most) until
# it holds what the master holds, with the master's view, notes
# result<name> and ends once the test has noted end<name>.
proc writeHoldingSlave {dir notes port consolePort name} {
    writeSlave $dir $notes $port [string map [list @NAME@ $name @CONSOLE@ $consolePort] {
        set ioPort @CONSOLE@
        ::whenMapped {
            ::note up@NAME@ {}
            ::afterNote loaded {
                lassign [::noted loaded] ::state ::view
                ::e2eWhen {[::viewIs $::view]} {::note viewed@NAME@ {}}
                ::e2eWhen {[::sceneState] eq $::state && [::viewIs $::view]} {
                    ::note result@NAME@ [list held [llength [tq address list Posable.Object]] \
                                             same [expr {[::sceneState] eq $::state}] view [::viewIs $::view]]
                    ::afterNote end@NAME@ {tq exit}
                } [expr {[clock milliseconds] + 120000}]
            }
        }
    }]
}

# Starts a holding slave; once it is up, pings its console, and once its
# console has answered runs the script given (in the caller's frame: what
# sends it the master's files); stops pinging once it has noted its
# result, and lets it end. Answers how it ended, what it noted, and
# whether its console answered in time all along.
proc runHoldingSlave {dir notes consolePort name script} {
    set run [startTethyra $dir]
    if {![waitFor {[file exists [file join $notes up$name]]} 120]} {
        return [list $name not up [awaitRun $run 1000]]
    }
    set ping [pingAnswered $consolePort]
    uplevel 1 $script
    waitFor {[file exists [file join $notes result$name]]} 200
    set waits [pingStop $ping]
    puts "$name: the console's longest wait [lindex $waits 0] ms, [lindex $waits 1] answers"
    close [open [file join $notes end$name] w]
    list $name [awaitRun $run 60000] {*}[readFile [file join $notes result$name]] answered [answered $waits]
}

# The master's user runs a script of 400 loads of small files (copies of
# the demo's stations, each its own path) while a slave runs; once that
# slave holds them, a second slave starts, to which the network brings
# the master's view once its console answers, and then the master's next
# round of the paths it holds. Each comes to hold all
# 400, each where the master's stands, and the master's view; each one's
# console answers within a few frames all along (until now a slave drew
# its whole scene after every file it loaded, and its console answered
# nothing for seconds: the cost grew with the square of the count).

test e2e-slavekeepup-1.1 {a running slave and a late one load the master's many files and answer their consoles meanwhile} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set slavePort [freeUdpPort]
    set notes [file join $base manyNotes]
    file mkdir $notes
    set master [freshRun manyMaster]
    set running [freshRun manyRunning]
    set late [freshRun manyLate]
    set files [stationFiles [file join $master work lines] 400]
    writeMaster $master $notes $port [string map [list @FILES@ [list $files]] {
        ::whenMapped {
            ::note up {}
            ::afterNote go {
                foreach file @FILES@ {
                    tq loadobject $file
                }
                tq posable set Window.main xyzhprs 445000 7120500 900 10 -50 0 0.02
                after 500 {::note loaded [list [::sceneState] [tq posable get Window.main xyzhprs]]}
                ::afterNote done {tq exit}
            }
        }
    }]
    set consoles [list [freePort] [freePort]]
    writeHoldingSlave $running $notes $slavePort [lindex $consoles 0] running
    writeHoldingSlave $late $notes $slavePort [lindex $consoles 1] late
} -body {
    set relay [startRelay $port $slavePort]
    relayDo $relay open
    set masterRun [startTethyra $master]
    set answers [list up [waitFor {[file exists [file join $notes up]]} 120]]
    lappend answers {*}[runHoldingSlave $running $notes [lindex $consoles 0] running {
        close [open [file join $notes go] w]
    }]
    lappend answers objects [expr {[llength [lindex [readFile [file join $notes loaded]] 0]] / 2}]
    relayDo $relay shut
    # The late slave has the master's view (sent every second) before the
    # paths, which come from the start of a round of them.
    lappend answers {*}[runHoldingSlave $late $notes [lindex $consoles 1] late {
        relayDo $relay views
        waitFor {[file exists [file join $notes viewedlate]]} 120
        relayDo $relay {openround 500}
    }]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    relayDo $relay quit
    close $relay
    return $answers
} -result {up 1 running 0 held 400 same 1 view 1 answered 1 objects 400 late 0 held 400 same 1 view 1 answered 1 master 0}

# A viewer with masterPort set loads 1,400 small files, each its own
# path on a deep share; its user's script deletes every second one by id.
# The master's console answers within a few frames all along, also at its
# next rounds of the paths it holds (until now each round looked for
# every deleted file's path through the whole scene, resolving every
# object's file name each time: seconds without an answer). A slave
# started then holds the 700 the master holds, where the master's stand.

test e2e-slavekeepup-2.1 {a master whose user deletes half of its many files goes on answering, and a late slave holds the rest} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base deleteNotes]
    file mkdir $notes
    set master [freshRun deleteMaster]
    set late [freshRun deleteLate]
    set share [file join $master work share {*}[lrepeat 16 [string repeat s 9]] lines]
    set files [stationFiles $share 1400]
    set slavePort [freeUdpPort]
    set consoles [list [freePort] [freePort]]
    writeMaster $master $notes $port [string map [list @FILES@ [list $files] @CONSOLE@ [lindex $consoles 0]] {
        set ioPort @CONSOLE@
        ::whenMapped {
            foreach file @FILES@ {
                tq loadobject $file
            }
            tq posable set Window.main xyzhprs 445000 7120500 900 10 -50 0 0.02
            # Every second file's object, by its id.
            set ::doomed {}
            foreach {- id number} [regexp -all -inline {/object/(\d+)">\d+: line(\d+)_gdp<} \
                                       [tq htmlInfo object 0]] {
                if {[scan $number %d] % 2 == 1} {
                    lappend ::doomed $id
                }
            }
            ::note up {}
            ::afterNote delete {
                foreach id $::doomed {
                    tq deleteobject $id
                }
                after 500 {::note loaded [list [::sceneState] [tq posable get Window.main xyzhprs]]}
                ::afterNote done {tq exit}
            }
        }
    }]
    writeHoldingSlave $late $notes $slavePort [lindex $consoles 1] late
} -body {
    set relay [startRelay $port $slavePort]
    set masterRun [startTethyra $master]
    set answers [list up [waitFor {[file exists [file join $notes up]]} 120]]
    # Once the master has drawn its files for the first time.
    set ping [pingAnswered [lindex $consoles 0] 20]
    pingReset $ping
    close [open [file join $notes delete] w]
    lappend answers deleted [waitFor {[file exists [file join $notes loaded]]} 120]
    # Until a whole round of the held paths has gone after the deletion:
    # the master looked for what it still holds as the round began.
    relayDo $relay {openround 500}
    lappend answers round [waitFor {[lindex [relayDo $relay round] 1] ne "none"} 120]
    set waits [pingStop $ping]
    puts "master: the console's longest wait [lindex $waits 0] ms, [lindex $waits 1] answers"
    lappend answers answered [answered $waits]
    lappend answers objects [expr {[llength [lindex [readFile [file join $notes loaded]] 0]] / 2}]
    lappend answers {*}[runHoldingSlave $late $notes [lindex $consoles 1] late {}]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    relayDo $relay quit
    close $relay
    return $answers
} -result {up 1 deleted 1 round 1 answered 1 objects 700 late 0 held 700 same 1 view 1 answered 1 master 0}

# Two masters on one host, as one user starts two viewers with the same
# Tethyra.conf: viewer A loads the demo's vessel scene (UTM.ZONE27 from
# its data); once the slave holds it, viewer B takes POLAR.NORTH and
# loads the demo's stations. For twelve seconds of both sending, the
# slave holds what A holds and shows A's view at every look, says once
# in its log that a second master sends to it, and clears nothing (until
# now it cleared its scene and loaded the other's files at every datagram
# of the other run, saying each time that the master's scene was cleared,
# which neither did). Once A has ended and fallen silent, the slave
# follows B: it holds B's stations in POLAR.NORTH, and shows B's view.

test e2e-slavekeepup-3.1 {a slave follows the master it heard first while a second master on the host sends too, then the second once the first is silent} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base twoNotes]
    file mkdir $notes
    set first [freshRun twoA]
    set second [freshRun twoB]
    set slave [freshRun twoSlave]
    foreach name {vessel.tqx seabed.zelk harbour.dxf own-ship.nmea ais-targets.nmea stations.tqx stations.gdp} {
        file copy [file join $source data demo $name] [file join $first work $name]
        file copy [file join $source data demo $name] [file join $second work $name]
    }
    # One configuration for both: the first viewer started is A.
    foreach dir [list $first $second] {
        writeMaster $dir $notes $port {
            ::whenMapped {
                if {![file exists [file join [file dirname [pwd]] .. twoNotes roleA]]} {
                    ::note roleA {}
                    ::loadHeld vessel.tqx loadedHeld
                    ::afterNote loadedHeld {
                        tq posable set Window.main xyzhprs 454300 7114200 300 40 -35 0 0.05
                        after 500 {::note loadedA [list [::sceneState] [tq posable get Window.main xyzhprs]]}
                    }
                    ::afterNote endA {tq exit}
                } else {
                    tq projection set POLAR.NORTH
                    tq loadobject stations.tqx
                    tq posable set Window.main xyzhprs 0 0 9000 0 -70 0 0.5
                    after 500 {::note loadedB [list [::sceneState] [tq posable get Window.main xyzhprs]]}
                    ::afterNote endB {tq exit}
                }
            }
        }
    }
    set console [freePort]
    writeSlave $slave $notes $port [string map [list @CONSOLE@ $console] {
        set ioPort @CONSOLE@
        # Waits until it holds what the master noted, with its view; notes
        # whether it does.
        proc ::holding {note script} {
            ::afterNote $note [list apply {{note script} {
                lassign [::noted $note] ::state ::view
                ::e2eWhen {[::sceneState] eq $::state && [::viewIs $::view]} [string cat {
                    set ::same [list same [expr {[::sceneState] eq $::state}] view [::viewIs $::view] \
                                    frame $::currentProjection]
                } $script]
            }} $note $script]
        }
        # Looks every quarter of a second for twelve seconds: how many
        # looks found another scene or view than A's.
        proc ::watch {looks} {
            if {[::sceneState] ne $::stateA || ![::viewIs $::viewA]} {
                incr ::differed
            }
            if {$looks > 1} {
                after 250 [list ::watch [expr {$looks - 1}]]
            } else {
                ::note keptA [list looks differed $::differed]
            }
        }
        ::whenMapped {
            ::note upSlave {}
            ::holding loadedA {
                ::note holdsA $::same
                set ::stateA $::state
                set ::viewA $::view
                ::afterNote loadedB {
                    set ::differed 0
                    ::watch 48
                }
                # Once A has ended.
                ::afterNote endA {
                    ::holding loadedB {
                        ::note holdsB $::same
                        ::afterNote endSlave {tq exit}
                    }
                }
            }
        }
    }]
} -body {
    set slaveRun [startTethyra $slave]
    set answers [list up [waitFor {[file exists [file join $notes upSlave]]} 120]]
    set ping [pingAnswered $console]
    set firstRun [startTethyra $first]
    lappend answers A [waitFor {[file exists [file join $notes holdsA]]} 200] {*}[readFile [file join $notes holdsA]]
    set secondRun [startTethyra $second]
    lappend answers kept [waitFor {[file exists [file join $notes keptA]]} 200] {*}[readFile [file join $notes keptA]]
    close [open [file join $notes endA] w]
    lappend answers endA [awaitRun $firstRun 60000]
    lappend answers B [waitFor {[file exists [file join $notes holdsB]]} 200] {*}[readFile [file join $notes holdsB]]
    set waits [pingStop $ping]
    puts "slave: the console's longest wait [lindex $waits 0] ms, [lindex $waits 1] answers"
    lappend answers answered [answered $waits]
    close [open [file join $notes endSlave] w]
    close [open [file join $notes endB] w]
    lappend answers slave [awaitRun $slaveRun 60000] endB [awaitRun $secondRun 60000]
    set log [readFile [file join $slave stderr.txt]]
    lappend answers told [regexp -all {A second master, 127\.0\.0\.1:\d+, sends to this slave's port} $log] \
        cleared [regexp -all {The master's scene was cleared} $log] \
        silent [regexp -all {has sent nothing for \d+ s: this slave follows 127\.0\.0\.1:\d+ now} $log]
} -result {up 1 A 1 same 1 view 1 frame UTM.ZONE27 kept 1 looks differed 0 endA 0 B 1 same 1 view 1 frame POLAR.NORTH answered 1 slave 0 endB 0 told 1 cleared 0 silent 1}

file delete -force $base
cleanupTests
