# End-to-end: the running program's TCP console, driven by real socket
# clients as a user's own programs drive it: scripts sent without a final
# newline, a script that comes in pieces with pauses between them, more
# clients at once than any small limit would hold, a burst of clients
# connecting together, and a client that asks much and reads nothing.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder console

source [file join [file dirname [info script]] ../support/display.tcl]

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

# Starts the program in a fresh run folder with its console on a port of
# its own; answers its pipeline and the port once its main window is up.
proc startViewer {name} {
    global base bin e2eWhenDefinition
    set dir [freshRun $name]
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
    set until [expr {[clock milliseconds] + 120000}]
    while {![file exists $ready] && [clock milliseconds] < $until} {
        pause 200
    }
    return [list $viewer $port]
}

# Ends a pipeline (the program, a client) that a failed test left going.
proc stopRun {chan} {
    if {$chan in [chan names]} {
        catch {exec kill -9 {*}[pid $chan]}
        catch {close $chan}
    }
}

# A field of /proc/pid/status, in kB.
proc residentKb {pid field} {
    set status [readFile /proc/$pid/status]
    regexp "$field:\\s+(\\d+)" $status -> kb
    return $kb
}

test e2e-console-1.1 {scripts without a final newline, in pieces, and many clients at once} -constraints {
    program display
} -setup {
    lassign [startViewer console] viewer port
} -body {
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
} -cleanup {
    stopRun $viewer
} -result {nonewline {0 2} commands {0 2} pieces {0 {}} seven {0 7} more {} clients 41 40 first {0 42} ended 0}

# Collects what a client process writes; counts it done at its end.
proc childOutput {chan} {
    append ::childOutput($chan) [read $chan]
    if {[eof $chan]} {
        fileevent $chan readable {}
        incr ::childrenDone
    }
}

# How many of the client processes have said that they are connected.
proc connectedCount {children} {
    set connected 0
    foreach chan $children {
        if {[string match connected* $::childOutput($chan)]} {
            incr connected
        }
    }
    return $connected
}

# The count of requests run, asked through a client.
proc runs {chan} {
    send $chan "set ::runs\n"
    return [lindex [readLines $chan 2] 1]
}

# Clients started together (parallel scripts) while the viewer is busy,
# as with a long load: each connects, then waits for its banner before it
# asks. Every one whose connect succeeded is greeted and answered.
test e2e-console-1.2 {a burst of clients connecting together: each is greeted and answered} -constraints {
    program display
} -setup {
    lassign [startViewer burst] viewer port
    set children {}
    set dir [file join $base burst]
    set clientScript [file join $dir client.tcl]
    writeFile $clientScript {
        lassign $argv port i
        set chan [socket 127.0.0.1 $port]
        puts connected
        flush stdout
        fconfigure $chan -blocking 0 -buffering none -translation lf
        proc line {chan} {
            set until [expr {[clock milliseconds] + 30000}]
            while {[clock milliseconds] < $until} {
                if {[gets $chan line] >= 0} {
                    return $line
                }
                if {[eof $chan]} {
                    break
                }
                after 20
            }
            return {}
        }
        set heard [list [line $chan]]
        if {[lindex $heard 0] ne ""} {
            puts -nonewline $chan "expr {$i * 3}\n"
            lappend heard [line $chan] [line $chan]
        }
        puts $heard
    }
} -body {
    set busy [connect $port]
    set busyFile [file join $dir busy]
    set release [file join $dir release]
    # The viewer is busy from the moment busyFile appears until release
    # does (60 s at most).
    set wait {close [open %s w]; set until [expr {[clock milliseconds] + 60000}]; \
        while {![file exists %s] && [clock milliseconds] < $until} {after 20}}
    send $busy "[format $wait [list $busyFile] [list $release]]\n"
    set answers [list busy [waitFor {[file exists $busyFile]} 60]]

    set count 24
    set ::childrenDone 0
    for {set i 1} {$i <= $count} {incr i} {
        set chan [open |[list [info nameofexecutable] $clientScript $port $i] r]
        fconfigure $chan -blocking 0
        set ::childOutput($chan) {}
        fileevent $chan readable [list childOutput $chan]
        lappend children $chan
    }
    # Every client connected (a connect the kernel keeps waiting is given
    # a while), then the viewer goes on.
    waitFor {[connectedCount $children] == $count} 20
    lappend answers connected [connectedCount $children]
    close [open $release w]
    lappend answers busy [readLines $busy 2]

    waitFor {$::childrenDone == $count} 120
    set right 0
    set i 0
    foreach chan $children {
        incr i
        fconfigure $chan -blocking 1
        catch {close $chan}
        set heard [lindex [split [string trim $::childOutput($chan)] \n] end]
        if {$heard eq [list "---   Welcome to Tethyra   ---" 0 [expr {$i * 3}]]} {
            incr right
        } else {
            puts stderr "client $i heard: $heard"
        }
    }
    lappend answers served $right

    send $busy "tq exit\n"
    close $busy
    lappend answers ended [awaitRun $viewer 60000]
} -cleanup {
    foreach chan $children {
        stopRun $chan
    }
    stopRun $viewer
} -result {busy 1 connected 24 busy {0 {}} served 24 ended 0}

