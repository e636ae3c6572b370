# Tethyra's GUI: the main 3-D window, the options menu, the object list,
# the information panel, the notes panel and the procedures the program
# calls back. Tk sources this file once the start-up script has run; the
# program's variables (appdir, datadir, stereoflag ...) are already linked.

package require BWidget

global mainWindow toglPath objframe useStereo guiMode infoText textureList

# ---------------------------------------------------------------------------
# Errors in callbacks and in commands the program evaluates. The program
# calls "bgerror" without arguments after a failed evaluation, so the
# message is optional and the trace comes from errorInfo.

proc bgerror {{message ""}} {
    global errorInfo
    if {$message ne ""} {
        puts stderr "Tethyra: $message"
    }
    if {[info exists errorInfo] && $errorInfo ne ""} {
        puts stderr $errorInfo
    }
}

# ---------------------------------------------------------------------------
# Menus

option add *tearOff 0
wm title . Tethyra

menu .menubar
. configure -menu .menubar
menu .menubar.file
menu .menubar.options
menu .menubar.textures
menu .menubar.notes
menu .menubar.tools
.menubar add cascade -label File -menu .menubar.file
.menubar add cascade -label Options -menu .menubar.options
.menubar add cascade -label Tools -menu .menubar.tools
.menubar add cascade -label Textures -menu .menubar.textures
.menubar add cascade -label Notes -menu .menubar.notes

.menubar.file add command -label "Open..." -command openObjectFile
.menubar.file add command -label "Save Scene..." -command saveSceneAs
.menubar.file add separator
.menubar.file add command -label "Exit" -command quitTethyra

.menubar.notes add command -label "Show Notes" -command Notes::show
.menubar.notes add command -label "Save Notes As..." -command savenotesas

set textureList {}

# Adds an entry to the options menu: a separator for an empty label, a
# check button bound to a variable (with a command and its on and off
# values when given), a cascade, or a command. A cascade of label/value
# pairs holds radio buttons bound to the variable; an empty one is named
# by that word, and later entries name it as their last word to go into
# it rather than into the options menu.
proc addOption {label {kind command} {entries {}} {variable {}} {on 1} {off 0} {cascade {}}} {
    global optionCascades
    set menu .menubar.options
    if {$cascade ne "" && [info exists optionCascades($cascade)]} {
        set menu $optionCascades($cascade)
    }
    if {$label eq ""} {
        $menu add separator
        return
    }
    switch -- $kind {
        checkbutton {
            $menu add checkbutton -label $label -variable $variable -command $entries \
                -onvalue $on -offvalue $off
        }
        cascade {
            set sub $menu.m[llength [winfo children $menu]]
            menu $sub
            foreach {entryLabel value} $entries {
                $sub add radiobutton -label $entryLabel -value $value -variable $variable
            }
            $menu add cascade -label $label -menu $sub
            if {$variable ne ""} {
                set optionCascades($variable) $sub
            }
        }
        default {
            $menu add command -label $label -command $entries
        }
    }
    return
}

# Adds a tool of the palette to the tools menu (a separator without
# arguments). Choosing it presses the tool's key in the main window, as
# typing the key there does. toolList keeps the entries in their order.
proc addTool {args} {
    global toolList
    lappend toolList $args
    if {[llength $args] == 0} {
        .menubar.tools add separator
        return
    }
    lassign $args label key
    .menubar.tools add command -label $label -accelerator $key \
        -command [list pressToolKey $key]
    return
}

# Presses and releases a key in the main window.
proc pressToolKey {key} {
    global mainWindow
    if {![info exists mainWindow] || ![winfo exists $mainWindow]} {
        return
    }
    scan $key %c code
    toglInput $mainWindow keyboard 0 0 0 $key 0 $code
    toglInput $mainWindow keyboard 0 0 0 $key 1 $code
}

# Draws the main window again (an option that changes only what is drawn).
proc redisplay {} {
    global toglPath
    if {[info exists toglPath(main)] && [winfo exists $toglPath(main)]} {
        $toglPath(main) postredisplay
    }
}

# Announces a texture of the scene: "id - name".
proc addtexture {text} {
    global textureList
    lappend textureList $text
    .menubar.textures add command -label $text -state disabled
    if {[llength [info commands ClutEd::refreshList]]} {
        ClutEd::refreshList
    }
}

# Withdraws a texture the scene no longer lists, as addtexture announced
# it: from the list and the Textures menu.
proc removetexture {text} {
    global textureList
    set index [lsearch -exact $textureList $text]
    if {$index >= 0} {
        set textureList [lreplace $textureList $index $index]
    }
    set menu .menubar.textures
    set last [$menu index end]
    if {$last ne "none"} {
        for {set i $last} {$i >= 0} {incr i -1} {
            if {[$menu type $i] eq "command" && [$menu entrycget $i -label] eq $text} {
                $menu delete $i
            }
        }
    }
    if {[llength [info commands ClutEd::refreshList]]} {
        ClutEd::refreshList
    }
}

