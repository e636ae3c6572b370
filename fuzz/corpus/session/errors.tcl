set x 1
set y "a\
b"
#: [no time]
#:abc
undefined_command arg
