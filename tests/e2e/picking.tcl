# End-to-end run of the real program: every registered object type that
# draws something a user can click is clicked in the main window of a
# scene that already holds 300 objects (past the count from which a pick
# first draws the pickables in groups), and the click must select it: the
# information panel shows its type. Each object is made from a scene
# element of its own (with the files it reads), the view goes to it, the
# pixel nearest the window's middle that shows it is clicked with a real
# press and release, and it is deleted again. A few types are clicked in
# the orthographic projection as well.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder picking

source [file join [file dirname [info script]] ../support/display.tcl]

set source [file join [file dirname [file normalize [info script]]] .. ..]

# An uncompressed TIFF of 16 x 16 blue pixels.
proc blueTiff {path} {
    writeTiff $path 16 16 {0 0 200}
}

# A REMUS vehicle log of two records off Boston.
set remusLog "12.5, 0, 10:20:30.5, 3, 43.5, -70.25,\n13.5, 0, 10:20:31.5, 3, 43.5001, -70.25,\n"

# A current model of 3 x 3 cells of 10 units, flowing east; a netCDF
# collection of one 3 x 2 tile.
set currentCdl {netcdf model {
dimensions:
 time = 2 ;
 row = 3 ;
 col = 3 ;
variables:
 double time(time) ;
 float u(time, row, col) ;
 float v(time, row, col) ;
 :localx = 0. ;
 :localy = 0. ;
 :localz = 0. ;
 :cellsize = 10.f ;
 :tqx = "<TQ/>" ;
data:
 time = 0, 4000000000 ;
 u = 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 ;
 v = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 ;
}
}
set tilesCdl {netcdf tiles {
dimensions:
 row = 4 ;
 col = 4 ;
variables:
 float depth(row, col) ;
 :localx = 0.0 ;
 :localy = 0.0 ;
 :cellsize = 10.0 ;
 :tqx = "<TQ/>" ;
data:
 depth = 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5 ;
}
}

# The rows: type (and the projection, when not the perspective), the
# scene's elements (the object clicked is labelled
# "probe"), the files beside the scene {name text ...}, the types a click
# may select (a collection's click selects the member drawn under the
# pointer), the view's pitch, scale and projection (its key), a script that makes further
# files (with $folder the scene's folder), and a script the program runs
# once the scene is loaded (what a user does to the object first); the
# view goes to the object (its menu's Goto) or to the place -at names.
set rows {}
proc row {type element args} {
    set row [dict create -files {} -selects [list $type] -pitch 60 -scale 0.01 -make {} -after {} -at {} -projection p]
    foreach {option value} $args {
        if {![dict exists $row $option]} {
            error "row $type: unknown option $option"
        }
        dict set row $option $value
    }
    dict set row -element $element
    dict set ::rows $type $row
}