proc openObjectFile {} {
    global datadir
    set initial [expr {[info exists datadir] && $datadir ne "" ? $datadir : [pwd]}]
    set file [tk_getOpenFile -initialdir $initial -title "Load object or scene"]
    if {$file ne ""} {
        openFileShowingProblems $file
    }
}

# Runs the command (a list of words); one that fails says why in a message
# dialog titled as given over the window given. Answers whether it ran.
proc runShowingProblems {title command {parent .}} {
    if {[catch {{*}$command} message]} {
        tk_messageBox -parent $parent -icon error -type ok -title $title -message $message
        return 0
    }
    return 1
}

# Loads a file; a load that fails says why in a message dialog over the
# window (the reason is also on the terminal, with the log). Answers
# whether the file loaded.
proc openFileShowingProblems {file} {
    runShowingProblems "Open failed" [list tq loadobject $file]
}

# Asks for a scene file name and saves the scene there; a save that fails
# says why in a message dialog.
proc saveSceneAs {} {
    set file [tk_getSaveFile -defaultextension .tqx -title "Save scene" \
                  -filetypes {{{Scene files} {.tqx}} {{All files} *}}]
    if {$file eq ""} {
        return
    }
    runShowingProblems "Save failed" [list saveSceneFile $file]
}

# The message of a save of the file that failed: the file and the reason
# (the system's, when the system refused). A scene saved without some of
# what it shows says so itself.
proc saveProblem {file message options} {
    set code [dict get $options -errorcode]
    switch -- [lindex $code 0] {
        POSIX {return "Cannot save $file: [lindex $code 2]"}
        TETHYRA {return $message}
    }
    return "Cannot save $file: $message"
}

# Writes the scene description to the file as every save writes one: the
# file appears complete or not at all, and the old file stays as it was
# when any step fails (the error says why). The objects the scene names
# are saved first; one that cannot be is named, with why.
proc saveSceneFile {file} {
    if {[catch {tq buildscene [file dirname $file] $file} message options]} {
        error [saveProblem $file $message $options]
    }
}

proc quitTethyra {} {
    tq exit
}

# ---------------------------------------------------------------------------
# Layout: the 3-D view on the left, the object list and the information
# panel on the right, a status line below.

panedwindow .pane -orient horizontal -showhandle 0 -sashwidth 4
frame .pane.view
set objframe .pane.side
frame $objframe
.pane add .pane.view -stretch always
.pane add $objframe -stretch never
label .status -anchor w -relief sunken -text ""
pack .status -side bottom -fill x
pack .pane -side top -fill both -expand 1

# The object list holds every object of the scene, thousands of AIS
# targets among them: a ttk tree draws only the rows in sight, where a
# canvas-drawn tree redraws every row on each change, at a cost that grows
# with the square of the rows.
TitleFrame $objframe.objects -text "Objects"
ScrolledWindow $objframe.objects.listframe
ttk::treeview $objframe.objects.listframe.objTree -show tree -selectmode browse -height 16
$objframe.objects.listframe.objTree column #0 -width [font measure TkDefaultFont [string repeat 0 28]]
bind $objframe.objects.listframe.objTree <<TreeviewSelect>> {selectTreeObject %W [%W selection]}
$objframe.objects.listframe setwidget $objframe.objects.listframe.objTree
pack $objframe.objects.listframe -in [$objframe.objects getframe] -fill both -expand 1
pack $objframe.objects -side top -fill both -expand 1

TitleFrame $objframe.info -text "Information"
set infoText $objframe.info.text
text $infoText -width 36 -height 12 -wrap word -state disabled
pack $infoText -in [$objframe.info getframe] -fill both -expand 1
pack $objframe.info -side top -fill both -expand 1

bind $objframe.objects.listframe.objTree <Button-3> {
    if {[%W identify item %x %y] ne ""} {
        objectTreeMenu [%W identify item %x %y]
    }
}

# The windows' readouts and the side pane switch.
source [file join [file dirname [info script]] readouts.tcl]
# The path-planning window of planned routes.
source [file join [file dirname [info script]] pathplan.tcl]

# The object list: the program adds and removes objects by id; each row
# keeps the object's type and name. A row already there (a reloaded
# object's, which took its id) shows the name and type given, where it
# stands and with the rows below it.
proc addobj {position parent id name type} {
    global objframe
    set tree $objframe.objects.listframe.objTree
    if {$parent eq "root" || ![$tree exists $parent]} {
        set parent {}
    }
    if {![$tree exists $id]} {
        $tree insert $parent $position -id $id -text $name -values [list $type $name] -open 1
        return
    }
    if {[$tree parent $id] ne $parent} {
        $tree move $id $parent $position
    }
    $tree item $id -text $name -values [list $type $name]
    return
}

