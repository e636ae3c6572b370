# Sourced by end-to-end scripts that start the program: without an X display
# that offers GLX the script ends saying "needs a display: " and what is
# missing, as the GoogleTest and Tcl command tests do: with exit code 77,
# which ctest counts as skipped, or 1 where the run demands a display
# (TETHYRA_NEEDS_DISPLAY, as `make test` sets it).
proc tethyraMissingDisplay {} {
    global env
    if {![info exists env(DISPLAY)] || $env(DISPLAY) eq ""} {
        return "no X display can be opened"
    }
    # A server busy with many clients on a loaded machine turns some away,
    # or answers late, for seconds at a time: asked again, ever less often,
    # for up to a minute before the display counts as missing.
    set giveUp [expr {[clock milliseconds] + 60000}]
    set pause 50
    while {[catch {exec xdpyinfo -queryExtensions 2>@1} info]} {
        if {[clock milliseconds] >= $giveUp} {
            return "no X display can be opened"
        }
        after $pause
        set pause [expr {min(2 * $pause, 1000)}]
    }
    if {![regexp {\mGLX\M} $info]} {
        return "the X display has no GLX"
    }
    return ""
}
set why [tethyraMissingDisplay]
if {$why ne ""} {
    puts "needs a display: $why"
    exit [expr {[info exists env(TETHYRA_NEEDS_DISPLAY)]
                && $env(TETHYRA_NEEDS_DISPLAY) ni {"" 0} ? 1 : 77}]
}
unset why
# Past this point there is a display: tests may ask for it as a constraint.
if {[namespace exists ::tcltest]} {
    ::tcltest::testConstraint display 1
}
