# Readouts of the 3-D windows and the side pane switch, sourced by the GUI
# script. The program calls these procedures with each value as one word:
# the view's place, heading and pitch per window identifier, and, in the
# navigation GUI, what lies under the pointer. Values are kept in the array
# readout ("<ident>,location", "latitude", "depth" ...), which the readout
# line shows.

global readout bridgeWindow pathPlanWindow

proc setWorkspaceLocation {ident location} {
    set ::readout($ident,location) $location
    return
}

proc setWorkspaceHeading {ident heading} {
    set ::readout($ident,heading) $heading
    return
}

proc setWorkspacePitch {ident pitch} {
    set ::readout($ident,pitch) $pitch
    return
}

# Whole degrees and the minutes text of each; the control panel adds the
# decimal values.
proc updateLatLon {latitudeDegrees latitudeText longitudeDegrees longitudeText
                   {latitude {}} {longitude {}}} {
    set ::readout(latitude) "$latitudeDegrees\u00b0 $latitudeText"
    set ::readout(longitude) "$longitudeDegrees\u00b0 $longitudeText"
    set ::readout(decimal) [list $latitude $longitude]
    return
}

proc updateDepth {text} {set ::readout(depth) $text; return}
proc updateDistance {text} {set ::readout(distance) $text; return}
proc updateBearing {text} {set ::readout(bearing) $text; return}
proc updaterBearing {text} {set ::readout(relativeBearing) $text; return}
proc updateETR {text} {set ::readout(etr) $text; return}

# The side pane of the main layout at an index of .pane: the bridge (the
# object list and information) or the path plan.
proc paneForget {index} {
    set panes [.pane panes]
    if {$index < [llength $panes]} {
        .pane forget [lindex $panes $index]
    }
}

proc panePack {window index} {
    if {![winfo exists $window]} {
        return
    }
    set panes [.pane panes]
    if {$index < [llength $panes]} {
        .pane add $window -before [lindex $panes $index] -stretch never
    } else {
        .pane add $window -stretch never
    }
}

# The readout line and the path plan pane, in the main layout.
if {[winfo exists .pane]} {
    foreach key {main,location main,heading main,pitch latitude longitude depth distance
                 bearing relativeBearing etr} {
        set readout($key) {}
    }

    frame .readouts
    foreach {key label} {main,location Position main,heading Heading main,pitch Pitch
                         latitude Lat longitude Lon depth Depth distance Range bearing Brg
                         relativeBearing RelBrg etr ETR} {
        set name [string map {, _} $key]
        label .readouts.l$name -text $label: -anchor e
        label .readouts.v$name -textvariable readout($key) -anchor w -width 0
        pack .readouts.l$name .readouts.v$name -side left
    }
    pack .readouts -side bottom -fill x -before .pane

    set bridgeWindow $objframe
    set pathPlanWindow .pane.pathPlan
    frame $pathPlanWindow
    label $pathPlanWindow.title -text "Path plan" -anchor w
    pack $pathPlanWindow.title -side top -fill x
}
