# End-to-end: slave screens show what their master shows, each viewer the
# real program on 127.0.0.1 with a configuration of the test's own: a slave
# started again, or a master started again with its scene; a master whose
# time a live GPS clocks; a slave's view locked to a ship when the master
# sets its view; a master's projection, set or created; a slave started
# after the master deleted an object or failed to load a file, and one
# whose load failed before the master's user mended the file.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder slavescreens

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/viewsync.tcl]

# A master started again with its scene on its command line, and a wall
# screen that crashed and was started again. The master loads the vessel
# scene once the slave is up; once the slave holds it, the master ends and
# starts again with the scene on its command line, sending its path again:
# the slave must keep one copy of each object. The master then sets a view
# and holds a time of its own; the slave ends, and another starts on the
# same port: it must come to hold the same objects, view and time (until
# now the master sent a path once, as it loaded the file), though the
# scene's script moves its view as it loads.

test e2e-slavescreens-1.1 {a master started again with its scene doubles nothing on its slave; a slave started again holds what the master holds} -constraints {
    program display
} -setup {
    set port [freePort]
    set notes [file join $base holdNotes]
    file mkdir $notes
    set master [freshRun holdMaster]
    set slave [freshRun holdSlave]
    # Its script moves the view as it loads, on the slave as well.
    set scene [copyVesselScene [file join $master work scene] \
                   {<Script>tq posable set Window.main xyzhprs 454000 7114500 100 0 -60 0 0.1</Script>}]
    writeFile [file join $master tethyra Tethyra.conf] [join [list [sharedConf $notes] \
        [list set masterPort $port] {set masterAddress 127.0.0.1} [string map [list @SCENE@ [list $scene] \
        @NOTES@ [list $notes]] {
        if {![file exists [file join @NOTES@ first]]} {
            ::afterNote ready {
                tq loadobject @SCENE@
                ::afterNote first {tq exit}
            }
        } else {
            after 1000 {::e2eWhen {[llength [tq address list Posable.Object]] == 4} {
                ::note again [tq address list Posable.Object]
                ::afterNote kept {
                    tq posable set Window.main xyzhprs 454300 7114200 300 40 -35 0 0.05
                    tqtime stop
                    tqtime set 1718186500 1
                    after 500 {
                        ::note held [list [tq address list Posable.Object] \
                                         [tq posable get Window.main xyzhprs] [tqtime get]]
                        ::afterNote done {tq exit}
                    }
                }
            }}
        }
    }]] \n]
    writeFile [file join $slave tethyra Tethyra.conf] [join [list [sharedConf $notes] \
        [list set slavePort $port] [string map [list @NOTES@ [list $notes]] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            if {![file exists [file join @NOTES@ first]]} {
                ::note ready {}
                ::e2eWhen {[llength [tq address list Posable.Object]] >= 4} {
                    ::note first [tq address list Posable.Object]
                    # The master, started again, sends its path as it loads
                    # and again every two seconds.
                    ::afterNote again {after 5000 {
                        ::note kept [tq address list Posable.Object]
                        tq exit
                    }}
                }
            } else {
                lassign [::noted held] ::objects ::view ::time
                ::e2eWhen {[tq address list Posable.Object] eq $::objects && [::viewIs $::view]
                           && [tqtime get] == $::time} {
                    ::note result [list holds [expr {[tq address list Posable.Object] eq $::objects}] \
                                       view [::viewIs $::view] time [expr {[tqtime get] == $::time}]]
                    ::note done {}
                    tq exit
                }
            }
        }}
    }]] \n]
} -body {
    set masterRun [startTethyra $master]
    set slaveRun [startTethyra $slave]
    set answers [list master [awaitRun $masterRun 120000]]
    set masterRun [startTethyra $master $scene]
    lappend answers slave [awaitRun $slaveRun 120000]
    set first [string trim [readFile [file join $notes first]]]
    lappend answers first $first kept [expr {[string trim [readFile [file join $notes kept]]] eq $first}]
    # On the same port, after the load.
    set slaveRun [startTethyra $slave]
    lappend answers again [awaitRun $slaveRun 120000]
    close [open [file join $notes done] w]
    lappend answers master [awaitRun $masterRun 60000]
    concat $answers [readFile [file join $notes result]]
} -result {master 0 slave 0 first {.Posable.Object.seabed .Posable.Object.harbour .Posable.Object.AIS_Targets .Posable.Object.Saga}\
    kept 1 again 0 master 0 holds 1 view 1 time 1}

