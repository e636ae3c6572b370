# Sourced by Tcl tests that run procedures of the GUI script as the program
# defines them, without the rest of the GUI.

# Defines, at global level, every procedure of scripts/visualizer.tcl whose
# name matches one of the glob patterns.
proc loadGuiProcs {patterns} {
    set channel [open [file join $::env(TETHYRA_SOURCE) scripts visualizer.tcl]]
    set text [read $channel]
    close $channel
    set command {}
    foreach line [split $text \n] {
        append command $line \n
        if {[info complete $command]} {
            if {[regexp {^proc (\S+)} $command -> name]} {
                foreach pattern $patterns {
                    if {[string match $pattern $name]} {
                        uplevel #0 $command
                        break
                    }
                }
            }
            set command {}
        }
    }
}
