# End-to-end: two viewers kept on one view, a master and a slave started
# in another folder, each the real program with a configuration of the
# test's own. The slave starts after the master has stopped moving; then
# the master pauses its time at rate 3600; then it loads two files by
# absolute path in one script, and one more by a path relative to its own
# folder. A second pair shows that a slave's own view stands while the
# master stands still, and that a paused slave takes the time its paused
# master jumps to. What each viewer does next waits for a note file of the
# other.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder viewsync

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/viewsync.tcl]

test e2e-viewsync-1.1 {a slave keeps step with its master: late start, paused time, every load} -constraints {
    program display
} -setup {
    # Free for TCP now: the slave's UDP port.
    set port [freePort]
    set notes [file join $base notes]
    file mkdir $notes
    set master [freshRun master]
    set slave [freshRun slave]
    # The master's files: two by absolute path, one by a relative path.
    set data [file join $master work data]
    file mkdir $data
    file copy [file join $source data demo stations.gdp] [file join $data first.gdp]
    file copy [file join $source data demo harbour.dxf] [file join $data second.dxf]
    file copy [file join $source data demo stations.gdp] [file join $data third.gdp]
    writePair $master $slave $notes $port [string map [list @DATA@ [list $data]] {
        # A view of its own and a time far from today's, then standing
        # still: nothing changes until the slave has started.
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            tq posable set Window.main xyzhprs 512 -300.25 40 90 -30 0 1.5
            tqtime set 1000000000 1
            after 2000 {
                ::note settled [list [tq posable get Window.main xyzhprs] [tqtime get] \
                                    [clock milliseconds]]
                ::afterNote synced {
                    tqtime set 1200000000 3600
                    tqtime stop
                    after 500 {::note paused [tqtime get]}
                    ::afterNote timed {
                        tq loadobject [file join @DATA@ first.gdp]; tq loadobject [file join @DATA@ second.dxf]
                        ::afterNote loaded {
                            tq loadobject data/third.gdp
                            ::afterNote done {tq exit}
                        }
                    }
                }
            }
        }}
    }] {
        set ::answers {}
        lassign [::noted settled] ::view ::masterTime ::masterClock
        # The greatest distance of the slave's time from the paused
        # master's over two seconds.
        proc ::sampleTime {held {samples 20} {worst 0}} {
            set worst [expr {max($worst, abs([tqtime get] - $held))}]
            if {[incr samples -1] > 0} {
                after 100 [list ::sampleTime $held $samples $worst]
                return
            }
            lappend ::answers paused [expr {$worst < 1}] [expr {round($worst)}]
            ::note timed {}
            ::e2eWhen {[llength [tq address list Posable.Object]] >= 2} {
                lappend ::answers loaded [tq address list Posable.Object]
                ::note loaded {}
                ::e2eWhen {[llength [tq address list Posable.Object]] >= 3} {
                    lappend ::answers relative [tq address list Posable.Object]
                    ::note result $::answers
                    ::note done {}
                    tq exit
                }
            }
        }
        after 1000 {::e2eWhen {[::viewIs $::view]} {
            # The master's time runs at rate 1 from where it was noted.
            set expected [expr {$::masterTime + ([clock milliseconds] - $::masterClock) / 1000.0}]
            lappend ::answers view [::viewIs $::view] time [expr {abs([tqtime get] - $expected) < 1}]
            ::note synced {}
            ::afterNote paused {after 1000 [list ::sampleTime [::noted paused]]}
        }}
    }
} -body {
    set answers [runPair $master $slave $notes settled]
    set slaveLog [readFile [file join $slave stderr.txt]]
    concat $answers [readFile [file join $notes result]] \
        [list refused [regexp {No object loaded|Load error} $slaveLog]]
} -result {settled 1 slave 0 master 0 view 1 time 1 paused 1 0 loaded {.Posable.Object.first_gdp .Posable.Object.second_dxf}\
    relative {.Posable.Object.first_gdp .Posable.Object.second_dxf .Posable.Object.third_gdp} refused 0}

test e2e-viewsync-1.2 {a slave's own view stands while the master stands still; a paused slave takes the master's time} -constraints {
    program display
} -setup {
    set port [freePort]
    set notes [file join $base stillNotes]
    file mkdir $notes
    set master [freshRun stillMaster]
    set slave [freshRun stillSlave]
    # The master moves, then stands still until the slave has kept its own
    # view for three seconds (three of the master's resends); it moves
    # once more, and once the slave is paused, pauses and jumps in time.
    writePair $master $slave $notes $port {
        after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
            tq posable set Window.main xyzhprs 512 -300.25 40 90 -30 0 1.5
            after 500 {
                ::note moved [tq posable get Window.main xyzhprs]
                ::afterNote kept {
                    tq posable set Window.main xyzhprs 100 200 300 10 -20 0 2
                    after 500 {
                        ::note movedAgain [tq posable get Window.main xyzhprs]
                        ::afterNote paused {
                            tqtime stop
                            tqtime set 5000 1
                            ::note jumped {}
                            ::afterNote done {tq exit}
                        }
                    }
                }
            }
        }}
    } {
        set ::answers {}
        # Whether the slave's own view stood at every sample, a tenth of a
        # second apart.
        proc ::keepsOwn {samples {kept 1}} {
            if {![::viewIs $::own]} {
                set kept 0
            }
            if {[incr samples -1] > 0} {
                after 100 [list ::keepsOwn $samples $kept]
                return
            }
            lappend ::answers own $kept
            ::note kept {}
            ::afterNote movedAgain {::e2eWhen {[::viewIs [::noted movedAgain]]} {
                lappend ::answers followsAgain [::viewIs [::noted movedAgain]]
                tqtime stop
                ::note paused {}
                ::afterNote jumped {::e2eWhen {[tqtime get] == 5000} {
                    lappend ::answers jumped [tqtime get]
                    after 1000 {
                        lappend ::answers held [tqtime get]
                        ::note result $::answers
                        ::note done {}
                        tq exit
                    }
                }}
            }}
        }
        # Started after the master moved: its resent view brings the slave
        # there; then the slave's user sets a view of its own.
        after 1000 {::e2eWhen {[::viewIs [::noted moved]]} {
            lappend ::answers follows [::viewIs [::noted moved]]
            tq posable set Window.main xyzhprs -50 60 70 200 -45 0 3
            set ::own [tq posable get Window.main xyzhprs]
            ::keepsOwn 30
        }}
    }
} -body {
    concat [runPair $master $slave $notes moved] [readFile [file join $notes result]]
} -result {moved 1 slave 0 master 0 follows 1 own 1 followsAgain 1 jumped 5000.000000 held 5000.000000}

file delete -force $base
cleanupTests
