# End-to-end run of the real program with X3D: a scene file's red box and
# a fragment's feature of two photographs, loaded through `tq loadobject`,
# show in the main window side by side as a user sees them; the feature
# answers its commands by its DEF name, and its current child is the
# screen it drew.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder x3d

source [file join [file dirname [info script]] ../support/display.tcl]

test e2e-x3d-1.1 {an X3D box and a feature's photograph show in the main window} -constraints {
    program display
} -setup {
    set dir [freshRun x3d]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # The photograph: a plain blue 16 x 16 TIFF.
    writeTiff [file join $work photo.tif] 16 16 {0 0 200}
    writeFile [file join $work box.x3d] {<?xml version="1.0"?>
<X3D profile="Interchange"><Scene><Transform DEF="lifted" translation="0 0 0">
<Shape><Appearance><Material diffuseColor="1 0 0" emissiveColor="1 0 0"/></Appearance>
<Box size="8 8 8"/></Shape></Transform></Scene></X3D>}
    writeFile [file join $work place.x3df] {<X3D><Scene>
<ProtoInstance name="Feature" DEF="landmark"><fieldValue name="position" value="6 100 -4"/>
 <fieldValue name="children">
  <ProtoInstance name="Image" DEF="front"><fieldValue name="width" value="8"/><fieldValue name="height" value="8"/>
   <fieldValue name="yaw" value="0"/><fieldValue name="url" value='"photo.tif"'/></ProtoInstance>
  <ProtoInstance name="Image" DEF="back"><fieldValue name="width" value="8"/><fieldValue name="height" value="8"/>
   <fieldValue name="yaw" value="180"/><fieldValue name="url" value='"photo.tif"'/></ProtoInstance>
 </fieldValue></ProtoInstance></Scene></X3D>}
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        # Draws a frame of the main window; the counts of red and of blue
        # pixels in its left and right halves.
        proc counts {} {
            global toglPath
            $toglPath(main) render
            catch {image delete shot}
            image create photo shot
            $toglPath(main) takephoto shot
            set width [image width shot]
            set height [image height shot]
            set counts {0 0 0 0}
            for {set x 0} {$x < $width} {incr x 2} {
                set half [expr {$x < $width / 2 ? 0 : 2}]
                for {set y 0} {$y < $height} {incr y 2} {
                    lassign [shot get $x $y] r g b
                    if {$r > 180 && $g < 80 && $b < 80} {
                        lset counts $half [expr {[lindex $counts $half] + 1}]
                    } elseif {$b > 150 && $r < 80 && $g < 80} {
                        set at [expr {$half + 1}]
                        lset counts $at [expr {[lindex $counts $at] + 1}]
                    }
                }
            }
            return $counts
        }
        @REPORT@
        proc stage {} {
            tq widgets off
            tq loadobject box.x3d
            tq loadobject place.x3df
            tq posable set Object.box_x3d xyz -6 100 0
            # The main view at the origin looks north at both.
            tq posable set Window.main xyzhprs 0 0 0 0 0 0 1
            tq posable set Window.main Hxyzhprs 0 0 0 0 0 0 1
            after 500 [list look 30]
        }
        proc look {tries} {
            lassign [counts] redLeft blueLeft redRight blueRight
            if {($redLeft < 20 || $blueRight < 20) && $tries > 0} {
                after 200 [list look [expr {$tries - 1}]]
                return
            }
            finish [list [expr {$redLeft >= 20}] [expr {$blueLeft < 5}] [expr {$redRight < 5}] \
                        [expr {$blueRight >= 20}] [tq tellObject landmark borderColor] \
                        [tq tellObject landmark currentChild objectType]]
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runTethyra $dir] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 1 1 {0.900000 0.700000 0.600000} TextureScreen}

# A model opened alone on the command line is framed: its Switch draws the
# green box its whichChoice names, not the red one beside it, far from the
# origin where the view starts (the X server's picture). A document whose
# groups each use the one before twice is refused at once, naming the file.
test e2e-x3d-2.1 {a switched model is framed alone; multiplying instances are refused} -constraints {
    program display
} -setup {
    set dir [freshRun x3d]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    writeFile [file join $work switched.x3d] {<?xml version="1.0"?>
<X3D profile="Interchange"><Scene><Transform translation="400 0 -900"><Switch whichChoice="1">
<Transform translation="-30 0 0"><Shape><Appearance><Material diffuseColor="1 0 0" emissiveColor="1 0 0"/></Appearance>
<Box size="20 20 20"/></Shape></Transform>
<Transform translation="30 0 0"><Shape><Appearance><Material diffuseColor="0 1 0" emissiveColor="0 1 0"/></Appearance>
<Box size="20 20 20"/></Shape></Transform>
</Switch></Transform></Scene></X3D>}
    set bomb "<X3D><Scene>\n<Group DEF=\"g0\"><Shape><Box/></Shape></Group>\n"
    for {set i 1} {$i <= 20} {incr i} {
        append bomb "<Group DEF=\"g$i\"><Group USE=\"g[expr {$i - 1}]\"/><Group USE=\"g[expr {$i - 1}]\"/></Group>\n"
    }
    writeFile [file join $work bomb.x3d] "$bomb</Scene></X3D>\n"
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition @PICTURE@ $e2ePictureDefinition] {
        @WHEN@
        @PICTURE@
        proc counts {} {
            set picture [shownPicture]
            list [lindex [pixelsLike $picture {^#[c-f].[0-3].[0-3].$}] 0] \
                [lindex [pixelsLike $picture {^#[0-3].[c-f].[0-3].$}] 0]
        }
        proc stage {} {
            tq widgets off
            whenSeen {[lindex [set ::last [counts]] 1] >= 30} look [expr {[clock milliseconds] + 20000}]
        }
        proc look {} {
            lassign $::last red green
            set refused [catch {tq loadobject bomb.x3d} message]
            set out [open @RESULT@ w]
            puts $out [list [expr {$green >= 30}] [expr {$red == 0}] $refused \
                           [expr {[string first bomb.x3d $message] >= 0}] \
                           [llength [tq address list Posable.Object]]]
            close $out
            tq exit
        }
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} stage}
    }]
} -body {
    lassign [runTethyra $dir -wait 60000 switched.x3d] status pid errors
    list $status {*}[readFile $result]
} -result {0 1 1 1 1 1}

file delete -force $base
cleanupTests
