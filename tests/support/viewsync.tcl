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