# Types whose file an element names.
foreach {type file text} [list \
    Zelk seabed.zelk "BEGIN ZELK 1.1\nCOLS_ROWS 6 6\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN -6 -6 0\n[string repeat "5\n" 36]" \
    Label buoy.label "BEGIN LABEL 1.0\nN_RECORDS 1\nTEXT \"Buoy\"\nFONT HELVETICA_18\nCOLOR 1 1 1\nBACKGROUND COLOR 1 0 1 1 BOX ROBUST\nINTEREST POINT 0 0 0\nLOCAL_ORIGIN 0 0 0\nNEW_SCALE 0\n" \
    CoordinateGrid frame.cga "BEGIN COORD 1.0\nDIMENSIONS XYZ 10 10 5\nREFERENCE LOCAL\nLINECOLOR 1 0 0\nLOCAL_ORIGIN -5 -5 0\nGRID XY MIN SPACING_EVEN 1\n" \
    Curtain wall.ctn "BEGIN CURTAIN 1.0\nRGB\nNCOLS 2\nZ_STEP 2\nLOCAL_ORIGIN 0 0 0\n-5 0 5 5 ff000000ff00ff0000ff000000ff00\n5 0 5 5 0000ffff0000ff000000ff00ff0000\n" \
    Tube track.tube "BEGIN TUBE 1.0\nN_RECORDS 3\nXYZ 2\nDIA 2\nCOLOR 1 0 0 0 0 1\nLOCAL_ORIGIN 0 0 0\n-5 0 0 2 3\n0 0 0 2 1\n5 0 0 2 1\n" \
    Vector arrows.vector "BEGIN VECTOR 1.0\nSCALE 2\nLOCAL_ORIGIN 0 0 0\nTIME 0\n-3 0 0 6 0 0\n" \
    Points marks.point "BEGIN P 1 n 1 XYZ o 0 0 0 1 1 1\n" \
    Tetras cells.tetra "tetras\n[string repeat "0.5 0.5 1\n" 64]1\n0 0 0\n0 0 0 1\n" \
    Triangles faces.strip "s 1 0 0 0 0 0 0 1 1 1\n4 -5 -5 0 5 -5 0 -5 5 0 5 5 0\n" \
    DataPoints spots.gdp "BEGIN DATA_POINTS 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\n0 0 0\n" \
    DataTriangles faces.gdt "BEGIN DATA_TRIANGLES 1.0\nN_RECORDS 1\nLOCAL_ORIGIN 0 0 0\nNEW 4\n-5 -5 0\n5 -5 0\n-5 5 0\n5 5 0\n" \
    Reson multibeam.pts "SOL E: 0 N: 0\n[join [lmap i [lrange {0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20} 0 end] {join [lmap j {0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20} {format "%g %g 0" [expr {($i - 10) / 2.0}] [expr {($j - 10) / 2.0}]}] \n}] \n]\n" \
    arm model.arm "header\n0 0 0\n" \
    X3D box.x3d {<?xml version="1.0"?>
<X3D profile="Interchange"><Scene><Shape><Appearance><Material diffuseColor="1 0 0"/></Appearance><Box size="8 8 8"/></Shape></Scene></X3D>} \
    DXF harbour.dxf "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\nQuay\n10\n-5\n20\n-5\n30\n0\n11\n5\n21\n-5\n31\n0\n12\n5\n22\n5\n32\n0\n13\n-5\n23\n5\n33\n0\n0\nENDSEC\n0\nEOF\n" \
] {
    row $type "<Object filename=\"data/$file\" label=\"probe\"/>" -files [list data/$file $text]
}
dict set rows DXF -selects {DXF DXF_layer}
# A tetrahedron is 600 units across.
dict set rows Tetras -scale 0.0001

row ObjectCollection {<Collection label="probe"><Object type="Text" label="inside" scale="3">I</Object></Collection>} \
    -selects {ObjectCollection Text}
row Text {<Object type="Text" label="probe" scale="3">Harbour</Object>}
row Reference {<Object type="Text" label="word" local_origin="0 0 -1000">W</Object><Object type="Reference" label="probe" reference="word"/>} \
    -selects {Reference Text}
row BasicVessel {<Object type="BasicVessel" label="probe"/>} -scale 0.002
row Line {<Object type="Line" label="probe" width="3"><Node>-5 0 0</Node><Node time="10">5 0 0</Node></Object>}
row WhalePath {<Object type="WhalePath" label="probe"><Position position="-4.5 0 0" orientation="0.01 0 0.3"/>
<Position position="-1.5 0.1 -1" orientation="0.01 0.02 0.3"/><Position position="1.5 0.2 -2" orientation="0.01 0.04 0.3"/>
<Position position="4.5 0.3 -3" orientation="0.01 0.06 0.3"/></Object>}
row Chart {<Object type="Chart" label="probe" imagefile="scan.tif" worldfile="scan.tfw"/>} \
    -files {scan.tfw "0.5\n0\n0\n-0.5\n-4\n4\n"} -make {blueTiff [file join $folder scan.tif]}