proc removeobj {id} {
    global objframe
    set tree $objframe.objects.listframe.objTree
    if {[$tree exists $id]} {
        $tree delete $id
    }
}

# A selection in the list shows that object's information alone.
proc selectTreeObject {tree nodes} {
    if {[llength $nodes] == 1} {
        clearObjectInfo
        catch {tq explainobject [lindex $nodes 0]}
    }
}

# The list's nodes are the objects' ids: its menu reaches the object by id,
# whatever its name and however deep it lies (a chart's features).
proc objectTreeMenu {node} {
    global objframe
    set tree $objframe.objects.listframe.objTree
    lassign [$tree item $node -values] type name
    postObjectMenu $tree $type $name [winfo pointerx .] [winfo pointery .] {} $node
}

# The information panel: what the program sends for one object, shown
# from its top.
proc appendObjectInfo {text} {
    global infoText
    $infoText configure -state normal
    $infoText insert end $text
    $infoText configure -state disabled
    $infoText see 1.0
}

proc clearObjectInfo {} {
    global infoText
    $infoText configure -state normal
    $infoText delete 1.0 end
    $infoText configure -state disabled
}

# Object menus: the program registers one menu specification per object
# type (label/command pairs, an empty pair for a separator); a posted menu
# tells the object the chosen command.
proc createObjectMenu {type spec} {
    global objectMenus
    set objectMenus($type) $spec
    return
}

# Posts the pop-up menu of an object at x, y of the widget (window
# coordinates for a 3-D window, named by its identifier or its path;
# screen coordinates for the object list). The entries tell the object of
# the id given (another object may have its name), or else the one named.
proc postObjectMenu {widget type name x y extra {id {}}} {
    global objectMenus toglPath
    if {[info exists toglPath($widget)]} {
        set widget $toglPath($widget)
    }
    set menu .objectMenu
    destroy $menu
    menu $menu
    $menu add command -label "$type $name" -state disabled
    $menu add separator
    set spec [expr {[info exists objectMenus($type)] ? $objectMenus($type) : {}}]
    foreach {label command} $spec {
        if {$label eq "" && $command eq ""} {
            $menu add separator
        } else {
            $menu add command -label $label \
                -command [list tellObjectFromMenu [expr {$id ne "" ? $id : $name}] $command]
        }
    }
    if {[winfo class $widget] eq "Togl"} {
        incr x [winfo rootx $widget]
        incr y [winfo rooty $widget]
    }
    tk_popup $menu $x $y
}

# Tells the object (a name, or an id) the command of a menu entry.
proc tellObjectFromMenu {object command} {
    tq tellObject $object {*}$command
}

# ---------------------------------------------------------------------------
# Attribute panels: one window per pose, listing the named attributes of
# the thing it places. The program calls "attributePanel <address> show",
# "hide" or "close" (an object's "Attributes" menu entry), adding the name
# that reaches the pose when its address may be another's too (a scene
# object's id: two objects may share a name); the panel is known and tells
# its pose by that name. Return in a value field sets that attribute
# ("i:5", "f:2.5" and "s:text" choose the type, anything else is a text).

proc attributePanel {address what {target {}}} {
    global attributePanels
    if {$target eq ""} {
        set target $address
    }
    set exists [expr {[info exists attributePanels($target)] &&
                      [winfo exists $attributePanels($target)]}]
    switch -- $what {
        show {
            if {!$exists} {
                set w .attributePanel[incr ::attributePanelCount]
                set attributePanels($target) $w
                toplevel $w
                wm title $w "Attributes: $address"
                wm protocol $w WM_DELETE_WINDOW [list attributePanel $address close $target]
                frame $w.rows
                pack $w.rows -side top -fill both -expand 1
                frame $w.buttons
                button $w.buttons.refresh -text Refresh \
                    -command [list attributePanelRefresh $target]
                button $w.buttons.close -text Close \
                    -command [list attributePanel $address close $target]
                pack $w.buttons.refresh $w.buttons.close -side left -padx 4 -pady 4
                pack $w.buttons -side bottom
            }
            attributePanelRefresh $target
            wm deiconify $attributePanels($target)
            raise $attributePanels($target)
        }
        hide {
            if {$exists} {
                wm withdraw $attributePanels($target)
            }
        }
        close {
            if {$exists} {
                destroy $attributePanels($target)
            }
            unset -nocomplain attributePanels($target)
        }
        default {
            error "bad option \"$what\": must be show, hide or close"
        }
    }
    return
}

