# End-to-end: the running program's TCP console, driven by real socket
# clients as a user's own programs drive it: scripts sent without a final
# newline, a script that comes in pieces with pauses between them, and
# more clients at once than any small limit would hold.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder console

source [file join [file dirname [info script]] ../support/display.tcl]

proc pause {ms} {
    after $ms {set ::paused 1}
    vwait ::paused
}

# The next count lines from the client, or those that came within the
# seconds given.
proc readLines {chan count {seconds 60}} {
    set until [expr {[clock milliseconds] + 1000 * $seconds}]
    set lines {}
    while {[llength $lines] < $count && [clock milliseconds] < $until} {
        if {[gets $chan line] >= 0} {
            lappend lines $line
        } elseif {[eof $chan]} {
            break
        } else {
            pause 20
        }
    }
    return $lines
}

# A client that has read its banner.
proc connect {port} {
    set chan [socket 127.0.0.1 $port]
    fconfigure $chan -blocking 0 -buffering none -translation lf
    lappend ::banners [lindex [readLines $chan 1] 0]
    return $chan
}

proc send {chan text} {
    puts -nonewline $chan $text
    flush $chan
}

test e2e-console-1.1 {scripts without a final newline, in pieces, and many clients at once} -constraints {
    program display
} -setup {
    set dir [freshRun console]
    set port [freePort]
    set ready [file join $dir ready]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @WHEN@ $e2eWhenDefinition \
        @PORT@ $port @READY@ [list $ready]] {
        @WHEN@
        set ioPort @PORT@
        after 1000 {::e2eWhen {[info exists ::toglPath(main)]} {close [open @READY@ w]}}
    }]
    set command [list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                     $bin 2> [file join $dir stderr.txt] < /dev/null]
    cd [file join $dir work]
    set viewer [open |$command r]
    cd $base
} -body {
    set until [expr {[clock milliseconds] + 120000}]
    while {![file exists $ready] && [clock milliseconds] < $until} {
        pause 200
    }
    set ::banners {}
    set first [connect $port]

    # Tcl's puts -nonewline and flush: answered, once.
    send $first "expr 1+1"
    set answers [list nonewline [readLines $first 2]]
    send $first "set a 1; incr a"
    lappend answers commands [readLines $first 2]
    # Pieces with pauses far longer than the wait for more bytes: the
    # braced body waits for its end and runs once, whole.
    send $first "proc seven {} \{"
    pause 1000
    send $first "\n    return 7"
    pause 1000
    send $first "\}"
    lappend answers pieces [readLines $first 2]
    send $first "seven\n"
    lappend answers seven [readLines $first 2]
    # Nothing more came: each script was answered once.
    lappend answers more [readLines $first 1 2]

    # Forty more clients, each greeted and answered; the first as well.
    set clients {}
    for {set i 1} {$i <= 40} {incr i} {
        lappend clients [connect $port]
    }
    set greeted [llength [lsearch -all -exact $::banners "---   Welcome to Tethyra   ---"]]
    set right 0
    set i 0
    foreach client $clients {
        incr i
        send $client "expr {$i * 3}\n"
    }
    set i 0
    foreach client $clients {
        incr i
        if {[readLines $client 2] eq [list 0 [expr {$i * 3}]]} {
            incr right
        }
    }
    lappend answers clients $greeted $right
    send $first "expr 6*7\n"
    lappend answers first [readLines $first 2]
    foreach client $clients {
        close $client
    }

    send $first "tq exit\n"
    close $first
    lappend answers ended [awaitRun $viewer 60000]
} -result {nonewline {0 2} commands {0 2} pieces {0 {}} seven {0 7} more {} clients 41 40 first {0 42} ended 0}

file delete -force $base
cleanupTests
