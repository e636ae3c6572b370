# Sourced by end-to-end scripts that start the program: without an X display
# that offers GLX the script ends with exit code 77, which ctest counts as
# skipped, saying "needs a display: " and what is missing, as the
# GoogleTest and Tcl command tests do.
proc tethyraMissingDisplay {} {
    global env
    if {![info exists env(DISPLAY)] || $env(DISPLAY) eq ""} {
        return "no X display can be opened"
    }
    # A server busy with many clients starting at once may turn one away:
    # asked three times before the display counts as missing.
    for {set try 0} {[catch {exec xdpyinfo -queryExtensions 2>@1} info]} {incr try} {
        if {$try == 2} {
            return "no X display can be opened"
        }
        after 200
    }
    if {![regexp {\mGLX\M} $info]} {
        return "the X display has no GLX"
    }
    return ""
}
set why [tethyraMissingDisplay]
if {$why ne ""} {
    puts "needs a display: $why"
    exit 77
}
unset why
# Past this point there is a display: tests may ask for it as a constraint.
if {[namespace exists ::tcltest]} {
    ::tcltest::testConstraint display 1
}