# Rebuilds the rows of a panel from the attributes as they are now; the
# target is the name the panel tells its pose by.
proc attributePanelRefresh {target} {
    global attributePanels
    set rows $attributePanels($target).rows
    foreach child [winfo children $rows] {
        destroy $child
    }
    set count [tq tellObject $target attribute count]
    for {set i 0} {$i < $count} {incr i} {
        label $rows.name$i -text [tq tellObject $target attribute name $i] -anchor w
        entry $rows.value$i -width 24
        if {![catch {tq tellObject $target attribute value $i} value]} {
            $rows.value$i insert 0 $value
        }
        # Bindings replace %-sequences: a % in the address stays itself.
        bind $rows.value$i <Return> \
            [string map {% %%} [list attributePanelSet $target $i $rows.value$i]]
        grid $rows.name$i $rows.value$i -sticky ew -padx 4 -pady 1
    }
    if {$count == 0} {
        label $rows.none -text "No attributes."
        grid $rows.none
    }
}

proc attributePanelSet {target index entry} {
    if {[catch {tq tellObject $target attribute value $index [$entry get]} message]} {
        bgerror $message
    }
}

# ---------------------------------------------------------------------------
# Session recording and playback.

proc beginRecord {} {
    .status configure -text "Recording session..."
}

proc endRecord {} {
    .status configure -text "Recording ended"
}

proc beginPlayback {} {
    .status configure -text "Playing back session..."
}

proc endPlayback {} {
    .status configure -text "Playback ended"
}

proc updatePlaybackTime {time} {
    .status configure -text [format "Playback: %.1f s" $time]
}

# ---------------------------------------------------------------------------
# Notes panel: the program fills the list and the detail fields through
# the widget paths held in these variables.

image create bitmap bitmap_notes_red_ball -foreground red -data {
#define ball_width 9
#define ball_height 9
static unsigned char ball_bits[] = {
   0x38, 0x00, 0xfe, 0x00, 0xfe, 0x00, 0xff, 0x01, 0xff, 0x01, 0xff, 0x01,
   0xfe, 0x00, 0xfe, 0x00, 0x38, 0x00};
}

namespace eval Notes {
    variable left .notes.left
    variable details .notes.details
    variable codes .notes.details.codes
}

# The panel is built when first needed: when shown, or when the program or
# a script first reads one of the widget paths above (start-up does not
# pay for a window that may never open).
proc Notes::build {args} {
    trace remove variable ::Notes::left read ::Notes::build
    trace remove variable ::Notes::details read ::Notes::build
    trace remove variable ::Notes::codes read ::Notes::build
    if {[winfo exists .notes]} {
        return
    }
    toplevel .notes
    wm title .notes "Notes"
    wm withdraw .notes
    wm protocol .notes WM_DELETE_WINDOW {wm withdraw .notes}

    frame $Notes::left
    ScrolledWindow $Notes::left.listScroll
    ListBox $Notes::left.listScroll.list -width 18 -height 12 -selectmode single
    $Notes::left.listScroll setwidget $Notes::left.listScroll.list
    frame $Notes::left.buttons
    button $Notes::left.buttons.add -text Add -command {notesCommand add}
    button $Notes::left.buttons.delete -text Delete -command {notesCommand delete}
    pack $Notes::left.buttons.add $Notes::left.buttons.delete -side left -fill x -expand 1
    pack $Notes::left.buttons -side bottom -fill x
    pack $Notes::left.listScroll -side top -fill both -expand 1
    pack $Notes::left -side left -fill y

    frame $Notes::details
    foreach {field label} {name Label time Time position Position} {
        frame $Notes::details.$field
        label $Notes::details.$field.l -text $label -width 8 -anchor w
        entry $Notes::details.$field.e -width 32
        pack $Notes::details.$field.l -side left
        pack $Notes::details.$field.e -side left -fill x -expand 1
        pack $Notes::details.$field -side top -fill x
    }
    frame $Notes::codes
    label $Notes::codes.l -text Codes -width 8 -anchor w
    entry $Notes::codes.one -width 10
    entry $Notes::codes.two -width 10
    entry $Notes::codes.three -width 10
    pack $Notes::codes.l $Notes::codes.one $Notes::codes.two $Notes::codes.three -side left
    pack $Notes::codes -side top -fill x
    ScrolledWindow $Notes::details.textScroll
    text $Notes::details.textScroll.text -width 40 -height 8 -wrap word
    $Notes::details.textScroll setwidget $Notes::details.textScroll.text
    pack $Notes::details.textScroll -side top -fill both -expand 1
    pack $Notes::details -side left -fill both -expand 1

    # A click selects a note (the item name is its number); a double click
    # also flies the view to it.
    foreach part {bindText bindImage} {
        $Notes::left.listScroll.list $part <ButtonPress-1> {notesCommand selectChanged}
        $Notes::left.listScroll.list $part <Double-ButtonPress-1> {notesCommand selectActivated}
    }

    variable notesFields
    # What the user types into a field goes to the selected note as it is
    # typed (pasted, cut), so that selecting another note, which fills the
    # fields with that one, loses nothing. The tag comes after the widget's
    # class, whose bindings make the edit.
    foreach {field widget} [list label $Notes::details.name.e \
                                description $Notes::details.textScroll.text \
                                1 $Notes::codes.one 2 $Notes::codes.two 3 $Notes::codes.three] {
        set tags [bindtags $widget]
        set at [lsearch -exact $tags [winfo class $widget]]
        bindtags $widget [linsert $tags [expr {$at + 1}] NotesField]
        set notesFields($widget) $field
    }
    foreach event {<KeyPress> <<Paste>> <<PasteSelection>> <<Cut>> <<Clear>> <<Undo>> <<Redo>>
                   <FocusOut>} {
        bind NotesField $event {Notes::fieldEdited %W}
    }
}