# A master whose time is clocked by a live GPS (a vessel without a log to
# replay) shows the time of the GPS's last fix; its slave shows the same,
# not its own wall clock. The slave loads the master's scene too, on this
# one machine without the GPS's port, which the master holds.

test e2e-slavescreens-1.2 {a slave shows the time of its master's live GPS} -constraints {
    program display
} -setup {
    set port [freePort]
    set gpsPort [freeUdpPort]
    set notes [file join $base gpsNotes]
    file mkdir $notes
    set master [freshRun gpsMaster]
    set slave [freshRun gpsSlave]
    set scene [file join $master work live.tqx]
    writeUdpVessel $scene live gps $gpsPort
    set sender [file join [file dirname [file normalize [info script]]] ../support/gps_sender.py]
    writePair $master $slave $notes $port [string map [list @SCENE@ [list $scene] @SENDER@ [list $sender] \
        @GPS@ $gpsPort] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note up {}
            ::afterNote ready {
                tq loadobject @SCENE@
                # One fix, in 2017, as the receiver sends it.
                exec /usr/bin/python3 @SENDER@ @GPS@ << "fix 1500000000 64.15 -21.9\nquit\n"
                ::e2eWhen {[tqtime get] == 1500000000} {
                    ::note fixed [tqtime get]
                    ::afterNote done {tq exit}
                }
            }
        }}
    }] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note ready {}
            ::afterNote fixed {::e2eWhen {[tqtime get] == [::noted fixed]} {
                ::note result [list master [::noted fixed] slave [tqtime get]]
                ::note done {}
                tq exit
            }}
        }}
    }
} -body {
    concat [runPair $master $slave $notes up] [readFile [file join $notes result]]
} -result {up 1 slave 0 master 0 master 1500000000.000000 slave 1500000000.000000}

# The vessel demo plays on the master at rate 10. On the slave the view is
# locked to the ship, as a double click on it does, and follows the ship;
# then the master sets its view. The slave lets the ship go and shows the
# master's view, and stays on it while the ship sails on.

test e2e-slavescreens-1.3 {the master's view releases a slave's view locked to a ship} -constraints {
    program display
} -setup {
    set port [freePort]
    set notes [file join $base lockNotes]
    file mkdir $notes
    set master [freshRun lockMaster]
    set slave [freshRun lockSlave]
    set scene [copyVesselScene [file join $master work scene]]
    writePair $master $slave $notes $port [string map [list @SCENE@ [list $scene]] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note up {}
            ::afterNote ready {
                tq loadobject @SCENE@
                # From the log's start: it would wrap, and the master send
                # the new time, a minute later.
                tqtime set 1718186400 10
                after 1500 {::note loaded [tq posable get Window.main xyzhprs]}
                ::afterNote locked {
                    tq posable set Window.main xyzhprs 454500 7114000 200 30 -40 0 0.05
                    after 200 {
                        ::note set [tq posable get Window.main xyzhprs]
                        ::afterNote done {tq exit}
                    }
                }
            }
        }}
    }] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note ready {}
            ::afterNote loaded {::e2eWhen {".Posable.Object.Saga" in [tq address list Posable.Object]
                                           && [::viewIs [::noted loaded]]} {
                $::toglPath(main) lockTo .Posable.Object.Saga l
                set ::before [tq posable get Window.main xyz]
                # Locked, the view goes with the ship.
                ::e2eWhen {[tq posable get Window.main xyz] ne $::before} {
                    set ::answers [list follows [expr {[tq posable get Window.main xyz] ne $::before}]]
                    ::note locked {}
                    ::afterNote set {after 4000 {
                        set ::master [::noted set]
                        lappend ::answers shows [::viewIs $::master]
                        set ::distance [expr {hypot([lindex [tq posable get Window.main xyz] 0] - [lindex $::master 0],
                                                    [lindex [tq posable get Window.main xyz] 1] - [lindex $::master 1])}]
                        lappend ::answers off [expr {round($::distance)}]
                        ::note result $::answers
                        ::note done {}
                        tq exit
                    }}
                }
            }}
        }}
    }
} -body {
    concat [runPair $master $slave $notes up] [readFile [file join $notes result]]
} -result {up 1 slave 0 master 0 follows 1 shows 1 off 0}

