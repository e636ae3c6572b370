# Sourced by Tcl tests that drive the program's idle passes themselves
# through the main window, .main.

# Idle passes until the condition (an expression, at global level) holds,
# at most 200 of them (the scene purges deleted objects at a pass whose
# frame drew no refinement); whether it came to hold.
proc untilTrue {condition} {
    for {set i 0} {$i < 200} {incr i} {
        if {[uplevel #0 [list expr $condition]]} {
            return 1
        }
        .main idleCallBack
    }
    return 0
}