# The user edited a field: its text goes to the selected note (a label
# relabels it in the list).
proc Notes::fieldEdited {widget} {
    variable notesFields
    if {![winfo exists $widget]} {
        return
    }
    switch -- $notesFields($widget) {
        label {
            notesCommand changeLabel [$widget get]
        }
        description {
            notesCommand changeDescription [$widget get 1.0 end-1c]
        }
        default {
            notesCommand changeCode $notesFields($widget) [$widget get]
        }
    }
}
trace add variable ::Notes::left read ::Notes::build
trace add variable ::Notes::details read ::Notes::build
trace add variable ::Notes::codes read ::Notes::build

proc Notes::show {} {
    Notes::build
    wm deiconify .notes
}

# Passes a notes request to the notes manager once the program has one.
proc notesCommand {args} {
    if {[llength [info commands tqnotes]]} {
        tqnotes {*}$args
    }
}

# Asks for a notes file name and saves the notes there; a save that fails
# says why in a message dialog (over the notes panel when it shows).
proc savenotesas {} {
    set file [tk_getSaveFile -defaultextension .tqnotes -title "Save notes" \
                  -filetypes {{{Notes} {.tqnotes}} {{All files} *}}]
    if {$file ne ""} {
        set parent [expr {[winfo exists .notes] && [winfo ismapped .notes] ? ".notes" : "."}]
        runShowingProblems "Save failed" [list notesCommand save $file] $parent
    }
}

# ---------------------------------------------------------------------------
# The main 3-D window. Its creation binds it to the program's main window
# object (the second initialisation pass).

proc stereoMode {} {
    global useStereo
    if {[info exists useStereo] && [string is true -strict $useStereo]
        && [stereoVisualAvailable]} {
        return native
    }
    return none
}

# Hands a Tk event to a window sub-command. A window that does not take
# input yet reports that once instead of once per event.
proc toglInput {widget args} {
    global toglInputReported
    if {[catch {$widget {*}$args} message]} {
        if {![info exists toglInputReported($widget)]} {
            set toglInputReported($widget) 1
            puts stderr "Tethyra: $message"
        }
    }
}

# The key text of a key event: the character the key types, or the key's
# symbol name for keys that type none (Shift, F1, arrows...).
proc toglKeyText {typed name} {
    if {$typed ne ""} {
        return $typed
    }
    return $name
}

proc bindToglInput {widget} {
    bind $widget <KeyPress> {toglInput %W keyboard %x %y %s [toglKeyText %A %K] 0 %N}
    bind $widget <KeyRelease> {toglInput %W keyboard %x %y %s [toglKeyText %A %K] 1 %N}
    bind $widget <ButtonPress> {toglInput %W mouse %x %y %s %b 0}
    bind $widget <ButtonRelease> {toglInput %W mouse %x %y %s %b 1}
    bind $widget <Motion> {toglInput %W motion %x %y %s 0}
    bind $widget <Enter> {focus %W; toglInput %W motion %x %y %s 1}
    bind $widget <Leave> {toglInput %W motion %x %y %s -1}
}

# ---------------------------------------------------------------------------
# The colour-table editor and the colour key. The program names their paths
# at start-up (cluteditor .cluted, colorkey .key); the windows and their
# Togl widgets are built when first shown (Textures menu), and the
# program's editor windows bind to the widgets then. The dialog lists the
# scene's textures (from addtexture) and drives the editor's sub-commands.

namespace eval ClutEd {
    variable path .cluted
    variable keyPath .key
    variable height 0
    variable upper 100
    variable lower 0
    variable step 10
    variable objectId ""
}

proc cluteditor {path} {
    set ::ClutEd::path $path
    return
}

proc colorkey {path} {
    set ::ClutEd::keyPath $path
    return
}

