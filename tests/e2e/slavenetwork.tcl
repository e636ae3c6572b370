# End-to-end: slave screens hold what their master holds over a network
# that loses datagrams, holds them up and fills a slave's receive queue.
# Each viewer is the real program on 127.0.0.1 with a configuration of the
# test's own; where the network matters, the master sends to a relay of the
# test's (tests/support/sync_relay.py) that passes datagrams on to the
# slave, losing or holding up what it is told to. Every slave's objects,
# projection and the places of its objects are compared with the master's:
# a master that loads a thousand files by long paths, a running slave and
# one started late; a master that loads through a link its slave's machine
# points elsewhere; a late slave that loses the first datagram it could
# have heard; a running slave whose master clears its scene and takes
# another projection, twice, while a datagram of the old scene is held up;
# and what a slave's log makes of names with control bytes.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder slavenetwork

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/viewsync.tcl]

# A thousand files by paths of about 230 bytes (tiles of a survey on a
# deep share): a pin each. The master loads them in one script while a
# slave runs; once that slave has ended, a second starts on its port. Each
# comes to hold all thousand, each where the master's stands, and the
# master's view (until now the master sent each path in a datagram of its
# own, back to back, and a slave's receive queue held some 160 of them: the
# same ones were lost at every repeat, for good).

test e2e-slavenetwork-1.1 {a thousand paths of about 230 bytes reach a running slave and a late one} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base manyNotes]
    file mkdir $notes
    set master [freshRun manyMaster]
    set running [freshRun manyRunning]
    set late [freshRun manyLate]
    # Folders deep enough that each path is about 230 bytes long.
    set share [file join $master work share]
    set pad [expr {230 - [string length [file join $share x p0000.point]]}]
    set folder [file join $share {*}[lrepeat [expr {max(1, $pad / 20)}] [string repeat s 19]]]
    file mkdir $folder
    set files {}
    for {set i 0} {$i < 1000} {incr i} {
        set file [file join $folder [format p%04d.point $i]]
        writeFile $file "BEGIN POINTS 1.0 pin 1 XYZDCT origin [expr {$i * 10}] [expr {$i % 37}] 0\n0 0 5 1 R \"pin $i\"\n"
        lappend files $file
    }
    writeMaster $master $notes $port [string map [list @FILES@ [list $files]] {
        ::whenMapped {
            ::note up {}
            ::afterNote running {
                foreach file @FILES@ {
                    tq loadobject $file
                }
                tq posable set Window.main xyzhprs 5000 -200 800 10 -50 0 0.01
                after 500 {::note loaded [list [::sceneState] [tq posable get Window.main xyzhprs]]}
                ::afterNote done {tq exit}
            }
        }
    }]
    # Each slave notes what it holds once it holds as many objects as the
    # master, or once it has waited long enough (then the note tells).
    foreach {dir name} [list $running running $late late] {
        writeSlave $dir $notes $port [string map [list @NAME@ $name] {
            ::whenMapped {
                ::note @NAME@ {}
                ::afterNote loaded {
                    lassign [::noted loaded] ::state ::view
                    ::e2eWhen {[::sceneState] eq $::state && [::viewIs $::view]} {
                        set held [llength [tq address list Posable.Object]]
                        ::note result@NAME@ [list held $held same [expr {[::sceneState] eq $::state}] \
                                                 view [::viewIs $::view]]
                        tq exit
                    } [expr {[clock milliseconds] + 120000}]
                }
            }
        }]
    }
} -body {
    set masterRun [startTethyra $master]
    set answers [list up [waitFor {[file exists [file join $notes up]]} 120]]
    set runningRun [startTethyra $running]
    lappend answers loaded [waitFor {[file exists [file join $notes loaded]]} 200]
    lassign [readFile [file join $notes loaded]] state
    lappend answers objects [expr {[llength $state] / 2}]
    lappend answers slaves [awaitRun $runningRun 200000] [awaitRun [startTethyra $late] 200000]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    concat $answers running [readFile [file join $notes resultrunning]] \
        late [readFile [file join $notes resultlate]]
} -result {up 1 loaded 1 objects 1000 slaves 0 0 master 0 running held 1000 same 1 view 1 late held 1000 same 1 view 1}

