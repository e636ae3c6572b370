# Runs every example of README.md's "Using Tethyra" section as written,
# from a folder laid out like the clone (build/, data/ and scripts/ linked
# to the real ones). Each code block of the section carries a comment that
# says what kind of example it is:
#   viewer             command lines that start the viewer: each runs until
#                      its files have loaded, then a configuration of the
#                      test's own ends it
#   shell [prints X]   a shell command; its output, when given, is X
#   conf               a Tethyra.conf: the console session's viewer reads it
#   sync master|slave  the Tethyra.conf of a master or of its slave on
#                      another machine: a pair of viewers runs them, both
#                      on this machine
#   console            a script sent through the console
#   console-python     a console client in Python (Debian's python3)
#   console-tcl        a console client in Tcl
#   file PATH          the text of that file of the clone
# The console examples run against a viewer on data/demo/vessel.tqx whose
# console listens on a free port of the test's own: "1974" in the examples
# is replaced by it, since other runs of the program on this machine may
# hold 1974. A block without a kind fails the test: every example runs.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder readme
source [file join [file dirname [info script]] ../support/display.tcl]

set source $env(TETHYRA_SOURCE)
set buildDir [file dirname [file dirname $bin]]

# {kind arguments text} for each code block of the section.
proc readmeExamples {} {
    set text [readFile [file join $::source README.md]]
    set start [string first "\n## Using Tethyra\n" $text]
    if {$start < 0} {
        error "README.md has no section \"Using Tethyra\""
    }
    set end [string first "\n## " $text [expr {$start + 5}]]
    set section [string range $text $start [expr {$end < 0 ? "end" : $end}]]
    set examples {}
    set marker {}
    set block {}
    set inBlock 0
    foreach line [split $section \n] {
        if {$inBlock} {
            if {[string match "```*" $line]} {
                set inBlock 0
                lappend examples [list [lindex $marker 0] [lrange $marker 1 end] $block]
                set marker {}
            } else {
                append block $line \n
            }
        } elseif {[regexp {^<!-- example: (.*) -->$} $line -> marker]} {
        } elseif {[string match "```*" $line]} {
            if {$marker eq ""} {
                error "a code block of README.md's \"Using Tethyra\" says no example kind: $line"
            }
            set inBlock 1
            set block {}
        }
    }
    return $examples
}

# Runs a shell script in the clone; answers {status output}, its error
# stream after its output. Killed after the time given.
proc runShell {script environment wait} {
    set errors [file join $::base shell-stderr.txt]
    set command [list env {*}$environment sh -c $script 2> $errors < /dev/null]
    set here [pwd]
    cd $::clone
    set chan [open |$command r]
    cd $here
    set status [awaitRun $chan $wait output]
    append output [readFile $errors]
    return [list $status $output]
}

# The replies the console sends until it is quiet for a moment.
proc consoleReplies {chan} {
    set replies {}
    set quietSince [clock milliseconds]
    fconfigure $chan -blocking 0
    while {[clock milliseconds] - $quietSince < 1500} {
        if {[gets $chan line] >= 0} {
            lappend replies $line
            set quietSince [clock milliseconds]
        } else {
            after 50 {set ::waited 1}
            vwait ::waited
        }
    }
    fconfigure $chan -blocking 1
    return $replies
}

file delete -force $base
set clone [file join $base clone]
file mkdir $clone
file link -symbolic [file join $clone build] $buildDir
file link -symbolic [file join $clone data] [file join $source data]
file link -symbolic [file join $clone scripts] [file join $source scripts]
set port [freePort]
set examples [readmeExamples]

# Ends a viewer once its command line's files have loaded, noting what the
# scene held in the file that README_RESULTS names.
set closingConf [string map [list @WHEN@ $e2eWhenDefinition] {
    @WHEN@
    set ioPort 0
    after 1000 {::e2eWhen {[llength [tq address list Posable.Object]] > 0} {
        set out [open $env(README_RESULTS) a]
        puts $out [list [tq address list Posable.Object]]
        close $out
        tq exit
    }}
}]

test e2e-readme-1.1 {the section's examples are there, each of a kind the test runs} -body {
    set kinds {}
    foreach example $examples {
        dict incr kinds [lindex $example 0]
    }
    lsort -stride 2 $kinds
} -result {conf 1 console 1 console-python 1 console-tcl 1 file 1 shell 1 sync 2 viewer 3}

