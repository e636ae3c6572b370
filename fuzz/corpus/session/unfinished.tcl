if {1} {
#:1
set b [list 1 2
