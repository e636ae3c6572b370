#:0
win recordTimestamp label
win recordBookmark mark 2
set recorderResolution 1
win recorder time
win recorder play ../../etc/other.ses
#:1
set recordingState 6
#:2