row TextureScreen {<Object type="TextureScreen" label="probe" texturefile="shown.tif" screen_width="8" screen_height="6" load="1"/>} \
    -make {blueTiff [file join $folder shown.tif]}
row NavigationPath {<Object type="NavigationPath" label="probe" corridorWidth="4">
  <Waypoint position="-5 -5 0" speed="5"/><Waypoint position="5 5 0" speed="2"/></Object>}
row DataLines {<Object filename="data/track.gdl" label="probe"/>} -files {
    data/track.gdl "BEGIN DATA_LINES 1.0\nN_RECORDS 1\nXYZ\nLOCAL_ORIGIN 0 0 0\nNEW 3\n-5 0 0\n0 0 0\n5 0 0\n"
}
row Vip {<Object type="Vip" label="probe" width="2" height="1" length="8"/>} -scale 0.02
row AveragingOverview {<Object type="AveragingOverview" label="probe" visible="1"><Operand address=".Posable.Object.a"/><Operand address=".Posable.Object.b"/></Object><Object type="Text" label="a" local_origin="-4 -4 0">A</Object><Object type="Text" label="b" local_origin="4 4 0">B</Object>} \
    -selects {AveragingOverview Text}
row S57 {<Object type="S57" label="probe" encfile="harbour.000"/>} -scale 0.00005 -pitch 90 \
    -selects {S57 S57_area S57_beacon S57_bridge S57_building S57_buoy S57_land S57_landmark S57_object S57_sounding S57_supplemental} \
    -make {file copy [file join $::source data charts harbour.000] $folder}

foreach type {BeamPattern Target Hugin} {
    row $type "<Object type=\"$type\" label=\"probe\"/>"
}
# What a type that opens a sub-window on itself at the next idle pass
# does first: the sub-window is waited for (the view then closes it).
set awaitSubwindow {
    set until [expr {[clock milliseconds] + 30000}]
    while {[array size ::toglPath] < 2 && [clock milliseconds] < $until} {
        update
        after 50
    }
}
# A hull stretched along y, ten units long: it fills the view at 0.01.
dict set rows Hugin -scale 0.002
dict set rows Hugin -after $awaitSubwindow
row Sound {<Object type="Sound" label="probe" pointsize="4" spheresize="2.5" starttime="-1000000000" endtime="4000000000"/>}
# Echo-sounder targets are shown for an hour from their time.
row EK500 {<Object type="EK500" label="probe"/>} -after {
    for {set i -3} {$i <= 3} {incr i} {
        tq tellObject probe addTarget [tqtime get] $i 0 0 1
    }
}
row Caption {<Object filename="data/leg.cap" label="probe"/>} -files {
    data/leg.cap "BEGIN CAPTION 1.0\nN_RECORDS 1\nTEXT \"Leg\"\nFONT HELVETICA_18\nCOLOR 1 1 0\nBACKGROUND COLOR 0 0 1 1 BOX ROBUST\nLOCATION -0.1 -0.1\nLOCAL_ORIGIN 0 0 0\nNEW -1000000000 4000000000\n"
}
row XYZStream "<Object type=\"XYZStream\" label=\"probe\" streamtype=\"utmxyz\" resolution=\"1\" radius=\"1\" handler=\"s\">[join [lmap i {0 1 2 3 4 5 6 7 8 9} {join [lmap j {0 1 2 3 4 5 6 7 8 9} {format {<Depth position="%d %d -12"/>} [expr {500000 + $i}] [expr {4800000 + $j}]}] {}}] {}]</Object>" \
    -selects {XYZStream ZelkTree Zelk} -at {500005 4800005 -12} -scale 0.02

