# End-to-end run of the real program with a current model: a netCDF scene
# made by ncgen is loaded at start, its arrows are read back from the main
# window's own drawing, and floaters are dropped with real mouse events on
# the main window: addFloater places one at a button-1
# click and then stops, addManyFloaters places at every click until a
# button-3 press. A scene saved with its current and the floaters clicked
# into it comes back: the same floaters, the arrows in the window again.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder currents

source [file join [file dirname [info script]] ../support/display.tcl]

# A 20 x 20 grid of 10-unit cells: still water in its west half, a flow
# east-north-east in its east half; its two steps bracket the scene's clock
# time at start.
proc currentCdl {} {
    set row [concat [lrepeat 10 0] [lrepeat 10 4]]
    set u [join [lrepeat [expr {2 * 20}] {*}$row] ,]
    set v [join [string map {4 1} [lrepeat [expr {2 * 20}] {*}$row]] ,]
    set xml {<TQ><Object type="Current" scale="2"><Layer headColor="1 0 0" tailColor="1 0 0"/></Object></TQ>}
    return "netcdf scene {
dimensions:
 time = 2 ; row = 20 ; col = 20 ;
variables:
 double time(time) ;
 float u(time, row, col) ;
 float v(time, row, col) ;
 :tqx = \"[string map {\" \\\"} $xml]\" ;
 :localx = 0. ; :localy = 0. ; :localz = 0. ; :cellsize = 10.f ;
data:
 time = [expr {[clock seconds] - 3600}], [expr {[clock seconds] + 86400}] ;
 u = $u ;
 v = $v ;
}
"
}

# A fresh run folder whose work folder holds that scene as currents.tqx.
proc currentSceneRun {name} {
    set dir [freshRun $name]
    writeFile [file join $dir currents.cdl] [currentCdl]
    exec ncgen -o [file join $dir work currents.tqx] [file join $dir currents.cdl]
    return $dir
}

# Configuration-file text (after @WHEN@, with @RESULT@ mapped) for the
# runs below: the layer's floaters, clicks on the main window, the answers.
set floaterHelpers {
    proc floaterAddresses {} {
        lsearch -all -inline [tq address list Posable.Object.Current.Layer] *Floater_*
    }
    proc floaters {} {
        llength [floaterAddresses]
    }
    proc finish {answers} {
        set out [open @RESULT@ w]
        puts $out $answers
        close $out
        tq exit
    }
    # Sets the main view and draws it: a click lands on what the window
    # shows, and a loaded machine may not have drawn the new view yet.
    proc viewFrom {args} {
        global toglPath
        tq posable set Window.main xyzhprs {*}$args
        $toglPath(main) render
        update
    }
    # A press and release of a button at a point, after moving there.
    proc clickAt {x y button} {
        global toglPath
        set w $toglPath(main)
        $w motion $x $y 0 0
        $w mouse $x $y 0 $button 0
        $w mouse $x $y 0 $button 1
        update
    }
}