# The master sets a projection (from the catalogue, or one it creates) and
# loads the vessel scene, saved in that projection, whose data alone would
# choose a UTM zone; it holds a time and looks down on its ship. The slave
# takes the master's projection before it loads the path (a scene in it,
# which it therefore opens), so its ship stands where the master's does
# and its picture shows the ship and its track where the master's shows
# them (until now the slave's ship stood in the UTM zone, and the master's
# view showed it none).

# Runs such a pair, the master setting its projection with the script
# given and the scene saved in it (the element given); answers how the
# runs ended and what the slave found.
proc framePair {name setProjection element} {
    set port [freePort]
    set notes [file join $::base ${name}Notes]
    file mkdir $notes
    set master [freshRun ${name}Master]
    set slave [freshRun ${name}Slave]
    set scene [copyVesselScene [file join $master work scene] $element]
    # The pixels of the ship's green and its track's white: the count and
    # the mean column and row of each.
    set look {
        proc ::look {} {
            set answers {}
            foreach pattern {{^#00ff00$} {^#ffffff$}} {
                set pixels [::pixelsOf $pattern]
                set n [llength $pixels]
                if {$n == 0} {
                    lappend answers {0 -1 -1}
                    continue
                }
                lappend answers [list $n [expr {[tcl::mathop::+ {*}[lmap p $pixels {lindex $p 0}]] / double($n)}] \
                                     [expr {[tcl::mathop::+ {*}[lmap p $pixels {lindex $p 1}]] / double($n)}]]
            }
            return $answers
        }
    }
    writePair $master $slave $notes $port [string cat $::e2eWindowDefinition $look [string map [list @SCENE@ [list $scene] \
        @PROJECTION@ $setProjection] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note up {}
            ::afterNote ready {
                tq widgets off
                @PROJECTION@
                tq loadobject @SCENE@
                tqtime stop
                tqtime set 1718186500 1
                # Once the ship stands at the time held.
                ::e2eWhen {".Posable.Object.Saga" in [tq address list Posable.Object]
                           && [lindex [tq posable get .Posable.Object.Saga xyz] 0] != 0} {after 1000 {
                    lassign [tq posable get .Posable.Object.Saga xyz] x y z
                    tq posable set Window.main xyzhprs $x $y $z 0 -60 0 0.02
                    after 1000 {
                        ::note shown [list [tq posable get Window.main xyzhprs] $::currentProjection \
                                          [tq posable get .Posable.Object.Saga xyz] [::look]]
                        ::afterNote done {tq exit}
                    }
                }}
            }
        }}
    }]] [string cat $::e2eWindowDefinition $look {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            tq widgets off
            ::note ready {}
            ::afterNote shown {
                lassign [::noted shown] ::view ::frame ::ship ::seen
                ::e2eWhen {".Posable.Object.Saga" in [tq address list Posable.Object] && [::viewIs $::view]
                           && [tqtime get] == 1718186500} {
                    set answers [list frame [expr {$::currentProjection eq $::frame}] $::frame \
                                     ship [expr {[tq posable get .Posable.Object.Saga xyz] eq $::ship}]]
                    # Each look of the slave's picture where the master's is.
                    foreach mine [::look] theirs $::seen {
                        lassign $mine n x y
                        lassign $theirs masterN masterX masterY
                        lappend answers [expr {$masterN > 0 && abs($n - $masterN) <= 0.1 * $masterN
                                               && abs($x - $masterX) < 2 && abs($y - $masterY) < 2}]
                    }
                    ::note result $answers
                    ::note done {}
                    tq exit
                }
            }
        }}
    }]
    concat [runPair $master $slave $notes up] [readFile [file join $notes result]]
}

