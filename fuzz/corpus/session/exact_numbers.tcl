#:0 [SESSION BEGUN]
tq posable set Window.main s 1.9999999999999999e-07
tq posable set Window.main sxyzph 8.1000648004540036e-06 454275.12345678901 7114401.9876543213 540000.5 -60.876543209999999 12.3456789
tq tellObject .Posable.w index 0 set 3.70000005 as Float
#:12.345678901234567 [a label]
#:1.7976931348623157e+308 !{1}
#:4.9406564584124654e-324 !{1.1} [tiny]
#:-0
#:nan
#:inf
#:-inf [after]
#:0x1p-3
#:1e999
#:2.5 [SESSION ENDED]