# A ruler post, stood by the ruler tool (key r, a click) on a tile in the
# middle of the view: a click on it then selects the post.
row RulerPost {<Object filename="data/ground.zelk" label="probe"/>} -files [list data/ground.zelk \
    "BEGIN ZELK 1.1\nCOLS_ROWS 6 6\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN -6 -6 0\n[string repeat "5\n" 36]"] \
    -pitch 30 -at {0 0 5} -after {
        tq posable set Window.main xyzhprs 0 0 5 0 30 0 0.01
        set w $::toglPath(main)
        $w render
        focusOn $w
        event generate $w <KeyPress> -keysym r -x 400 -y 304
        event generate $w <KeyRelease> -keysym r -x 400 -y 304
        set x [expr {[winfo width $w] / 2}]
        set y [expr {[winfo height $w] / 2}]
        event generate $w <Motion> -x $x -y $y
        event generate $w <ButtonPress-1> -x $x -y $y
        event generate $w <ButtonRelease-1> -x $x -y [expr {$y + 3}]
        update
    }
# The model's arrows.
row Current {<Object type="Current" ncfile="model.nc" label="probe"><Layer/></Object>} \
    -selects {Current CurrentLayer} -at {15 15 0} -pitch 90 -make {
        writeFile [file join $folder model.cdl] $::currentCdl
        exec ncgen -o [file join $folder model.nc] [file join $folder model.cdl]
    }
# A netCDF collection of tiles: a click selects the tile drawn.
row NetCDF {<Object type="NetCDF" ncfile="tiles.nc" label="probe"><Object type="Zelk" ncvar="depth" label="Inner"/></Object>} \
    -selects {NetCDF Zelk} -at {15 15 0} -scale 0.005 -make {
        writeFile [file join $folder tiles.cdl] $::tilesCdl
        exec ncgen -o [file join $folder tiles.nc] [file join $folder tiles.cdl]
    }

# Drogue tracks.
row Flow {<Object type="Flow" ncfile="drogues.nc" label="probe" length="2" linewidth="4"/>} \
    -at {1005 2000 0} -pitch 90 -scale 0.02 -make {
        writeFile [file join $folder drogues.cdl] {netcdf drogues {
dimensions:
 Time = 2 ;
 Count = 2 ;
 Coordinate = 3 ;
variables:
 double Drogues(Time, Count, Coordinate) ;
  Drogues:Timestep = 10 ;
 :tqx = "<TQ/>" ;
data:
 Drogues = 1000, 2000, 0, 1000, 2005, 0, 1010, 2000, 0, 1010, 2005, 0 ;
}
}
        exec ncgen -o [file join $folder drogues.nc] [file join $folder drogues.cdl]
    }
# A time series of one tile: a click selects the series.
row TimeVaryingObject {<Object type="TVZelk" label="probe"><Timestep time="-1000000000" filename="data/step.zelk"/></Object>} \
    -files [list data/step.zelk "BEGIN ZELK 1.1\nCOLS_ROWS 6 6\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN -6 -6 0\n[string repeat "5\n" 36]"] \
    -at {0 0 5}
# A USGS elevation model, made by GDAL.
row Dtm {<Object filename="data/model.dem" label="probe"/>} -files {
    data/model.asc "ncols 4\nnrows 4\nxllcorner -70\nyllcorner 42\ncellsize 0.000833333333\n1 2 3 4\n5 6 7 8\n1 2 3 4\n5 6 7 8\n"
} -make {
    exec gdal_translate -q -of USGSDEM -a_srs EPSG:4326 -ot Int16 [file join $folder data model.asc] \
        [file join $folder data model.dem]
} -scale 0.05
# Photographs of a place: the one facing the viewer shows.
row X3DFragment {<Object filename="data/place.x3df" label="probe"/>} -selects {X3DFragment Feature} -make {
    file mkdir [file join $folder data]
    blueTiff [file join $folder data photo.tif]
} -files {data/place.x3df {<X3D><Scene>
<ProtoInstance name="Feature" DEF="place"><fieldValue name="position" value="0 0 0"/>
 <fieldValue name="children">
  <ProtoInstance name="Image" DEF="front"><fieldValue name="width" value="8"/><fieldValue name="height" value="8"/>
   <fieldValue name="yaw" value="0"/><fieldValue name="url" value='"photo.tif"'/></ProtoInstance>
 </fieldValue></ProtoInstance></Scene></X3D>}} -pitch 10 -at {0 0 0}