# A client that sends many requests with big answers and reads nothing:
# the viewer stops running its requests while it owes it more than a
# little, so that its memory stays bounded and another client is answered
# meanwhile; once the first reads, it gets every answer, in order.
test e2e-console-1.3 {a client that reads nothing costs bounded memory, then gets every answer} -constraints {
    program display
} -setup {
    lassign [startViewer stuck] viewer port
    set viewerPid [lindex [pid $viewer] 0]
} -body {
    set other [connect $port]
    set stuck [connect $port]
    send $other "set ::runs 0\n"
    set answers [list runs [readLines $other 2]]
    set before [residentKb $viewerPid VmRSS]

    # 200 answers of a megabyte each, tagged with their number.
    set count 200
    set requests {}
    for {set i 0} {$i < $count} {incr i} {
        append requests "incr ::runs; string repeat [format r%07d $i] 125000\n"
    }
    send $stuck $requests
    waitFor {[runs $other] > 0} 60
    # Twenty answers to the other client, each after a pass of the viewer
    # that served the stuck one as well.
    set slowest 0
    for {set k 0} {$k < 20} {incr k} {
        set asked [clock milliseconds]
        set ran [runs $other]
        set slowest [expr {max($slowest, [clock milliseconds] - $asked)}]
    }
    set grown [expr {[residentKb $viewerPid VmHWM] - $before}]
    puts stderr "runs $ran of $count, slowest answer $slowest ms, resident peak grown by $grown kB"
    lappend answers ranFew [expr {$ran < $count / 4}] bounded [expr {$grown < 100000}] \
        prompt [expr {$slowest < 10000}]

    # Now it reads: every answer, in order.
    set right 0
    set status {}
    set i 0
    set until [expr {[clock milliseconds] + 120000}]
    while {$i < $count && [clock milliseconds] < $until} {
        if {[gets $stuck line] < 0} {
            if {[eof $stuck]} {
                break
            }
            pause 5
        } elseif {$status eq ""} {
            set status $line
        } else {
            if {$status eq "0" && $line eq [string repeat [format r%07d $i] 125000]} {
                incr right
            }
            set status {}
            incr i
        }
    }
    lappend answers answered $right runs [runs $other]

    send $other "tq exit\n"
    close $other
    close $stuck
    lappend answers ended [awaitRun $viewer 60000]
} -cleanup {
    stopRun $viewer
} -result {runs {0 0} ranFew 1 bounded 1 prompt 1 answered 200 runs 200 ended 0}

file delete -force $base
cleanupTests