test e2e-slavescreens-1.4 {a slave takes the master's projection, set or created, before it loads the master's paths} -constraints {
    program display
} -body {
    list [framePair polar {tq projection set POLAR.NORTH} \
              {<Projection name="POLAR.NORTH" type="Polar" parameters="0 90 0 0"/>}] \
        [framePair created {tq projection create MERCATOR wall Mercator -22 64; tq projection set MERCATOR.wall} \
             {<Projection name="MERCATOR.wall" type="Mercator" parameters="-22 64 0 0"/>}]
} -result {{up 1 slave 0 master 0 frame 1 POLAR.NORTH ship 1 1 1} {up 1 slave 0 master 0 frame 1 MERCATOR.wall ship 1 1 1}}

# What a slave started late loads is what the master holds now. The master
# fails to load a broken scene, loads a drawing and the vessel scene, and
# deletes the drawing's object; the broken scene is then mended on disk.
# A slave started then holds the vessel scene's objects alone (until now
# the master went on sending the drawing it had deleted and the scene it
# had failed to load, and the slave loaded both). The master loads both
# again: a slave started after that holds them too.

# A scene of one object, the demo's harbour drawing named pier; the broken
# scene is not XML.
set pierScene {<TQ><Object filename="harbour.dxf" label="pier" local_origin="454275 7114401 5"/></TQ>}
set brokenScene {not a scene}

test e2e-slavescreens-1.5 {a slave started late holds neither what the master deleted nor what it failed to load, and holds what the master loads again} -constraints {
    program display
} -setup {
    set port [freePort]
    set notes [file join $base deleteNotes]
    file mkdir $notes
    set master [freshRun deleteMaster]
    set slave [freshRun deleteSlave]
    set scene [copyVesselScene [file join $master work scene]]
    set quay [file join [file dirname $scene] quay.dxf]
    file copy [file join [file dirname $scene] harbour.dxf] $quay
    set pier [file join [file dirname $scene] pier.tqx]
    writeFile $pier $brokenScene
    writeFile [file join $master tethyra Tethyra.conf] [join [list [sharedConf $notes] \
        [list set masterPort $port] {set masterAddress 127.0.0.1} [string map [list @SCENE@ [list $scene] \
        @QUAY@ [list $quay] @PIER@ [list $pier] @MENDED@ [list $pierScene]] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            set ::refused [catch {tq loadobject @PIER@}]
            tq loadobject @QUAY@
            tq loadobject @SCENE@
            regexp {/object/(\d+)">\d+: quay} [tq htmlInfo object 0] -> id
            tq deleteobject $id
            set out [open @PIER@ w]
            puts $out @MENDED@
            close $out
            ::note deleted [list $::refused [lsort [tq address list Posable.Object]]]
            ::afterNote first {
                tq loadobject @QUAY@
                tq loadobject @PIER@
                ::note again [lsort [tq address list Posable.Object]]
                ::afterNote done {tq exit}
            }
        }}
    }]] \n]
    # Started twice, before and after the master loads again.
    writeFile [file join $slave tethyra Tethyra.conf] [join [list [sharedConf $notes] \
        [list set slavePort $port] [string map [list @NOTES@ [list $notes]] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            if {![file exists [file join @NOTES@ again]]} {
                set ::held [lindex [::noted deleted] 1]
                # Sent after the paths before it: once the ship is here,
                # they have come too; and again two and a half times.
                ::e2eWhen {".Posable.Object.Saga" in [tq address list Posable.Object]} {after 5000 {
                    set ::objects [lsort [tq address list Posable.Object]]
                    ::note first [list [expr {$::objects eq $::held}] $::objects]
                    tq exit
                }}
            } else {
                set ::held [::noted again]
                ::e2eWhen {[lsort [tq address list Posable.Object]] eq $::held} {
                    ::note second [expr {[lsort [tq address list Posable.Object]] eq $::held}]
                    tq exit
                }
            }
        }}
    }]] \n]
} -body {
    set masterRun [startTethyra $master]
    set answers [list deleted [waitFor {[file exists [file join $notes deleted]]} 120]]
    set slaveRun [startTethyra $slave]
    lappend answers slave [awaitRun $slaveRun 120000]
    lappend answers again [waitFor {[file exists [file join $notes again]]} 120]
    set slaveRun [startTethyra $slave]
    lappend answers slave [awaitRun $slaveRun 120000]
    close [open [file join $notes done] w]
    lappend answers master [awaitRun $masterRun 60000]
    lassign [readFile [file join $notes deleted]] refused held
    lassign [readFile [file join $notes first]] same objects
    concat $answers refused $refused first $same $objects second [string trim [readFile [file join $notes second]]]
} -result {deleted 1 slave 0 again 1 slave 0 master 0 refused 1 first 1\
    .Posable.Object.AIS_Targets .Posable.Object.Saga .Posable.Object.harbour .Posable.Object.seabed second 1}

