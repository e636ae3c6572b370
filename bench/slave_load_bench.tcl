# A late slave catching up with a master that holds many small files,
# beside what the master itself spends on them, in one run of the real
# program on 127.0.0.1: the master loads 2,000 small files (copies of the
# demo's survey stations, each its own path) in one script, timed there;
# then a slave starts, takes the master's view, and the network (the
# relay of tests/support/sync_relay.py) brings it the master's next round
# of held sets from its first datagram on. The relay times that round
# from its first datagram to its last: the time the master's paced held
# sets take to send the paths. The slave's time is from the round's first
# datagram until it holds every file where the master's stand. It may take
# at most three times the master's load plus the round: the script ends
# with status 1 otherwise. Meanwhile a client asks the slave's console
# "expr 1" again and again, and the longest answer is reported too.
#
# Run by hand on a display, from the source tree, e.g.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
#     tclsh8.6 bench/slave_load_bench.tcl build/bin/Tethyra [files]

set here [file dirname [file normalize [info script]]]
set env(TETHYRA_SOURCE) [file dirname $here]
set env(TETHYRA_BIN) [file normalize [lindex $argv 0]]
set count [expr {[llength $argv] > 1 ? [lindex $argv 1] : 2000}]
set mostRatio 3.0
if {![file executable $env(TETHYRA_BIN)]} {
    puts stderr "usage: tclsh8.6 bench/slave_load_bench.tcl path/to/Tethyra \[files\]"
    exit 2
}

# The tests' support reads no words of its own here.
set argv {}
source [file join $here .. tests support e2e.tcl]
e2eRunFolder slaveloadbench
source [file join $here .. tests support display.tcl]
source [file join $here .. tests support viewsync.tcl]

set port [freeUdpPort]
set slavePort [freeUdpPort]
set console [freePort]
set notes [file join $base notes]
file mkdir $notes
set master [freshRun master]
set slave [freshRun slave]

# The demo's stations, one file a survey line, each at a place of its own.
set files [stationFiles [file join $master work lines] $count]

writeMaster $master $notes $port [string map [list @FILES@ [list $files]] {
    ::whenMapped {
        set start [clock microseconds]
        foreach file @FILES@ {
            tq loadobject $file
        }
        set took [expr {([clock microseconds] - $start) / 1000.0}]
        tq posable set Window.main xyzhprs 444500 7122000 900 10 -50 0 0.02
        after 500 [list ::note loaded [list $took [::sceneState] [tq posable get Window.main xyzhprs]]]
        ::afterNote done {tq exit}
    }
}]
# The slave looks every 20 ms from the master's note on, and notes the
# wall clock when it holds as many objects as the master; then whether it
# holds the same objects at the same places, with the master's view. The
# console is asked until the first note.
writeSlave $slave $notes $slavePort [string map [list @CONSOLE@ $console] {
    set ioPort @CONSOLE@
    proc ::poll {} {
        if {[llength [tq address list Posable.Object]] < $::wanted} {
            after 20 ::poll
            return
        }
        set at [clock milliseconds]
        ::note all $at
        ::e2eWhen {[::sceneState] eq $::state && [::viewIs $::view]} [list apply {{at} {
            ::note held [list $at same [expr {[::sceneState] eq $::state}] view [::viewIs $::view]]
            ::afterNote done {tq exit}
        }} $at]
    }
    ::whenMapped {
        ::note up {}
        ::afterNote loaded {
            lassign [::noted loaded] - ::state ::view
            set ::wanted [expr {[llength $::state] / 2}]
            ::e2eWhen {[::viewIs $::view]} {::note viewed {}}
            ::poll
        }
    }
}]

set relay [startRelay $port $slavePort]
set masterRun [startTethyra $master]
if {![waitFor {[file exists [file join $notes loaded]]} 300]} {
    puts stderr "the master did not load its files"
    exit 1
}
lassign [readFile [file join $notes loaded]] masterMs
set slaveRun [startTethyra $slave]
waitFor {[file exists [file join $notes up]]} 120
set ping [pingAnswered $console]
relayDo $relay views
waitFor {[file exists [file join $notes viewed]]} 120
relayDo $relay {openround 500}
waitFor {[file exists [file join $notes all]]} 600
# Till the slave holds them all: what it does next is the benchmark's.
set waits [pingStop $ping]
set held [waitFor {[file exists [file join $notes held]]} 120]
# The round is over once the relay has had no held set for half a second.
waitFor {[lindex [relayDo $relay round] 1] ne "none"} 60
set round [relayDo $relay round]
close [open [file join $notes done] w]
set ended [list slave [awaitRun $slaveRun 60000] master [awaitRun $masterRun 60000]]
relayDo $relay quit
close $relay
set heldNote [expr {$held ? [readFile [file join $notes held]] : {}}]
file delete -force $base
if {!$held || [lindex $round 1] eq "none"} {
    puts stderr "the slave did not hold the master's files ($held; $round; $ended)"
    exit 1
}
lassign $round - opened datagrams roundMs
lassign $heldNote heldAt - same - view
set slaveMs [expr {$heldAt - $opened}]
set floor [expr {$masterMs + $roundMs}]
set ratio [expr {$slaveMs / $floor}]
puts [format "%d files: master's load %.0f ms, its round of %d held sets %d ms; late slave holds them all in %d ms" \
          $count $masterMs $datagrams $roundMs $slaveMs]
puts [format "slave / (load + round) = %.2f (at most %.1f); same objects and places %d, view %d; the slave's console's longest wait %d ms (%d answers); %s" \
          $ratio $mostRatio $same $view {*}$waits $ended]
exit [expr {$ratio <= $mostRatio && $same && $view ? 0 : 1}]