# The texture id of the dialog's selection, or "" when none is chosen.
proc ClutEd::selectedId {} {
    variable path
    set list $path.textures.list
    set chosen [$list curselection]
    if {$chosen eq ""} {
        return ""
    }
    return [lindex [split [$list get [lindex $chosen 0]]] 0]
}

# Runs an editor sub-command on the editor's widget with the words as they
# are; a failure shows in the dialog's status line.
proc ClutEd::run {args} {
    variable path
    if {![winfo exists $path.gl]} {
        return
    }
    if {[catch {$path.gl {*}$args} message]} {
        $path.status configure -text [string trim $message]
        return -code error $message
    }
    $path.status configure -text ""
    return $message
}

# Runs a sub-command that needs the selected texture's id.
proc ClutEd::withTexture {args} {
    set id [ClutEd::selectedId]
    if {$id eq ""} {
        .cluted.status configure -text "Choose a texture first"
        return
    }
    catch {ClutEd::run {*}[lreplace $args [lsearch -exact $args %id] [lsearch -exact $args %id] $id]}
}

proc ClutEd::refreshList {} {
    global textureList
    variable path
    if {![winfo exists $path.textures.list]} {
        return
    }
    $path.textures.list delete 0 end
    foreach text $textureList {
        $path.textures.list insert end $text
    }
}

# Runs a sub-command that may add a texture to the scene's list (Load...,
# New Table); the one it added is chosen in the list, so that Edit, Save
# and Default act on it.
proc ClutEd::adding {args} {
    global textureList
    variable path
    set before [llength $textureList]
    catch {ClutEd::run {*}$args}
    ClutEd::refreshList
    if {[llength $textureList] > $before && [winfo exists $path.textures.list]} {
        $path.textures.list selection clear 0 end
        $path.textures.list selection set end
        $path.textures.list see end
    }
}

proc ClutEd::load {} {
    set file [tk_getOpenFile -title "Load texture" \
                  -filetypes {{{Textures} {.clut .grid .lat .tfw .jgw .jpg .tif .nc}} {{All files} *}}]
    if {$file ne ""} {
        ClutEd::adding loadtexture $file
    }
}

proc ClutEd::save {} {
    set id [ClutEd::selectedId]
    if {$id eq ""} {
        return
    }
    set file [tk_getSaveFile -title "Save texture"]
    if {$file ne ""} {
        runShowingProblems "Save failed" [list ClutEd::run savetexture $file $id] $ClutEd::path
    }
}

proc ClutEd::delete {} {
    global textureList
    set id [ClutEd::selectedId]
    if {$id eq "" || [catch {ClutEd::run deletetexture $id}]} {
        return
    }
    set index [lsearch -glob $textureList "$id - *"]
    if {$index >= 0} {
        removetexture [lindex $textureList $index]
    }
    ClutEd::refreshList
}

proc ClutEd::display {} {
    variable path
    set id [ClutEd::selectedId]
    if {$id eq ""} {
        return
    }
    $path.preview.clut delete all
    catch {ClutEd::run displaytexture $id 0 0 preview}
}

