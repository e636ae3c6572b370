# Readouts of the 3-D windows and the side pane switch, sourced by the GUI
# script. The program calls these procedures with each value as one word:
# the view's place, heading and pitch per window identifier, and, in the
# navigation GUI, what lies under the pointer. Values are kept in the array
# readout ("<ident>,location", "latitude", "depth" ...), which the readout
# line shows.

global readout bridgeWindow pathPlanWindow readoutPairs readoutRows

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
# object list and information) or the path plan. The pane packed in takes
# the room (width and height) of the one forgotten there, so that neither
# the main window nor the 3-D view changes size; a pane that takes no
# one's room takes the width its window asks for. Its window may just
# have been filled (the route's table): it knows what it asks for once Tk
# has laid it out, when idle, and asks for nothing until then.
proc paneForget {index} {
    global paneRoom
    set panes [.pane panes]
    if {$index < [llength $panes]} {
        set pane [lindex $panes $index]
        set paneRoom($index) [list [winfo width $pane] [winfo height $pane]]
        .pane forget $pane
    }
}

proc panePack {window index} {
    global paneRoom
    if {![winfo exists $window]} {
        return
    }
    set options [list -stretch never]
    lassign {0 0} width height
    if {[info exists paneRoom($index)]} {
        lassign $paneRoom($index) width height
        unset paneRoom($index)
    }
    if {$width > 1} {
        lappend options -width $width
    }
    if {$height > 1} {
        lappend options -height $height
    }
    set panes [.pane panes]
    if {$index < [llength $panes]} {
        .pane add $window -before [lindex $panes $index] {*}$options
    } else {
        .pane add $window {*}$options
    }
    if {$width <= 1} {
        after idle [list paneTakesRequest $window]
    }
    return
}

proc paneTakesRequest {window} {
    if {[winfo exists $window] && $window in [.pane panes]} {
        .pane paneconfigure $window -width [winfo reqwidth $window]
    }
}

# The readouts flow into as many lines as the window's width needs, so that
# none is cut off in a narrow window: each label with its value, in their
# order. Before the line has a width of its own it is one line.
proc readoutsFlow {} {
    global readoutPairs readoutRows
    set width [winfo width .readouts]
    set rows {}
    set row {}
    set used 0
    foreach pair $readoutPairs {
        lassign $pair label value
        set wide [expr {[winfo reqwidth $label] + [winfo reqwidth $value]}]
        if {[llength $row] && $width > 1 && $used + $wide > $width} {
            lappend rows $row
            set row {}
            set used 0
        }
        lappend row $pair
        incr used $wide
    }
    lappend rows $row
    if {$rows eq $readoutRows} {
        return
    }
    set readoutRows $rows
    # Packed afresh, each line in the readouts' order.
    pack forget {*}[join $readoutPairs]
    set line 0
    foreach row $rows {
        set frame .readouts.line$line
        if {![winfo exists $frame]} {
            frame $frame
        }
        pack $frame -side top -fill x
        foreach pair $row {
            pack {*}$pair -in $frame -side left
            # Made before the line's frame, the labels would lie under it.
            foreach widget $pair {
                raise $widget $frame
            }
        }
        incr line
    }
    while {[winfo exists .readouts.line$line]} {
        destroy .readouts.line$line
        incr line
    }
}

# Flows the readouts once Tk is idle (a burst of values flows once).
proc readoutsFlowLater {args} {
    global readoutFlowPending
    if {![info exists readoutFlowPending]} {
        set readoutFlowPending [after idle {
            unset readoutFlowPending
            readoutsFlow
        }]
    }
}

# The readout line and the path plan pane, in the main layout. Laid out
# in a procedure's scope: its working variables (key, label, name) stay
# out of the global namespace.
if {[winfo exists .pane]} {
    apply {{} {
        global readout readoutPairs readoutRows bridgeWindow pathPlanWindow objframe
        foreach key {main,location main,heading main,pitch latitude longitude depth distance
                     bearing relativeBearing etr} {
            set readout($key) {}
        }

        frame .readouts
        set readoutPairs {}
        foreach {key label} {main,location Position main,heading Heading main,pitch Pitch
                             latitude Lat longitude Lon depth Depth distance Range bearing Brg
                             relativeBearing RelBrg etr ETR} {
            set name [string map {, _} $key]
            label .readouts.l$name -text $label: -anchor e
            label .readouts.v$name -textvariable readout($key) -anchor w -width 0
            lappend readoutPairs [list .readouts.l$name .readouts.v$name]
        }
        set readoutRows {}
        readoutsFlow
        pack .readouts -side bottom -fill x -before .pane
        # The line flows again when its width or a value's changes.
        bind .readouts <Configure> readoutsFlowLater
        trace add variable readout write readoutsFlowLater

        set bridgeWindow $objframe
        set pathPlanWindow .pane.pathPlan
        frame $pathPlanWindow
        label $pathPlanWindow.title -text "Path plan" -anchor w
        pack $pathPlanWindow.title -side top -fill x
    }}
}