# The share is named the same on every machine through a link: data is a
# link to mnt-a/data on the master's machine; by the time a slave starts it
# points to mnt-b/data, as on another machine, and mnt-a is gone. The
# master loads data/vessel.tqx by that name: the slave holds the vessel
# scene where the master's stands (until now the master sent the name with
# its links resolved, .../mnt-a/data/vessel.tqx, which the slave's machine
# cannot open).

test e2e-slavenetwork-1.2 {a slave loads the path the master's user named, its links resolved on the slave's machine} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base linkNotes]
    file mkdir $notes
    set master [freshRun linkMaster]
    set slave [freshRun linkSlave]
    set work [file join $master work]
    copyVesselScene [file join $work mnt-a data]
    file link -symbolic [file join $work data] [file join mnt-a data]
    writeMaster $master $notes $port {
        ::whenMapped {
            ::loadHeld data/vessel.tqx loaded
            ::afterNote done {tq exit}
        }
    }
    writeSlave $slave $notes $port {
        ::whenMapped {
            set ::state [::noted loaded]
            ::e2eWhen {[::sceneState] eq $::state && [tqtime get] == $::heldTime} {
                ::note result [list same [expr {[::sceneState] eq $::state}] \
                                   objects [llength [tq address list Posable.Object]] \
                                   frame $::currentProjection]
                tq exit
            }
        }
    }
} -body {
    set masterRun [startTethyra $master]
    set answers [list loaded [waitFor {[file exists [file join $notes loaded]]} 120]]
    # Now as on the slave's machine: the link points to its own mount.
    file copy [file join $work mnt-a] [file join $work mnt-b]
    file delete [file join $work data]
    file link -symbolic [file join $work data] [file join mnt-b data]
    file delete -force [file join $work mnt-a]
    lappend answers slave [awaitRun [startTethyra $slave] 150000]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    concat $answers [readFile [file join $notes result]]
} -result {loaded 1 slave 0 master 0 same 1 objects 4 frame UTM.ZONE27}

# The master takes POLAR.NORTH and loads the vessel scene, whose data alone
# would choose UTM.ZONE27. A slave started after that loses the first
# datagram other than a view that the network brings it: it holds the
# vessel scene in POLAR.NORTH, its ship where the master's stands (until
# now it lost the projection, sent alone, loaded the paths in UTM.ZONE27
# and refused every later projection: its ship stood 9,958 km away).

test e2e-slavenetwork-1.3 {a late slave that loses a datagram still loads the master's paths in the master's projection} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set slavePort [freeUdpPort]
    set notes [file join $base loseNotes]
    file mkdir $notes
    set master [freshRun loseMaster]
    set slave [freshRun loseSlave]
    set scene [copyVesselScene [file join $master work scene]]
    writeMaster $master $notes $port [string map [list @SCENE@ [list $scene]] {
        ::whenMapped {
            tq projection set POLAR.NORTH
            ::loadHeld @SCENE@ loaded
            ::afterNote done {tq exit}
        }
    }]
    writeSlave $slave $notes $slavePort {
        ::whenMapped {
            ::note up {}
            set ::state [::noted loaded]
            ::afterNote open {::e2eWhen {[::sceneState] eq $::state && [tqtime get] == $::heldTime} {
                set ship [tq posable get .Posable.Object.Saga xyz]
                set theirs [lindex $::state [expr {[lsearch -exact $::state .Posable.Object.Saga] + 1}]]
                ::note result [list same [expr {[::sceneState] eq $::state}] frame $::currentProjection \
                                   off [expr {round(hypot([lindex $ship 0] - [lindex $theirs 0],
                                                          [lindex $ship 1] - [lindex $theirs 1]))}]]
                tq exit
            }}
        }
    }
} -body {
    set relay [startRelay $port $slavePort]
    set masterRun [startTethyra $master]
    set answers [list loaded [waitFor {[file exists [file join $notes loaded]]} 120]]
    # Three seconds on, as a slave started late; its first datagram after
    # the views is lost on the way.
    pause 3000
    set slaveRun [startTethyra $slave]
    lappend answers up [waitFor {[file exists [file join $notes up]]} 120]
    relayDo $relay lose
    relayDo $relay open
    close [open [file join $notes open] w]
    lappend answers slave [awaitRun $slaveRun 150000]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    relayDo $relay quit
    close $relay
    concat $answers [readFile [file join $notes result]]
} -result {loaded 1 up 1 slave 0 master 0 same 1 frame POLAR.NORTH off 0}

