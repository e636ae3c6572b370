# Sourced by end-to-end scripts that record movies with the real program
# and read them back with Debian's ffprobe: the frames of a movie, and the
# configuration-file text of recordMovie.

# The frames ffprobe decodes from a movie's video, or "none" without one.
proc movieFrames {path} {
    if {![file exists $path]} {
        return none
    }
    if {[catch {exec ffprobe -v error -count_frames -select_streams v:0 \
                    -show_entries stream=nb_read_frames -of csv=p=0 $path} count]} {
        return unreadable
    }
    # A transport stream lists its streams again under its program.
    return [string trim [lindex [split [string trim $count] \n] 0] ,]
}

# Configuration-file text that defines recordMovie in the program: records
# `frames` frames of a window into the file (320 x 240 at 25 frames a
# second), started and stopped or not as asked; answers the codes of
# start, then of every frame word (each once), then of stop, with the last
# message.
set recordMovieDefinition {
    proc ::recordMovie {widget file frames {stop 1}} {
        foreach {key value} [list width 320 height 240 fps 25 preview 0 useWatermark 0 \
                                 filename $file] {
            $widget videoRecorder set $key $value
        }
        if {[catch {$widget videoRecorder start} message]} {
            return [list 1 {} {} $message]
        }
        set codes {}
        for {set i 0} {$i < $frames} {incr i} {
            lappend codes [catch {$widget videoRecorder addFrame 1}] \
                [catch {$widget videoRecorder recordFrame}]
        }
        set answer [list 0 [lsort -unique $codes]]
        if {$stop} {
            lappend answer [catch {$widget videoRecorder stop} message] $message
        }
        return $answer
    }
}
