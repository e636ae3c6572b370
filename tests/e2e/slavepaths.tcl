# End-to-end: a slave loads the very file its master loaded, however the
# master's user named it. Each viewer is the real program on 127.0.0.1
# with a configuration of the test's own, and the slave's objects and
# their places are compared with the master's: a name whose ".." follows a
# link (the system takes it from the link's target, not from the folder
# that holds the link), and a master started from a shell inside a linked
# share, whose slave's machine points the link elsewhere.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder slavepaths

source [file join [file dirname [info script]] ../support/display.tcl]
source [file join [file dirname [info script]] ../support/viewsync.tcl]

# What both viewers share: sceneState, each object (sorted) with its
# place; whenMapped, which runs a script once the main window is up.
proc pathsConf {notes} {
    string cat [sharedConf $notes] {
        proc ::sceneState {} {
            set state {}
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

# The master (sending to port) loads the name given from its working
# folder and notes what it holds; the slave, once it holds anything, notes
# whether that is the same.
proc writePathPair {master slave notes port name} {
    writeFile [file join $master tethyra Tethyra.conf] [join [list [pathsConf $notes] \
        [list set masterPort $port] {set masterAddress 127.0.0.1} [list set ::name $name] {
        ::whenMapped {
            tq loadobject $::name
            ::note loaded [::sceneState]
            ::afterNote done {tq exit}
        }
    }] \n]
    writeFile [file join $slave tethyra Tethyra.conf] [join [list [pathsConf $notes] \
        [list set slavePort $port] {
        ::whenMapped {
            ::e2eWhen {[llength [tq address list Posable.Object]] > 0} {
                # What more comes would come within the master's repeat.
                after 3000 {
                    ::note result [list same [expr {[::sceneState] eq [::noted loaded]}] \
                                       objects [tq address list Posable.Object]]
                    tq exit
                }
            }
        }
    }] \n]
}

# Starts the program as a shell in that folder would: its working folder,
# and $PWD naming it as the user reached it.
proc startFrom {dir folder} {
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] PWD=$folder \
                     $::bin 2>> [file join $dir stderr.txt] < /dev/null]
    set here [pwd]
    cd $folder
    set chan [open |$command r]
    cd $here
    return $chan
}

# A scene of one collection of that label, placed there.
proc writeLabelScene {path label x} {
    writeFile $path "<?xml version=\"1.0\"?>\n<TQ><Collection label=\"$label\" local_origin=\"$x 0 0\"/></TQ>"
}

# The master's folder holds deep/a/x.tqx, x.tqx and the link cur ->
# deep/a/b; its user loads cur/../x.tqx, which the system opens as
# deep/a/x.tqx. The slave holds that scene (until now the master sent
# <folder>/x.tqx, its ".." taken by the text alone, and the slave loaded
# the other scene).

test e2e-slavepaths-1.1 {a name whose .. follows a link reaches the slave as the file the master opened} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base dotNotes]
    file mkdir $notes
    set master [freshRun dotMaster]
    set slave [freshRun dotSlave]
    set work [file join $master work]
    file mkdir [file join $work deep a b]
    writeLabelScene [file join $work deep a x.tqx] deep 100
    writeLabelScene [file join $work x.tqx] top 200
    file link -symbolic [file join $work cur] [file join deep a b]
    writePathPair $master $slave $notes $port cur/../x.tqx
} -body {
    set masterRun [startTethyra $master]
    set answers [list loaded [waitFor {[file exists [file join $notes loaded]]} 120]]
    lappend answers master [lindex [readFile [file join $notes loaded]] 0]
    lappend answers slave [awaitRun [startTethyra $slave] 150000]
    close [open [file join $notes done] w]
    lappend answers master [awaitRun $masterRun 60000]
    concat $answers [readFile [file join $notes result]]
} -cleanup {
    file delete -force $notes
} -result {loaded 1 master .Posable.Object.deep slave 0 master 0 same 1 objects .Posable.Object.deep}

# The share is named the same on every machine through a link: data leads
# to mnt-a/data on the master's machine and, by the time the slave starts,
# to mnt-b/data, as on another machine (mnt-a gone). The master is started
# from a shell inside the share (cd data; Tethyra) and loads s.tqx: the
# slave holds the same scene (until now the master sent the link's target,
# <folder>/mnt-a/data/s.tqx, which the slave's machine cannot open).

test e2e-slavepaths-1.2 {a master started inside a linked share sends the share's name, not the link's target} -constraints {
    program display
} -setup {
    set port [freeUdpPort]
    set notes [file join $base shareNotes]
    file mkdir $notes
    set master [freshRun shareMaster]
    set slave [freshRun shareSlave]
    set work [file join $master work]
    writeLabelScene [file join $work mnt-a data s.tqx] shared 300
    file link -symbolic [file join $work data] [file join mnt-a data]
    writePathPair $master $slave $notes $port s.tqx
} -body {
    set masterRun [startFrom $master [file join $work data]]
    set answers [list loaded [waitFor {[file exists [file join $notes loaded]]} 120]]
    lappend answers master [lindex [readFile [file join $notes loaded]] 0]
    # Now as on the slave's machine: the link leads to its own mount.
    file copy [file join $work mnt-a] [file join $work mnt-b]
    file delete [file join $work data]
    file link -symbolic [file join $work data] [file join mnt-b data]
    file delete -force [file join $work mnt-a]
    lappend answers slave [awaitRun [startTethyra $slave] 150000]
    close [open [file join $notes done] w]
    lappend answers master [awaitRun $masterRun 60000]
    concat $answers [readFile [file join $notes result]]
} -cleanup {
    file delete -force $notes
} -result {loaded 1 master .Posable.Object.shared slave 0 master 0 same 1 objects .Posable.Object.shared}

cleanupTests