# A box around two words that follow it, and a highlighter of their
# nearness; a boundary around one of them.
foreach type {ProximityHighlighter Boundary} {
    row $type "<Object type=\"$type\" label=\"probe\"><Operand address=\".Posable.Object.a\"/><Operand address=\".Posable.Object.b\"/></Object><Object type=\"Text\" label=\"a\" visible=\"0\" local_origin=\"-4 -4 0\">A</Object><Object type=\"Text\" label=\"b\" visible=\"0\" local_origin=\"4 4 0\">B</Object>"
}
# The boundary's wall, ten units wide and thirty high at its operand.
dict set rows Boundary -element {<Object type="Boundary" label="probe" scale="10" heightRatio="3"><Operand address=".Posable.Object.a"/></Object><Object type="Text" label="a" visible="0">A</Object>}
dict set rows Boundary -pitch 20
# A plan without commands: its mark at its place.
row MissionPlan {<Object type="MissionPlan" label="probe"/>}
# A recorded multibeam sonar of one quiet record: its mark.
row DeltaT {<Object filename="data/ping.837" label="probe"/>} -make {
    file mkdir [file join $folder data]
    set bytes [binary format a3cSx2a11xa8xa10 837 10 8192 05-MAR-2004 12:34:56 .5]
    append bytes [string repeat \0 [expr {80 - [string length $bytes]}]] [binary format S 300]
    append bytes [string repeat \0 [expr {107 - [string length $bytes]}]] [binary format c 50]
    append bytes [string repeat \0 [expr {112 - [string length $bytes]}]] [string repeat [binary format c 127] 8000]
    append bytes [string repeat \0 [expr {8192 - [string length $bytes]}]]
    set out [open [file join $folder data ping.837] wb]
    puts -nonewline $out $bytes
    close $out
}
# The tides' grid of offsets.
row DynamicTides {<Object type="DynamicTides" label="probe" width="3" height="2" spacing="5"
    offset_file="tides/off.txt" multiplier_file="tides/mul.txt"/>} -files {
    tides/off.txt "1 2 3\n4 5 3\n" tides/mul.txt "1 1 1\n1 1 1\n"
} -at {5 2.5 0}
# A swath stream's ship, replaying its swaths.
row SwathStream {<Object filename="data/survey.sws" label="probe"/>} -files {
    data/survey.sws "BEGIN SWATH_STREAM\nFNAME swaths.txt\nFTYPE ascii\nRESOLUTION 1\nHANDLER s\n"
    data/swaths.txt "Pos: (easting northing) 0 0\nAttitude: (roll pitch heading heave) 0 0 0 0\nSoundings: 2\n-1.0 0.0 -5\n1.0 0.0 -5\n"
} -selects {SwathStream Zelk ZelkTree} -scale 0.002 -after $awaitSubwindow
# A fish school of one target, its mark at the base of its file.
row FishSchool {<Object type="FishSchool" label="probe" targetfile="school.nc" timewindow="4000000000"/>} -make {
    writeFile [file join $folder school.cdl] {netcdf school {
dimensions:
 count = 1 ;
 target = 20 ;
variables:
 byte targets(count, target) ;
 double baseTime ;
 int baseUtmZone ;
 double baseUtmEasting ;
 double baseUtmNorthing ;
data:
 targets = 0, 0, 128, 63, 0, 0, 0, 64, 0, 0, 64, 64, 0, 0, 128, 64, 0, 0, 0, 7 ;
 baseTime = 100 ;
 baseUtmZone = 27 ;
 baseUtmEasting = 500000 ;
 baseUtmNorthing = 7100000 ;
}
}
    exec ncgen -o [file join $folder school.nc] [file join $folder school.cdl]
}
# An own ship, placed where a scene puts it.
row Vessel {<Object type="Vessel" label="probe" local_origin="0 0 0"/>} -scale 0.002
# An Ogg Vorbis sound placed by its own comment.
row SoundOgg {<Object filename="data/tone.ogg" label="probe"/>} -make {
    file mkdir [file join $folder data]
    exec ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=0.5 -c:a libvorbis \
        -metadata "kelp=<TQ><Object type=\"Sound\" starttime=\"-1000000000\" endtime=\"4000000000\" spheresize=\"2.5\" pointsize=\"4\"/></TQ>" \
        [file join $folder data tone.ogg]
}