proc ClutEd::build {} {
    variable path
    if {[winfo exists $path]} {
        return
    }
    toplevel $path
    wm title $path "Colour Table Editor"
    wm protocol $path WM_DELETE_WINDOW [list wm withdraw $path]

    frame $path.textures
    listbox $path.textures.list -height 8 -width 28 -exportselection 0
    pack $path.textures.list -side top -fill both -expand 1
    foreach {name label command} {
        load "Load..." ClutEd::load
        save "Save..." ClutEd::save
        delete Delete ClutEd::delete
        default Default {ClutEd::withTexture defaulttexture %id}
        edit Edit {ClutEd::withTexture editclut %id}
        show Show ClutEd::display
        new "New Table" {ClutEd::adding inittexture}
    } {
        button $path.textures.$name -text $label -command $command
        pack $path.textures.$name -side top -fill x
    }
    frame $path.textures.object
    label $path.textures.object.l -text "Object id"
    entry $path.textures.object.e -width 6 -textvariable ::ClutEd::objectId
    pack $path.textures.object.l $path.textures.object.e -side left
    pack $path.textures.object -side top -fill x
    button $path.textures.custom -text "Use on Object" \
        -command {ClutEd::withTexture usecustomtexture $::ClutEd::objectId %id}
    button $path.textures.usedefault -text "Object Uses Default" \
        -command {catch {ClutEd::run usedeftexture $::ClutEd::objectId}}
    pack $path.textures.custom $path.textures.usedefault -side top -fill x
    pack $path.textures -side left -fill y

    frame $path.preview
    label $path.preview.max -text ""
    canvas $path.preview.clut -width 50 -height 500 -highlightthickness 0
    label $path.preview.min -text ""
    pack $path.preview.max $path.preview.clut $path.preview.min -side top
    pack $path.preview -side right -fill y

    frame $path.labels
    label $path.elementheight -text "Height:"
    label $path.clutmaxcurrent -text "Max:"
    label $path.clutmincurrent -text "Min:"
    pack $path.elementheight $path.clutmaxcurrent $path.clutmincurrent -in $path.labels -side left -padx 4
    pack $path.labels -side top -fill x

    togl $path.gl -ident cluted -rgba true -double true -width 400 -height 300
    pack $path.gl -side top -fill both -expand 1
    bindToglInput $path.gl

    frame $path.element
    label $path.element.l -text "Element height"
    entry $path.element.e -width 10 -textvariable ::ClutEd::height
    button $path.element.add -text Add -command {catch {ClutEd::run addclutelement $::ClutEd::height}}
    button $path.element.set -text Set -command {catch {ClutEd::run setclutelement $::ClutEd::height}}
    button $path.element.delete -text Delete -command {catch {ClutEd::run deleteclutelement}}
    pack $path.element.l $path.element.e $path.element.add $path.element.set $path.element.delete -side left
    pack $path.element -side top -fill x

    frame $path.range
    foreach {name label} {upper Upper lower Lower step Step} {
        label $path.range.l$name -text $label
        entry $path.range.$name -width 8 -textvariable ::ClutEd::$name
        pack $path.range.l$name $path.range.$name -side left
    }
    button $path.range.create -text "Create Range" \
        -command {catch {ClutEd::run createclutrange $::ClutEd::upper $::ClutEd::lower $::ClutEd::step}}
    button $path.range.extents -text "Stretch" \
        -command {catch {ClutEd::run modifyclutextents $::ClutEd::upper $::ClutEd::lower}}
    button $path.range.clear -text "Clear Range" \
        -command {catch {ClutEd::run clearclut $::ClutEd::upper $::ClutEd::lower}}
    button $path.range.reset -text "Reset" -command {catch {ClutEd::run clearclut}}
    pack $path.range.create $path.range.extents $path.range.clear $path.range.reset -side left
    pack $path.range -side top -fill x

    label $path.status -text "" -anchor w
    pack $path.status -side bottom -fill x
    ClutEd::refreshList
}

proc ClutEd::buildKey {} {
    variable keyPath
    if {[winfo exists $keyPath]} {
        return
    }
    toplevel $keyPath
    wm title $keyPath "Colour Key"
    wm protocol $keyPath WM_DELETE_WINDOW [list wm withdraw $keyPath]
    frame $keyPath.innards
    togl $keyPath.innards.togl -ident key -rgba true -double true -width 160 -height 400
    pack $keyPath.innards.togl -fill both -expand 1
    pack $keyPath.innards -fill both -expand 1
    bindToglInput $keyPath.innards.togl
}

proc showClutEditor {} {
    ClutEd::build
    wm deiconify $::ClutEd::path
    raise $::ClutEd::path
}

proc showColorKey {} {
    ClutEd::buildKey
    wm deiconify $::ClutEd::keyPath
    raise $::ClutEd::keyPath
}

.menubar.textures add command -label "Colour Table Editor..." -command showClutEditor
.menubar.textures add command -label "Colour Key..." -command showColorKey
.menubar.textures add separator

# A 3-D window: with a stencil buffer, in which the program marks the
# pixels of its screen widgets (a pixel there maps to no place of the
# scene), or without one where the display has none.
proc view3d {path args} {
    if {[catch {togl $path {*}$args -stencil true}]} {
        catch {destroy $path}
        togl $path {*}$args
    }
    return $path
}

set toglPath(main) .pane.view.main
view3d $toglPath(main) -ident main -rgba true -double true -depth true \
    -stereo [stereoMode] -width 800 -height 600
pack $toglPath(main) -fill both -expand 1
set mainWindow $toglPath(main)
bindToglInput $mainWindow
# The main window's second pass has linked the version variables.
if {[info exists TethyrDescriptor]} {
    wm title . $TethyrDescriptor
}
# It has also packed the time bar at the bottom, after the panes. The
# packer squeezes what comes last: the panes (the 3-D view, which takes
# any size) go last, so that in a small window the time bar, the readouts
# and the status line keep their room.
if {[winfo exists .timecontrol] && [winfo manager .timecontrol] eq "pack"} {
    pack configure .timecontrol -before .pane
}

# ---------------------------------------------------------------------------
# Sub-windows: more views of the scene, each a Togl widget placed over its
# parent's (the program asks for them with subtogl and names them).

