# End-to-end run of the real program with the acoustics objects: a
# multibeam sonar file of one record, loaded through the console's tq
# loadobject, shows its fan of saturated cells in the main window once the
# first idle step has read the record; a beam pattern made by tq newobject
# then draws its surface and scale where the fan was. A fish-school file
# that claims a million targets it never wrote is refused, and a school of
# thousands of spheres fills in without holding the window.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder acoustics

source [file join [file dirname [info script]] ../support/display.tcl]

# One kind-10 record: header (tag, kind, length, date, time, fraction),
# then a data block of range 50 m whose samples are all at full scale.
proc sonarRecord {} {
    set header [binary format a3cSx2a11xa8xa2 837 10 8192 05-MAR-2004 12:34:56 .5]
    append header [string repeat \0 [expr {100 - [string length $header]}]]
    set block [binary format x7cx4 50]
    append block [string repeat \xff [expr {500 * 16}]]
    append block [string repeat \0 [expr {8092 - [string length $block]}]]
    return $header$block
}

test e2e-acoustics-1.1 {the sonar fan and the beam pattern show in the main window} -constraints {
    program display
} -setup {
    set dir [freshRun acoustics]
    set result [file join $dir result.txt]
    set sonar [file join $dir tethyra fan.837]
    set out [open $sonar wb]
    puts -nonewline $out [sonarRecord]
    close $out
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @REPORT@ [e2eReportDefinition $result] \
        @SONAR@ [list $sonar] @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        @REPORT@
        # The main view at the origin looks north along y; the sonar hangs
        # 120 units ahead, its fan opening downwards in the x-z plane.
        # The view looks north from the origin; the refused school's own
        # cube stands behind it.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            set ::whiteBefore [countColour {255 255 255} 4]
            tq loadobject @SONAR@
            tq posable set Object.deltat xyz 0 120 25
            after 500 [list fan [e2eUntil]]
        }
        proc fan {until} {
            set white [expr {[countColour {255 255 255} 4] - $::whiteBefore}]
            if {$white < 200 && [clock milliseconds] < $until} {
                after 200 [list fan $until]
                return
            }
            set answers [list [expr {$white >= 200}] [tq tellObject deltat beamCount]]
            tq deleteobject [lindex [regexp -inline {/object/(\d+)">\d+: deltat<} [tq htmlInfo object 0]] 1]
            after 300 [list gone $answers [e2eUntil]]
        }
        proc gone {answers until} {
            set white [expr {[countColour {255 255 255} 4] - $::whiteBefore}]
            if {$white > 20 && [clock milliseconds] < $until} {
                after 200 [list gone $answers $until]
                return
            }
            lappend answers [expr {$white <= 20}]
            set ::background [countColour [list 0 0 0] 4]
            tq newobject BeamPattern bp
            tq posable set Object.bp xyz 0 120 -10
            tq posable set Object.bp s 40
            after 500 [list pattern $answers [e2eUntil]]
        }
        proc pattern {answers until} {
            set covered [expr {$::background - [countColour [list 0 0 0] 4]}]
            if {$covered < 200 && [clock milliseconds] < $until} {
                after 200 [list pattern $answers $until]
                return
            }
            finish [concat $answers [list [expr {$covered >= 200}] \
                [catch {tq tellObject bp setNM 8}] [tq tellObject bp setNM 8 1]]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 25 1 1 1 {}}

# The text of a fish-school target file (netCDF-4, for ncgen) of count
# targets, written only when targets are given (each a list of the twenty
# bytes of its record), deflated; its base time 1000 at (0, 120).
proc schoolCdl {count targets} {
    set data {}
    if {[llength $targets]} {
        set data " targets = [join [lmap target $targets {join $target ,}] ,] ;\n"
    }
    return "netcdf school {
dimensions:
    count = $count ;
    target = 20 ;
    time = 1 ;
    position = 3 ;
variables:
    byte targets(count, target) ;
        targets:_Storage = \"chunked\" ;
        targets:_ChunkSizes = [expr {min($count, 4096)}], 20 ;
        targets:_DeflateLevel = 5 ;
    double baseTime ;
    int baseUtmZone ;
    double baseUtmEasting ;
    double baseUtmNorthing ;
data:
$data baseTime = 1000 ;
 baseUtmZone = 27 ;
 baseUtmEasting = 0 ;
 baseUtmNorthing = 120 ;
}
"
}

testConstraint ncgen [expr {[auto_execok ncgen] ne ""}]

test e2e-acoustics-2.1 {a target file claiming a million targets it never wrote is refused, and a school of thousands of spheres shows without holding the window} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun fish]
    set result [file join $dir result.txt]
    # An 11 KB file of a million targets never written (ncgen's own
    # netCDF-4 form, as a user made it).
    writeFile [file join $dir never.cdl] [string map {
        {        targets:_Storage = "chunked" ;} {}
        {        targets:_ChunkSizes = 4096, 20 ;} {}
        {        targets:_DeflateLevel = 5 ;} {}} [schoolCdl 1000000 {}]]
    exec ncgen -k nc4 -o [file join $dir work never.nc] [file join $dir never.cdl]
    # Five thousand green targets on a 10 x 10 m patch, 1 ms apart.
    set targets {}
    for {set i 0} {$i < 5000} {incr i} {
        binary scan [binary format ffffcccc [expr {($i % 50) * 0.2 - 5}] 0.0 \
            [expr {($i / 50) * 0.1 - 5}] [expr {$i * 0.001}] 0 -1 0 4] c* bytes
        lappend targets $bytes
    }
    writeFile [file join $dir school.cdl] [schoolCdl 5000 $targets]
    exec ncgen -k nc4 -o [file join $dir work school.nc] [file join $dir school.cdl]
    writeFile [file join $dir work fish.tqx] {<TQ>
  <Object type="FishSchool" label="never" targetfile="never.nc" timewindow="0" usePoly="true"
          local_origin="0 -1000 0"/>
  <Object type="FishSchool" label="school" targetfile="school.nc" timewindow="0" usePoly="true"
          baseSize="0.3" lighting="false"/>
</TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list \
        @REPORT@ [e2eReportDefinition $result] @WHEN@ $e2eWhenDefinition \
        @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @REPORT@
        @PICTURE@
        # The longest the event loop went unserved, from the start on.
        set ::last [clock milliseconds]
        set ::longest 0
        proc tick {} {
            set now [clock milliseconds]
            set ::longest [expr {max($::longest, $now - $::last)}]
            set ::last $now
            after 20 tick
        }
        tick
        # The view looks north from the origin; the refused school's own
        # cube stands behind it.
        proc stage {} {
            tq widgets off
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            # Inside the school's time range, nine tenths of it shown: set
            # again until the bar has taken the range in.
            tqtime stop
            e2eWhen {[inRange]} {e2eWhen {[countColour {0 255 0} 4] > 100} {after 3000 seen}}
        }
        proc inRange {} {
            tqtime set 1004.5 1
            expr {[tqtime get] > 1004}
        }
        proc seen {} {
            finish [list [expr {[countColour {0 255 0} 4] > 100}] $::longest]
        }
        after 500 {e2eWhen {[info exists toglPath(main)] && [tq address exists Posable.Object.school]} stage}
    }]
} -body {
    lassign [runTethyra $dir fish.tqx] status pid errors
    lassign [readFile $result] green longest
    list $status $green [expr {$longest < 30000 ? "answering" : $longest}] \
        [regexp -inline {Error loading fish from netcdf file\.[^\n]*} $errors]
} -result {0 1 answering {{Error loading fish from netcdf file. Its 1000000 targets were never written (the variable holds only its fill value).}}}

file delete -force $base
cleanupTests
