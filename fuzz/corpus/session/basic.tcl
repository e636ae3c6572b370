#:0 [SESSION BEGUN]
set a 1
win idleCallBack
#:0.5
#:1 !{1} [first]
if {$a} {
  incr a
}
for {set recLoopCount 0} {$recLoopCount < 3} {incr recLoopCount} {
incr a
}
#:2 !{1.1} [second]
#:2.5 [SESSION ENDED]