# subtogl <path> ?-parent <ident>? ?-overview 1? ?<togl options>...?: the
# widget for the sub-window that waits for one, named by the path's last
# component; placed over the parent, which learns where.
proc subtogl {path args} {
    global toglPath subWindowCount
    set name [lindex [split $path .] end]
    set parent main
    set overview 0
    set options {}
    foreach {option value} $args {
        switch -- $option {
            -parent {set parent $value}
            -overview {set overview $value}
            default {lappend options $option $value}
        }
    }
    # A context of its own that shares main's textures and lists: on Mesa's
    # software GLX one context bound in turn to two windows loses the
    # main window's front buffer, where its refinement draws.
    view3d $path -ident $name -sharelist main -rgba true -double true -depth true {*}$options
    set toglPath($name) $path
    incr subWindowCount
    bindToglInput $path
    # A widget closed directly takes its name with it.
    bind $path <Destroy> [list subwindowGone $name $path]
    if {[info exists toglPath($parent)] && [winfo exists $toglPath($parent)]} {
        set host $toglPath($parent)
        # The overview sits at the parent's top right, others cascade.
        if {$overview} {
            set placement [list -in $host -relx 1.0 -x -4 -y 4 -anchor ne]
        } else {
            set step [expr {24 * ($subWindowCount % 8)}]
            set placement [list -in $host -x [expr {4 + $step}] -y [expr {4 + $step}]]
        }
        if {[winfo parent $path] eq $host} {
            set placement [lrange $placement 2 end]
        }
        # Without a size of its own it takes a share of the parent.
        if {[lsearch -exact $options -width] < 0} {
            lappend placement -relwidth 0.4 -relheight 0.4
        }
        place $path {*}$placement
        raise $path
        bind $path <Configure> [list subtoglPlaced $path $host]
    }
    return $path
}

proc subwindowGone {name path} {
    global toglPath subtoglPlacement
    if {[info exists toglPath($name)] && $toglPath($name) eq $path} {
        unset toglPath($name)
        unset -nocomplain subtoglPlacement($name)
    }
}

# Tells the sub-window where it is: relative to its parent's widget, or
# to the main window's when subwindowsBehavior is even.
proc subtoglPlaced {path host} {
    global toglPath subwindowsBehavior
    if {![winfo exists $path] || ![winfo exists $host]} {
        return
    }
    set origin $host
    if {[info exists subwindowsBehavior] && $subwindowsBehavior % 2 == 0 &&
            [info exists toglPath(main)] && [winfo exists $toglPath(main)]} {
        set origin $toglPath(main)
    }
    set x [expr {[winfo rootx $path] - [winfo rootx $origin]}]
    set y [expr {[winfo rooty $path] - [winfo rooty $origin]}]
    catch {$path positionUpdated $x $y [winfo width $path] [winfo height $path]}
}

proc subwindowMinimize {name} {
    global toglPath subtoglPlacement
    set path $toglPath($name)
    set subtoglPlacement($name) [place info $path]
    place forget $path
}

proc subwindowRestore {name} {
    global toglPath subtoglPlacement
    set path $toglPath($name)
    if {[info exists subtoglPlacement($name)] && $subtoglPlacement($name) ne ""} {
        place $path {*}$subtoglPlacement($name)
        raise $path
    }
}

# The widget's <Destroy> binding (subwindowGone) lets go of its names.
proc subwindowDestroy {name} {
    global toglPath
    if {[info exists toglPath($name)]} {
        destroy $toglPath($name)
    }
}

# postSubToglMenu <ident> <x> <y> ?<menu configuration>...?: the window's
# popup menu at the pointer, each configuration one menu sub-command.
proc postSubToglMenu {ident x y args} {
    global toglPath
    set menu .subToglMenu
    if {![winfo exists $menu]} {
        menu $menu -tearoff 0
        $menu add command -label {Restore Subwindows}
        $menu add command -label {Lock Lighting}
        $menu add command -label {Unlock Lighting}
    }
    set path $toglPath($ident)
    $menu entryconfigure {Restore Subwindows} -command [list $path restoreSubwindows]
    $menu entryconfigure {Lock Lighting} -command [list $path lighting lock] -state disabled
    $menu entryconfigure {Unlock Lighting} -command [list $path lighting unlock] -state disabled
    foreach configuration $args {
        $menu {*}$configuration
    }
    tk_popup $menu [expr {[winfo rootx $path] + $x}] [expr {[winfo rooty $path] + $y}]
}

# ---------------------------------------------------------------------------
# The frame loop: one idle pass of the main window about every 30 ms, run
# when Tk has nothing else to do. A pass that drew is already paced to
# 30 ms by the scene; the loop waits only for what a pass left of them.

proc idleProc {} {
    global mainWindow
    if {![winfo exists $mainWindow]} {
        return
    }
    set start [clock milliseconds]
    if {[catch {$mainWindow idleCallBack} message]} {
        bgerror $message
    }
    set wait [expr {30 - ([clock milliseconds] - $start)}]
    after [expr {$wait > 0 ? $wait : 0}] [list after idle idleProc]
}

after idle idleProc
