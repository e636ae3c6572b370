win recorder record /tmp/out/new.ses
win recordCommand {set x 1}