# The master loads the vessel scene (UTM.ZONE27 from its data) while a
# slave runs. Then it clears its scene, takes POLAR.NORTH and loads the
# scene again, all in one script; the relay holds up a datagram of the
# scene before the clear and brings it after, once the slave has followed.
# Then the master clears its scene again and, a moment later, loads the
# scene alone (UTM.ZONE27 again). The running slave holds what the master holds at each step, its
# ship where the master's stands, and the late datagram changes nothing
# (until now the slave kept its first copy in UTM.ZONE27, 9,958 km from the
# master's ship, and everything loaded later stood elsewhere too).

test e2e-slavenetwork-1.4 {a running slave follows its master's clear and new projection, and not what came before the clear} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set slavePort [freeUdpPort]
    set notes [file join $base clearNotes]
    file mkdir $notes
    set master [freshRun clearMaster]
    set slave [freshRun clearSlave]
    set scene [copyVesselScene [file join $master work scene]]
    writeMaster $master $notes $port [string map [list @SCENE@ [list $scene]] {
        ::whenMapped {
            ::afterNote up {
                ::loadHeld @SCENE@ first
                ::afterNote held {
                    tq clearScene
                    tq projection set POLAR.NORTH
                    ::loadHeld @SCENE@ second
                    ::afterNote kept {
                        tq clearScene
                        after 1500 {::loadHeld @SCENE@ third}
                        ::afterNote done {tq exit}
                    }
                }
            }
        }
    }]
    writeSlave $slave $notes $slavePort {
        # Waits until it holds what the master noted; answers by the script
        # whether it does.
        proc ::holding {note script} {
            set same "\[::sceneState\] eq \[::noted $note\]"
            ::afterNote $note [list ::e2eWhen $same "set ::same \[expr {$same}\]\n$script"]
        }
        ::whenMapped {
            ::note up {}
            ::holding first {
                lappend ::answers first $::same
                ::note following {}
                ::holding second {
                    lappend ::answers second $::same $::currentProjection
                    ::note followed {}
                    ::afterNote released {after 4000 {
                        lappend ::answers late [expr {[::sceneState] eq [::noted second]}]
                        ::note kept {}
                        ::holding third {
                            lappend ::answers third $::same $::currentProjection
                            ::note result $::answers
                            tq exit
                        }
                    }}
                }
            }
        }
    }
} -body {
    set relay [startRelay $port $slavePort]
    relayDo $relay open
    set masterRun [startTethyra $master]
    set slaveRun [startTethyra $slave]
    set answers [list following [waitFor {[file exists [file join $notes following]]} 200]]
    # The next datagram of the scene before the clear is held up.
    relayDo $relay hold
    lappend answers holds [waitFor {[lindex [relayDo $relay count] 5] == 1} 60]
    close [open [file join $notes held] w]
    lappend answers followed [waitFor {[file exists [file join $notes followed]]} 200]
    lappend answers released [relayDo $relay release]
    close [open [file join $notes released] w]
    lappend answers slave [awaitRun $slaveRun 200000]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    relayDo $relay quit
    close $relay
    concat $answers [readFile [file join $notes result]]
} -result {following 1 holds 1 followed 1 released {released 1} slave 0 master 0 first 1 second 1 POLAR.NORTH late 1 third 1 UTM.ZONE27}