# Configuration-file text (with @SHOT@ mapped to a picture file) of
# redInShot.
set redInShotDefinition {
        # The red pixels of a 400 x 300 shot the main window draws of its
        # scene: their count and box {left top right bottom}. The layer asks
        # for a redraw at every idle step, so the window never reaches the
        # refined picture that its front buffer would show under Xvfb.
        proc redInShot {} {
            global toglPath
            $toglPath(main) screenShot 400 300 @SHOT@
            catch {image delete ::shot}
            image create photo ::shot -file @SHOT@
            set count 0
            set box {}
            set y 0
            foreach row [::shot data] {
                set x 0
                foreach pixel $row {
                    if {[regexp {^#[c-f].[0-3].[0-3].$} $pixel]} {
                        incr count
                        if {$box eq {}} {
                            set box [list $x $y $x $y]
                        } else {
                            lassign $box l t r
                            set box [list [expr {min($l, $x)}] $t [expr {max($r, $x)}] $y]
                        }
                    }
                    incr x
                }
                incr y
            }
            list $count $box
        }
}

test e2e-currents-1.1 {the main window shows a layer's arrows where the water moves, and mouse clicks on it drop floaters} -constraints {
    program display
} -setup {
    set dir [currentSceneRun currents]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @SHOT@ [list [file join $dir work shot.png]]] [string map [list \
        @HELPERS@ $floaterHelpers @RED@ $redInShotDefinition] {
        @WHEN@
        @HELPERS@
        @RED@
        proc stage {} {
            tq widgets off
            after 500 dropFloaters
        }
        proc dropFloaters {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2}]
            set cy [expr {[winfo height $w] / 2}]
            # Straight down on the grid's middle from 300 above, before
            # any floater: the arrows stand only in the east half, right
            # of the picture's middle; hidden, the layer leaves no red.
            set pose [tq posable get Window.main xyzhprs]
            tq posable set Window.main xyzhprs 100 100 300 0 90 0 1
            lassign [redInShot] count box
            set answers [list [expr {$count > 500}] [expr {abs([lindex $box 0] - 200) <= 3}]]
            tq tellObject Current.Layer hide
            lappend answers [lindex [redInShot] 0]
            tq tellObject Current.Layer show
            viewFrom {*}$pose
            tq tellObject Current.Layer addFloater
            clickAt $cx $cy 1
            lappend answers [floaters]
            clickAt [expr {$cx + 40}] $cy 1
            lappend answers [floaters]
            tq tellObject Current.Layer addManyFloaters
            clickAt $cx [expr {$cy + 40}] 1
            clickAt [expr {$cx - 40}] $cy 1
            lappend answers [floaters]
            clickAt $cx [expr {$cy - 40}] 3
            clickAt [expr {$cx + 40}] [expr {$cy + 40}] 1
            lappend answers [floaters]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    lassign [runTethyra $dir currents.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 0 1 1 3 3}

# The scattered group: one floater dropped alone marks where the pointer
# meets the water; a group dropped at the same pixel puts its 100 floaters,
# each named after its own new id, around that point, no farther than the
# largest scatter (0.0387 at sigma 0.01) over the main view's scale 0.1 and
# not all in one place; the group stays pending for the next click until a
# button-3 press.
test e2e-currents-1.2 {a scattered group of floaters drops around the clicked point} -constraints {
    program display
} -setup {
    set dir [currentSceneRun group]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] [string map [list @HELPERS@ $floaterHelpers] {
        @WHEN@
        @HELPERS@
        proc xyzOf {address} {
            tq posable get $address xyz
        }
        proc stage {} {
            tq widgets off
            after 500 dropGroup
        }
        proc dropGroup {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2 + 15}]
            set cy [expr {[winfo height $w] / 2 - 10}]
            viewFrom 100 100 300 0 90 0 0.1
            tq tellObject Current.Layer addFloater
            clickAt $cx $cy 1
            set single [floaterAddresses]
            lassign [xyzOf [lindex $single 0]] px py
            # A click elsewhere with nothing pending, so that the next one
            # on the same pixel is a click of its own, not a double click.
            clickAt [expr {$cx - 60}] [expr {$cy + 60}] 1
            tq tellObject Current.Layer addGroupOfFloaters
            clickAt $cx $cy 1
            set group {}
            foreach address [floaterAddresses] {
                if {$address ni $single} {
                    lappend group $address
                }
            }
            set answers [list [llength $single] [llength $group]]
            # Ids are handed out in order: every group member's is new.
            regexp {Floater_(\d+)$} [lindex $single 0] -> firstId
            set ids {}
            set named 0
            set inside 0
            set far 0
            set spots {}
            foreach address $group {
                set name [lindex [split $address .] end]
                if {[regexp {^Floater_(\d+)$} $name -> id] && $id > $firstId &&
                    ![dict exists $ids $id]} {
                    dict set ids $id 1
                    incr named
                }
                lassign [xyzOf $address] x y z
                set dx [expr {$x - $px}]
                set dy [expr {$y - $py}]
                if {abs($dx) <= 0.387 + 1e-9 && abs($dy) <= 0.387 + 1e-9 && $z == 0} {
                    incr inside
                }
                if {max(abs($dx), abs($dy)) > 0.0387} {
                    incr far
                }
                dict set spots [format %.6f,%.6f $dx $dy] 1
            }
            lappend answers $named $inside [expr {$far > 0}] [expr {[dict size $spots] >= 90}]
            clickAt [expr {$cx + 40}] $cy 1
            lappend answers [floaters]
            clickAt $cx [expr {$cy - 40}] 3
            clickAt [expr {$cx + 40}] [expr {$cy + 40}] 1
            lappend answers [floaters]
            finish $answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    lassign [runTethyra $dir currents.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 100 100 100 1 1 201 201}

# Saved with two floaters clicked into the layer, the model deleted (its
# red leaves the window) and the saved scene loaded: the same floaters at
# the same places, and the arrows shown again in the main window.
test e2e-currents-1.3 {a scene saved with its current and clicked floaters comes back in the main window} -constraints {
    program display
} -setup {
    set dir [currentSceneRun saved]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition \
        @SAVED@ [list [file join $dir work saved.tqx]]] [string map [list @HELPERS@ $floaterHelpers] {
        @WHEN@
        @PICTURE@
        @HELPERS@
        proc idOf {name} {
            lindex [regexp -inline "/object/(\\d+)\">\\d+: $name<" [tq htmlInfo object 0]] 1
        }
        proc red {} {
            lindex [pixelsLike [shownPicture] {^#[c-f].[0-3].[0-3].$}] 0
        }
        proc placed {} {
            lmap address [lsort [floaterAddresses]] {
                list [lindex [split $address .] end] {*}[tq posable get $address xyz]
            }
        }
        proc stage {} {
            tq widgets off
            after 500 drop
        }
        proc drop {} {
            global toglPath
            set w $toglPath(main)
            set cx [expr {[winfo width $w] / 2}]
            set cy [expr {[winfo height $w] / 2}]
            viewFrom 100 100 300 0 90 0 1
            tq tellObject Current.Layer addManyFloaters
            clickAt [expr {$cx + 30}] $cy 1
            clickAt [expr {$cx + 30}] [expr {$cy + 40}] 1
            clickAt $cx $cy 3
            set ::before [placed]
            tq savescene @SAVED@ {}
            tq deleteobject [idOf Current]
            whenSeen {[set ::red [red]] < 20} gone
        }
        # Each answer is the count its wait saw: a second look may catch
        # the window between two frames.
        proc gone {} {
            set ::answers [list [llength $::before] [expr {$::red < 20}]]
            tq loadobject @SAVED@
            whenSeen {[set ::red [red]] > 500} back
        }
        proc back {} {
            lappend ::answers [expr {$::red > 500}] [expr {[placed] eq $::before}]
            finish $::answers
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    # Two waits on what the window shows: slow in a sanitizer build.
    lassign [runTethyra $dir -wait 90000 currents.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 2 1 1 1}

# A floater dropped with a button-1 click lands where the clicked pixel's
# line of sight meets the water, in the perspective (key p) and the
# orthographic (key o) projection: a pixel away from the middle, where
# the two lines of sight part. The place is reckoned from two points the
# window maps at that pixel (plotPoint at window depths 0.1 and 0.6).
test e2e-currents-1.4 {a floater drops where the clicked pixel's line of sight meets the water, in both projections} -constraints {
    program display
} -setup {
    set dir [currentSceneRun projections]
    set result [file join $dir result.txt]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @WINDOW@ $e2eWindowDefinition] [string map [list @HELPERS@ $floaterHelpers] {
        @WHEN@
        @WINDOW@
        @HELPERS@
        proc stage {} {
            tq widgets off
            set ::answers {}
            set ::projections {p o}
            after 500 nextProjection
        }
        proc nextProjection {} {
            global toglPath
            if {![llength $::projections]} {
                finish $::answers
                return
            }
            set ::projections [lassign $::projections key]
            set w $toglPath(main)
            # From 200 above the grid's middle, looking down at it whole.
            viewFrom 100 100 200 0 90 0 0.5
            focusOn $w
            event generate $w <KeyPress> -keysym $key -x 10 -y 10
            event generate $w <KeyRelease> -keysym $key -x 10 -y 10
            e2eWhen "\[$w perspective\] == [expr {$key eq "p"}]" drop
        }
        proc drop {} {
            global toglPath
            set w $toglPath(main)
            $w render
            set x [expr {[winfo width $w] / 2 + 130}]
            set y [expr {[winfo height $w] / 2 - 90}]
            # Where the pixel's line of sight meets the water.
            lassign [$w plotPoint screen $x $y 0.1] ax ay az
            lassign [$w plotPoint screen $x $y 0.6] bx by bz
            set t [expr {$az / ($az - $bz)}]
            set wx [expr {$ax + ($bx - $ax) * $t}]
            set wy [expr {$ay + ($by - $ay) * $t}]
            # A click elsewhere first: two clicks on one pixel make a double.
            clickAt 5 5 1
            set before [floaterAddresses]
            tq tellObject Current.Layer addFloater
            clickAt $x $y 1
            set made [lmap a [floaterAddresses] {expr {$a in $before ? [continue] : $a}}]
            if {[llength $made] != 1} {
                lappend ::answers "floaters made: $made"
            } else {
                lassign [tq posable get [lindex $made 0] xyz] fx fy fz
                set off [expr {hypot($fx - $wx, $fy - $wy)}]
                lappend ::answers [expr {$off < 0.5 && abs($fz) < 1e-6 ? "ok" :
                    [format "%.2f %.2f %.2f, the water at %.2f %.2f" $fx $fy $fz $wx $wy]}]
            }
            after idle nextProjection
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    lassign [runTethyra $dir currents.tqx] status pid errors
    list $status {*}[readFile $result]
} -result {0 ok ok}

# One current stored in the forms netCDF4-python and xarray write: u and v
# as floats with the format's -999 on land (the reference), as 16-bit
# integers packed with scale_factor 0.001 or with 0.002 and add_offset -1
# (land their _FillValue), and as floats whose land is a _FillValue of NaN
# or -9999 or a missing_value of 1e20; its time axis in hours since
# 2024-01-01 00:00 at UTC+5. Each is opened as its own scene and drawn at
# the first step, when the sea stands still, and at the second, a day
# later: every form shows no arrow at the first and the reference's
# arrows, pixel for pixel, at the second.
proc storedCurrentCdl {type attributes stored} {
    set values {u {} v {}}
    foreach t {0 1} {
        for {set r 0} {$r < 20} {incr r} {
            for {set c 0} {$c < 20} {incr c} {
                set land [expr {$c == 15 && $r >= 5 && $r < 10}]
                set flows [expr {$t == 1 && $c >= 10}]
                dict lappend values u [apply $stored [expr {$flows ? 4 : 0}] $land]
                dict lappend values v [apply $stored [expr {$flows ? 1 : 0}] $land]
            }
        }
    }
    set xml {<TQ><Object type="Current" scale="2"><Layer headColor="1 0 0" tailColor="1 0 0"/></Object></TQ>}
    set declared [string map {@ u} $attributes][string map {@ v} $attributes]
    return "netcdf stored {
dimensions:
 time = 2 ; row = 20 ; col = 20 ;
variables:
 double time(time) ;
  time:units = \"hours since 2024-01-01 00:00:00 +05:00\" ;
 $type u(time, row, col) ;
 $type v(time, row, col) ;
$declared :tqx = \"[string map {\" \\\"} $xml]\" ;
 :localx = 0. ; :localy = 0. ; :localz = 0. ; :cellsize = 10.f ;
data:
 time = 0, 24 ;
 u = [join [dict get $values u] ,] ;
 v = [join [dict get $values v] ,] ;
}
"
}

test e2e-currents-2.1 {packed and filled currents with a dated time axis draw as the float current does} -constraints {
    program display
} -setup {
    set dir [freshRun stored]
    set result [file join $dir result.txt]
    set forms {
        reference float {} {{value land} {expr {$land ? -999 : $value}}}
        milli short { @:scale_factor = 0.001 ;
 @:_FillValue = -32767s ;
} {{value land} {if {$land} {return _}; expr {round($value / 0.001)}}}
        shifted short { @:scale_factor = 0.002 ;
 @:add_offset = -1. ;
 @:_FillValue = -32767s ;
} {{value land} {if {$land} {return _}; expr {round(($value + 1) / 0.002)}}}
        nan float { @:_FillValue = NaN ;
} {{value land} {if {$land} {return NaN}; return $value}}
        fill float { @:_FillValue = -9999.f ;
} {{value land} {expr {$land ? -9999 : $value}}}
        missing float { @:missing_value = 1.e20f ;
} {{value land} {if {$land} {return 1.e20}; return $value}}
    }
    set names {}
    foreach {name type attributes stored} $forms {
        writeFile [file join $dir $name.cdl] [storedCurrentCdl $type $attributes $stored]
        exec ncgen -o [file join $dir work $name.tqx] [file join $dir $name.cdl]
        lappend names $name
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @SHOT@ [list [file join $dir work shot.png]] @NAMES@ [list $names]] \
        [string map [list @HELPERS@ $floaterHelpers @RED@ $redInShotDefinition] {
        @WHEN@
        @HELPERS@
        @RED@
        set ::names @NAMES@
        set ::answers {}
        # 2024-01-01 00:00 at UTC+5, and a day later.
        set ::first 1704049200
        proc stage {} {
            tq widgets off
            tqtime stop
            after 500 nextForm
        }
        proc nextForm {} {
            if {![llength $::names]} {
                finish $::answers
                return
            }
            set ::names [lassign $::names name]
            tq loadobject [file join [pwd] $name.tqx]
            e2eWhen {[tq address exists Posable.Object.Current.Layer]} [list shoot $name]
        }
        # Each opened into an empty scene, which frames it: every form is
        # seen from straight above the grid's middle.
        proc shoot {name} {
            viewFrom 100 100 300 0 90 0 1
            tqtime set $::first 1
            after 300 [list shootAgain $name]
        }
        proc shootAgain {name} {
            set still [lindex [redInShot] 0]
            tqtime set [expr {$::first + 86400}] 1
            after 300 [list shootLast $name $still]
        }
        proc shootLast {name still} {
            lappend ::answers $name $still [redInShot]
            tq tellObject Current delete
            e2eWhen {![tq address exists Posable.Object.Current]} nextForm
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    lassign [runTethyra $dir] status pid errors
    set answers [readFile $result]
    set reference [lindex $answers 2]
    set found [list $status [expr {[lindex $reference 0] > 500}]]
    foreach {name still moving} $answers {
        lappend found $name $still [expr {$moving eq $reference ? "as the reference" : $moving}]
    }
    set found
} -result {0 1 reference 0 {as the reference} milli 0 {as the reference} shifted 0 {as the reference} nan 0 {as the reference} fill 0 {as the reference} missing 0 {as the reference}}

# Drogue tracks as doubles (the reference), as 32-bit integers packed
# with scale_factor 0.01, and as doubles whose first drogue was deployed
# at the third step (NaN before, xarray's fill for floats), each opened as
# its own scene and drawn at the third step: the packed tracks show the
# reference's trails pixel for pixel; the late flow shows its trails and
# stands where the second drogue first was.
proc droguesCdl {type attributes stored} {
    set values {}
    foreach t {0 1 2 3} {
        foreach i {0 1 2 3 4} {
            lappend values [apply $stored [expr {40 + 30 * $i + 10 * $t}] $t $i] \
                [apply $stored [expr {100 + 5 * $t}] $t $i]
        }
    }
    set xml {<TQ><Object type="Flow" label="drogues" length="2" linewidth="3" headcolor="1 0 0" tailcolor="1 0 0"/></TQ>}
    return "netcdf drogues {
dimensions:
 Time = 4 ; Count = 5 ; Coordinate = 2 ;
variables:
 $type Drogues(Time, Count, Coordinate) ;
  Drogues:Timestep = 10 ;
$attributes :tqx = \"[string map {\" \\\"} $xml]\" ;
data:
 Drogues = [join $values ,] ;
}
"
}

test e2e-currents-3.1 {packed drogues draw as the doubles do, and a drogue deployed late leaves the flow where a drogue is} -constraints {
    program display
} -setup {
    set dir [freshRun drogues]
    set result [file join $dir result.txt]
    set forms {
        reference double {} {{value t i} {return $value}}
        packed int {  Drogues:scale_factor = 0.01 ;
} {{value t i} {expr {round($value * 100)}}}
        late double {  Drogues:_FillValue = NaN ;
} {{value t i} {if {$i == 0 && $t < 2} {return NaN}; return $value}}
    }
    set names {}
    foreach {name type attributes stored} $forms {
        writeFile [file join $dir $name.cdl] [droguesCdl $type $attributes $stored]
        exec ncgen -o [file join $dir work $name.tqx] [file join $dir $name.cdl]
        lappend names $name
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @SHOT@ [list [file join $dir work shot.png]] @NAMES@ [list $names]] \
        [string map [list @HELPERS@ $floaterHelpers @RED@ $redInShotDefinition] {
        @WHEN@
        @HELPERS@
        @RED@
        set ::names @NAMES@
        set ::answers {}
        proc stage {} {
            tq widgets off
            tqtime stop
            after 500 nextForm
        }
        proc nextForm {} {
            if {![llength $::names]} {
                finish $::answers
                return
            }
            set ::names [lassign $::names name]
            tq loadobject [file join [pwd] $name.tqx]
            e2eWhen {[tq address exists Posable.Object.drogues]} [list shoot $name]
        }
        proc shoot {name} {
            viewFrom 100 100 300 0 90 0 1
            tqtime set 25 1
            after 300 [list shootLast $name]
        }
        proc shootLast {name} {
            set id [lindex [regexp -inline {/object/(\d+)">\d+: drogues<} [tq htmlInfo object 0]] 1]
            regexp {<td>Flow</td><td>drogues</td><td>[^<]*</td><td>([^<]*)</td>} [tq htmlInfo object $id] -> at
            lappend ::answers $name [redInShot] $at
            tq tellObject drogues delete
            e2eWhen {![tq address exists Posable.Object.drogues]} nextForm
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]]
} -body {
    lassign [runTethyra $dir] status pid errors
    lassign [readFile $result] - reference referenceAt - packed packedAt - late lateAt
    list $status [expr {[lindex $reference 0] > 100}] $referenceAt \
        [expr {$packed eq $reference ? "as the reference" : $packed}] $packedAt \
        [expr {[lindex $late 0] > 100}] $lateAt
} -result {0 1 {40, 100, 0} {as the reference} {40, 100, 0} 1 {70, 100, 0}}

cleanupTests