# A slave that failed to load what the master sent loads it once the
# master's user has mended the file and loads it again (until now the slave
# counted the path as loaded before it had tried it, and never loaded it).

test e2e-slavescreens-1.6 {a slave loads a file the master mended and loaded again} -constraints {
    program display
} -setup {
    set port [freePort]
    set notes [file join $base mendNotes]
    file mkdir $notes
    set master [freshRun mendMaster]
    set slave [freshRun mendSlave]
    set scene [copyVesselScene [file join $master work scene]]
    set pier [file join [file dirname $scene] pier.tqx]
    writeFile $pier $brokenScene
    writePair $master $slave $notes $port [string map [list @SCENE@ [list $scene] @PIER@ [list $pier] \
        @MENDED@ [list $pierScene]] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note up {}
            ::afterNote ready {
                set ::refused [catch {tq loadobject @PIER@}]
                tq loadobject @SCENE@
                ::note loaded $::refused
                ::afterNote tried {
                    set out [open @PIER@ w]
                    puts $out @MENDED@
                    close $out
                    tq loadobject @PIER@
                    ::note mended [lsort [tq address list Posable.Object]]
                    ::afterNote done {tq exit}
                }
            }
        }}
    }] {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            ::note ready {}
            # The broken scene came before the ship's.
            ::afterNote loaded {::e2eWhen {".Posable.Object.Saga" in [tq address list Posable.Object]} {
                set ::answers [list pier [expr {".Posable.Object.pier" in [tq address list Posable.Object]}]]
                ::note tried {}
                ::afterNote mended {
                    set ::held [::noted mended]
                    ::e2eWhen {[lsort [tq address list Posable.Object]] eq $::held} {
                        lappend ::answers holds [expr {[lsort [tq address list Posable.Object]] eq $::held}]
                        ::note result $::answers
                        ::note done {}
                        tq exit
                    }
                }
            }}
        }}
    }
} -body {
    set answers [runPair $master $slave $notes up]
    # The slave tried the broken scene once, and said why once.
    set log [readFile [file join $slave stderr.txt]]
    lappend answers tries [regexp -all {Not a netCDF or xml file: [^\n]*pier\.tqx} $log]
    concat $answers [readFile [file join $notes loaded]] [readFile [file join $notes result]]
} -result {up 1 slave 0 master 0 tries 1 1 pier 0 holds 1}

file delete -force $base
cleanupTests