# A name with control bytes in the slave's log: a file the master loads
# whose name holds a line feed, a line of the log's form after it and an
# escape sequence; and, from the master's host, a path alone and a held
# set naming no file here, each with such bytes. Each line the slave logs
# of them holds the bytes escaped: no line starts with the forged text, and
# no escape byte reaches the log (until now a refused path was written as
# its raw bytes, and a loaded file's name too).

test e2e-slavenetwork-1.5 {a slave's log holds a stranger's control bytes escaped} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set slavePort [freeUdpPort]
    set notes [file join $base logNotes]
    file mkdir $notes
    set master [freshRun logMaster]
    set slave [freshRun logSlave]
    set forged "\n 1 Scene3D::CheckSockets: forged line \x1b\[31m"
    set odd [file join $master work "odd${forged}.point"]
    writeFile $odd "BEGIN POINTS 1.0 pin 1 XYZDCT origin 0 0 0\n0 0 5 1 R \"odd\"\n"
    writeMaster $master $notes $port [string map [list @ODD@ [list $odd]] {
        ::whenMapped {
            tq loadobject @ODD@
            ::note loaded [::sceneState]
            ::afterNote done {tq exit}
        }
    }]
    writeSlave $slave $notes $slavePort {
        ::whenMapped {
            ::e2eWhen {[::sceneState] eq [::noted loaded]} {
                ::note holds [expr {[::sceneState] eq [::noted loaded]}]
                ::afterNote logged {tq exit}
            }
        }
    }
} -body {
    set relay [startRelay $port $slavePort]
    relayDo $relay open
    set masterRun [startTethyra $master]
    set slaveRun [startTethyra $slave]
    set answers [list holds [waitFor {[file exists [file join $notes holds]]} 200]]
    # A path alone, as an earlier master sent it, and a held set of the
    # format's version 1 (tag 12, run 7, no clears, no projection).
    set nowhere "/tmp/nowhere${forged}.tqx"
    relayDo $relay [list send [binary encode hex [encoding convertto utf-8 $nowhere]]]
    set bytes [encoding convertto utf-8 $nowhere]
    set held [binary format ccswiss 12 1 0 7 0 0 1][binary format s [string length $bytes]]$bytes
    relayDo $relay [list send [binary encode hex $held]]
    # Both come in one pass: once the slave has told of the held set's
    # path, it has read the path alone too.
    set slaveLog [file join $slave stderr.txt]
    lappend answers logged [waitFor {[regexp nowhere [readFile $slaveLog]]} 120]
    close [open [file join $notes logged] w]
    lappend answers slave [awaitRun $slaveRun 150000]
    lappend answers master {*}[endRuns $notes [list $masterRun]]
    relayDo $relay quit
    close $relay
    set log [readFile $slaveLog]
    lappend answers noted [string trim [readFile [file join $notes holds]]]
    # What the log tells of each: the loaded file, the held set's path.
    lappend answers escaped \
        [regexp {odd\\x0a 1 Scene3D::CheckSockets: forged line \\x1b\[31m\.point} $log] \
        [regexp {nowhere\\x0a 1 Scene3D::CheckSockets: forged line \\x1b\[31m\.tqx} $log]
    lappend answers forged [regexp -all -line {^\s*\d+\s*Scene3D::CheckSockets: forged} $log] \
        escapes [regexp -all \x1b $log]
} -result {holds 1 logged 1 slave 0 master 0 noted 1 escaped 1 1 forged 0 escapes 0}

file delete -force $base
cleanupTests