# A click in the orthographic projection (key o) picks as in the
# perspective: a tile, a triangle data set, a route, a line and a text.
foreach type {Zelk Triangles NavigationPath Line Text} {
    dict set rows "$type (orthographic)" [dict replace [dict get $rows $type] -projection o]
}

# Not rows of their own: a Srtm tile (4800 x 6000 samples, drawn as a
# Zelk is) is not made in a run; a layer of a current, a drawing or a
# chart, a feature of a fragment and the tiles of a stream are clicked in
# their owners' rows.

test e2e-picking-1.1 {every type a user can click is picked in a scene of 300 objects} -constraints {
    program display
} -setup {
    set dir [freshRun picking]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    # 300 objects far from every view: they are drawn for every pick.
    set crowd "<?xml version=\"1.0\"?>\n<TQ>\n"
    for {set i 0} {$i < 300} {incr i} {
        append crowd "<Object type=\"Text\" label=\"crowd$i\" local_origin=\"[expr {1.0e7 + 10 * $i}] 0 0\">C</Object>\n"
    }
    writeFile [file join $work crowd.tqx] "$crowd</TQ>"
    set table {}
    dict for {type row} $rows {
        set folder [file join $work $type]
        file mkdir $folder
        foreach {name text} [dict get $row -files] {
            writeFile [file join $folder $name] [subst -nocommands -novariables $text]
        }
        apply [list folder [dict get $row -make]] $folder
        writeFile [file join $folder scene.tqx] "<?xml version=\"1.0\"?>\n<TQ>\n[dict get $row -element]\n</TQ>"
        lappend table [list $type [dict get $row -selects] [dict get $row -pitch] [dict get $row -scale] \
            [dict get $row -after] [dict get $row -at] [dict get $row -projection]]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result \
        [string cat $e2eWindowDefinition \n [list set ::table $table] \n {
        set ::answers {}
        proc ::w {} {
            return $::toglPath(main)
        }
        proc ::ids {} {
            regexp -all -inline {/object/(\d+)"} [tq htmlInfo object 0]
        }
        proc ::newIds {} {
            lmap id [ids] {expr {$id in $::before ? [continue] : $id}}
        }
        proc ::idOf {name} {
            lindex [regexp -inline "/object/(\\d+)\">\\d+: $name<" [tq htmlInfo object 0]] 1
        }
        proc ::click {x y} {
            event generate [w] <Motion> -x $x -y $y
            event generate [w] <ButtonPress-1> -x $x -y $y
            event generate [w] <ButtonRelease-1> -x $x -y $y
            update
        }
        # What the click picked: the type the information panel shows, or
        # that of the object the click selected (a route, selected, shows
        # its table rather than the panel).
        proc ::shownType {} {
            if {[regexp {Type:\t(\S+)} [$::infoText get 1.0 end] -> type]} {
                return $type
            }
            if {![catch {tq tellSelectedObject objectType} type]} {
                return $type
            }
            return {}
        }
        # The drawn pixel (not the background's colour) nearest the
        # window's middle in the picture the window shows (refined: some
        # types draw only there), or {}.
        proc ::drawnPixel {{fresh 0}} {
            if {$fresh} {
                [w] render
            }
            catch {image delete ::shot}
            set shot [image create photo ::shot]
            [w] takephoto $shot
            set cx [expr {[image width $shot] / 2}]
            set cy [expr {[image height $shot] / 2}]
            set best {}
            set bestDistance {}
            set y 0
            foreach row [$shot data] {
                foreach x [lsearch -all -not -exact $row $::background] {
                    set d [expr {($x - $cx) ** 2 + ($y - $cy) ** 2}]
                    if {$best eq {} || $d < $bestDistance} {
                        set best [list $x $y]
                        set bestDistance $d
                    }
                }
                incr y
            }
            return $best
        }
        proc ::nextRow {} {
            if {![llength $::table]} {
                finish $::answers
                return
            }
            set ::table [lassign $::table row]
            lassign $row ::type ::selects ::pitch ::scale ::afterLoad ::viewAt ::projection
            set ::before [ids]
            tq loadobject [file join [pwd] $::type scene.tqx]
            # What the scene made (an object a file names may take the
            # file's name rather than the label).
            e2eWhen {[idOf probe] ne "" || [llength [newIds]]} {
                set ::afterError {}
                set ::clickWorld {}
                if {[catch {uplevel #0 $::afterLoad} message]} {
                    set ::afterError $message
                }
                view
            }
        }
        proc ::view {} {
            # A sub-window an object opens on itself (a vehicle's) is
            # closed: its anchor, drawn over the object in the main window,
            # takes a press for a drag of its own.
            foreach name [array names ::toglPath] {
                if {$name ne "main"} {
                    destroy $::toglPath($name)
                }
            }
            if {[llength $::viewAt] == 3} {
                lassign $::viewAt x y z
            } elseif {[catch {tq tellObject probe goto} message]} {
                append ::afterError " goto: $message"
                lassign {0 0 0} x y z
            } else {
                lassign [tq posable get Window.main xyz] x y z
            }
            tq posable set Window.main xyzhprs $x $y $z 0 $::pitch 0 $::scale
            focusOn [w]
            event generate [w] <KeyPress> -keysym $::projection -x 5 -y 5
            event generate [w] <KeyRelease> -keysym $::projection -x 5 -y 5
            set ::looks {}
            e2eWhen {[[w] perspective] == ($::projection eq "p") && [settledPixel]} clickIt [expr {[clock milliseconds] + 20000}]
        }
        # The pixel once two looks in a row found it.
        proc ::settledPixel {} {
            set ::at [drawnPixel]
            set ::looks [lrange [list {*}$::looks $::at] end-1 end]
            expr {[llength $::at] == 2 && [llength $::looks] == 2 && [lindex $::looks 0] eq $::at}
        }
        proc ::clickIt {} {
            set at $::at
            if {[llength $::clickWorld] == 3} {
                set at [lmap v [lrange [[w] plotPoint world {*}$::clickWorld] 0 1] {expr {round($v)}}]
            }
            # Away first: a deselecting click on the background, so that
            # the click on the object is no double click.
            click 1 1
            set selected {}
            if {[llength $at] == 2} {
                click {*}$at
                set selected [shownType]
            }
            lappend ::answers $::type [expr {$selected in $::selects ? "picked" : "at $at: '$selected' $::afterError"}]
            foreach id [newIds] {
                catch {tq deleteobject $id}
            }
            # The next row starts from a picture the object has left.
            e2eWhen {![llength [newIds]] && [drawnPixel 1] eq ""} nextRow [expr {[clock milliseconds] + 20000}]
        }
    }] {
        tq widgets off
        tq loadobject [file join [pwd] crowd.tqx]
        e2eWhen {[llength [tq address list Posable.Object]] >= 300} {
            [w] bgcolor #336699
            set ::background #336699
            nextRow
        }
    }]
} -body {
    set answers [lassign [runAndRead $dir $result -wait 500000] status]
    list $status [lmap {type answer} $answers {expr {$answer eq "picked" ? [continue] : [list $type $answer]}}] \
        [expr {[llength $answers] / 2}]
} -result [list 0 {} [dict size $rows]]

file delete -force $base
cleanupTests