test e2e-readme-1.2 {every viewer command line opens its scene and ends when told} -constraints {
    program display
} -body {
    set home [file join $base viewerhome]
    writeFile [file join $home .Tethyra Tethyra.conf] $closingConf
    set answers {}
    set n 0
    foreach example $examples {
        lassign $example kind arguments text
        if {$kind ne "viewer"} {
            continue
        }
        set results [file join $base viewer-[incr n].txt]
        set commands 0
        foreach line [split $text \n] {
            if {[string trim $line] ne "" && ![string match "#*" [string trim $line]]} {
                incr commands
            }
        }
        lassign [runShell [string map [list 1974 $port] $text] \
                     [list HOME=$home TETHYRA=[file join $base none] README_RESULTS=$results] \
                     60000] status output
        set scenes [split [string trim [readFile $results]] \n]
        set loaded 0
        foreach scene $scenes {
            if {[llength [lindex $scene 0]] > 0} {
                incr loaded
            }
        }
        lappend answers [list $status [expr {$loaded == $commands}] \
                             [regexp {Problem loading|No object loaded} $output]]
    }
    # The log example leaves its log in the working folder.
    lappend answers [expr {[file size [file join $clone tethyra.log]] > 0}]
} -result {{0 1 0} {0 1 0} {0 1 0} 1}

test e2e-readme-1.3 {the shell examples print what the README says} -body {
    # A sanitizer build's Python module needs its runtime preloaded.
    set environment [expr {[info exists env(TETHYRA_PYTHON_RUN_ENV)] ? $env(TETHYRA_PYTHON_RUN_ENV) : {}}]
    set answers {}
    foreach example $examples {
        lassign $example kind arguments text
        if {$kind ne "shell"} {
            continue
        }
        lassign [runShell $text $environment 30000] status output
        set expected [expr {[lindex $arguments 0] eq "prints" ? [lindex $arguments 1] : [string trim $output]}]
        lappend answers [list $status [expr {[string trim $output] eq $expected}]]
    }
    set answers
} -result {{0 1}}

test e2e-readme-1.4 {the files shown are the files of the clone} -body {
    set answers {}
    foreach example $examples {
        lassign $example kind arguments text
        if {$kind eq "file"} {
            lappend answers [expr {$text eq [readFile [file join $clone [lindex $arguments 0]]]}]
        }
    }
    set answers
} -result 1

test e2e-readme-1.5 {the configuration, the console clients and the picture, against a running viewer} -constraints {
    program display
} -body {
    foreach example $examples {
        lassign $example kind arguments text
        set found($kind) [string map [list 1974 $port] $text]
    }
    set ready [file join $base ready]
    writeFile [file join $base sessiontethyra Tethyra.conf] $found(conf)
    writeFile [file join $base sessionhome .Tethyra Tethyra.conf] [string map [list @WHEN@ \
        $e2eWhenDefinition @READY@ [list $ready]] {
        @WHEN@
        after 1000 {::e2eWhen {[llength [tq address list Posable.Object.AIS_Targets]] == 2} {
            close [open @READY@ w]
        }}
    }]
    set errors [file join $base session-stderr.txt]
    set here [pwd]
    cd $clone
    set viewer [open |[list env HOME=[file join $base sessionhome] \
                            TETHYRA=[file join $base sessiontethyra] \
                            $bin data/demo/vessel.tqx 2> $errors < /dev/null] r]
    cd $here
    set answers [list ready [waitFor {[file exists $ready]} 30]]

    # The clients, as files of their own.
    writeFile [file join $base client.py] $found(console-python)
    writeFile [file join $base client.tcl] $found(console-tcl)
    catch {exec /usr/bin/python3 [file join $base client.py] 2>@1} python
    catch {exec [info nameofexecutable] [file join $base client.tcl] 2>@1} tcl
    lappend answers python [split $python \n]
    set tclLines [split $tcl \n]
    lappend answers tcl [list [lindex $tclLines 0] [lindex $tclLines 1 0] \
                             [expr {[lsearch [lrange [lindex $tclLines 1] 1 end] *.Saga] >= 0}]]

    # The picture: the script's replies, and the file it writes.
    set console [socket 127.0.0.1 $port]
    fconfigure $console -buffering line -translation lf
    gets $console
    puts $console [string trimright $found(console) \n]
    set replies [consoleReplies $console]
    set picture [file join $clone view.ppm]
    set written [waitFor {[file exists $picture] && [file size $picture] > 1000} 20]
    set colours 0
    if {$written} {
        set in [open $picture rb]
        set data [read $in]
        close $in
        regexp {^P6\s+(\d+)\s+(\d+)\s+\d+\s} $data header width height
        # Not one colour: something is drawn.
        set pixels [string range $data [string length $header] end]
        set colours [expr {[string length [string map [list [string range $pixels 0 2] ""] $pixels]] > 0}]
    }
    set statuses {}
    foreach {status result} $replies {
        lappend statuses $status
    }
    lappend answers picture [list [lsort -unique $statuses] $written $colours]

    puts $console {tq exit}
    close $console
    lappend answers ended [expr {[awaitRun $viewer 180000] == 0}]
    set log [readFile $errors]
    lappend answers conf [list [string match "*tcl: Tethyra.conf: console on $port*" $log] \
                              [string match "*tcl: objects: *Saga*" $log]]
} -result [list ready 1 python {{---   Welcome to Tethyra   ---} {(0, 'pong')} {(0, 'a\nb\nc')}\
                                   {1 True} {(0, 'pong')}} \
               tcl {{---   Welcome to Tethyra   ---} 0 1} picture {0 1 1} ended 1 conf {1 1}]

