# The path-planning window: a table of the planned route's waypoints, one
# row a waypoint (its label, speed in knots, leg distance in statute miles,
# leg duration, course, arrival time, latitude, longitude and leg cost),
# then the totals. The program calls newNavPath when a route is laid out
# and closeNavPath when the route it shows is deleted; the table's cells
# are the array pathPlan::cells, which the route shown rewrites whenever it
# changes: a route's name, which a scene file or the user gives, names no
# variable. An edited cell goes back to the route (by its id: another
# route may have its name) once the user leaves it (updateFromTable, then
# refresh).

global pathPlanWindow

namespace eval pathPlan {
    variable address {}
    # The table's cells, "row,column" each.
    variable cells
    array set cells {}
    # The id of the route the table shows; empty when none.
    variable route {}
    # The active cell and the value it had when it became active.
    variable before {}
    variable titles {# Label Speed(kn) Distance(mi) Duration Course Arrival Latitude \
                     Longitude Cost}
}

# The table is made when a route first asks for it (Tktable loads then):
# until then its command stands in for it.
proc .pathPlanning.table {args} {
    pathPlan::makeTable
    uplevel 1 [list .pathPlanning.table {*}$args]
}

proc pathPlan::makeTable {} {
    package require Tktable
    set w .pathPlanning
    if {![winfo exists $w]} {
        frame $w
        label $w.title -text "Path plan" -anchor w
        pack $w.title -side top -fill x
    }
    if {[winfo exists $w.table]} {
        return
    }
    catch {rename $w.table {}}
    table $w.table -rows 1 -cols [llength $pathPlan::titles] \
        -titlerows 1 -titlecols 1 -roworigin 0 -colorigin 0 -colstretchmode last \
        -multiline 0 -resizeborders col -selectmode browse -cache 0 \
        -browsecommand {pathPlanBrowsed %W %s %S} \
        -xscrollcommand [list $w.xscroll set] -yscrollcommand [list $w.yscroll set]
    $w.table tag configure oddRow -background #f4f4f4
    $w.table tag configure evenRow -background #e4ecf4
    $w.table width 0 4 1 10 6 12
    scrollbar $w.xscroll -orient horizontal -command [list $w.table xview]
    scrollbar $w.yscroll -orient vertical -command [list $w.table yview]
    pack $w.xscroll -side bottom -fill x
    pack $w.yscroll -side right -fill y
    pack $w.table -side top -fill both -expand 1
}

proc newNavPath {address name {route {}}} {
    set pathPlan::address $address
    set pathPlan::route [expr {$route eq {} ? $address : $route}]
    set pathPlan::before {}
    set w .pathPlanning
    pathPlan::makeTable
    # No row of an earlier route stays: the route adds its own.
    $w.table configure -rows 1
    array unset ::pathPlan::cells *
    if {[info exists ::pathPlanWindow] && $::pathPlanWindow ne $w
            && [winfo exists $::pathPlanWindow]} {
        # The placeholder pane gives the window its place.
        set panes [expr {[winfo exists .pane] ? [.pane panes] : {}}]
        set at [lsearch -exact $panes $::pathPlanWindow]
        if {$at >= 0} {
            paneForget $at
            panePack $w $at
        }
        destroy $::pathPlanWindow
    }
    set ::pathPlanWindow $w
    set column 0
    foreach title $pathPlan::titles {
        set ::pathPlan::cells(0,$column) $title
        incr column
    }
    $w.table configure -variable ::pathPlan::cells
    return
}

# The route the table shows was deleted: the table empties down to its
# titles and takes no edit until a route connects again.
proc closeNavPath {route} {
    if {$route ne $pathPlan::route} {
        return
    }
    set w .pathPlanning
    if {[winfo exists $w.table]} {
        $w.table configure -rows 1
    }
    foreach cell [array names ::pathPlan::cells] {
        if {![string match 0,* $cell]} {
            unset ::pathPlan::cells($cell)
        }
    }
    set pathPlan::route {}
    set pathPlan::address {}
    set pathPlan::before {}
    return
}

# The active cell moved from one cell to another: a cell the user changed
# goes back to the route, and the route rewrites the table.
proc pathPlanBrowsed {table previous current} {
    set route $pathPlan::route
    upvar #0 ::pathPlan::cells cells
    if {$route ne {} && $previous ne {} && [lindex $pathPlan::before 0] eq $previous} {
        set now [expr {[info exists cells($previous)] ? $cells($previous) : {}}]
        if {$now ne [lindex $pathPlan::before 1]} {
            tq tellObject $route updateFromTable ::pathPlan::cells $previous
            tq tellObject $route refresh
        }
    }
    set value [expr {[info exists cells($current)] ? $cells($current) : {}}]
    set pathPlan::before [list $current $value]
}