# The master's and the slave's configurations as written, their two hosts
# this machine (127.0.0.1 for both addresses) and their port one of the
# test's own; each viewer also reads a configuration of the test's from its
# home folder, which moves the master's view once the slave is up and ends
# both once the slave shows that view.
test e2e-readme-1.6 {the master and the slave on two hosts, as configured, show one view} -constraints {
    program display
} -body {
    set syncPort [freeUdpPort]
    foreach example $examples {
        lassign $example kind arguments text
        if {$kind eq "sync"} {
            set sync([lindex $arguments 0]) [string map [list 192.168.1.10 127.0.0.1 192.168.1.21 127.0.0.1 \
                                                            1975 $syncPort] $text]
        }
    }
    set notes [file join $base syncNotes]
    file mkdir $notes
    set runs {}
    foreach role {master slave} {
        set dir [freshRun sync$role]
        writeFile [file join $dir tethyra Tethyra.conf] $sync($role)
        writeFile [file join $dir home .Tethyra Tethyra.conf] [string map [list @WHEN@ $e2eWhenDefinition \
            @NOTES@ [list $notes] @ROLE@ $role] {
            @WHEN@
            set ioPort 0
            proc ::noted {name} {
                set in [open [file join @NOTES@ $name]]
                set text [read $in]
                close $in
                string trim $text
            }
            proc ::note {name text} {
                set out [open [file join @NOTES@ $name.tmp] w]
                puts $out $text
                close $out
                file rename -force [file join @NOTES@ $name.tmp] [file join @NOTES@ $name]
            }
            after 1000 {::e2eWhen {[info exists ::toglPath(main)] && [winfo ismapped $::toglPath(main)]} {
                if {"@ROLE@" eq "master"} {
                    ::e2eWhen {[file exists [file join @NOTES@ up]]} {
                        tq posable set Window.main xyzhprs 512 -300.25 40 90 -30 0 1.5
                        after 200 {::note moved [tq posable get Window.main xyzhprs]}
                        ::e2eWhen {[file exists [file join @NOTES@ done]]} {tq exit}
                    }
                } else {
                    ::note up {}
                    ::e2eWhen {[file exists [file join @NOTES@ moved]]
                               && [tq posable get Window.main xyzhprs] eq [::noted moved]} {
                        ::note done [expr {[tq posable get Window.main xyzhprs] eq [::noted moved]}]
                        tq exit
                    }
                }
            }}
        }]
        set here [pwd]
        cd [file join $dir work]
        lappend runs [open |[list env HOME=[file join $dir home] TETHYRA=[file join $dir tethyra] \
                                 $bin 2> [file join $dir stderr.txt] < /dev/null] r]
        cd $here
    }
    lassign $runs masterRun slaveRun
    set answers [list slave [awaitRun $slaveRun 120000]]
    close [open [file join $notes done] a]
    lappend answers master [awaitRun $masterRun 60000] shown [string trim [readFile [file join $notes done]]]
    lappend answers listening [string match "*slave listening to $syncPort*" \
                                   [readFile [file join $base syncslave stderr.txt]]]
} -result {slave 0 master 0 shown 1 listening 1}

file delete -force $base
cleanupTests
