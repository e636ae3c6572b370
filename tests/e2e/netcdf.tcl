# End-to-end run of the real program with a scene carried in a netCDF file
# on its command line: netCDF's library is not mapped at start-up, and the
# scene loads through it at the first idle pass. A packed terrain grid in
# such a file reads as the heights it stands for.

package require tcltest
namespace import ::tcltest::*

source [file join [file dirname [info script]] ../support/e2e.tcl]
e2eRunFolder netcdf

source [file join [file dirname [info script]] ../support/display.tcl]
testConstraint ncgen [expr {[auto_execok ncgen] ne ""}]

test e2e-netcdf-1.1 {netCDF is mapped with the first netCDF scene, not at start-up} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun netcdf]
    set result [file join $dir result.txt]
    set cdl [file join $dir carried.cdl]
    writeFile $cdl {netcdf carried {
// global attributes:
		:tqx = "<TQ><Collection label=\"Harbour\"><Collection label=\"Pier\"/></Collection></TQ>" ;
}}
    exec ncgen -o [file join $dir work carried.tqx] $cdl
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @RESULT@ [list $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        proc ::mappedNow {} {
            set in [open /proc/self/maps]
            set maps [read $in]
            close $in
            expr {[string first libnetcdf $maps] >= 0}
        }
        set ::atStart [::mappedNow]
        after 1500 {e2eWhen {[llength [tq address list Posable.Object.Harbour]] > 0} {
            set out [open @RESULT@ w]
            puts $out [list $::atStart [::mappedNow] [tq address list Posable.Object.Harbour]]
            close $out
            tq exit
        }}
    }]
} -body {
    lassign [runTethyra $dir carried.tqx] status pid errors
    list $status [readFile $result]
} -result [list 0 [list 0 1 .Posable.Object.Harbour.Pier]\n]

# netCDF-4 files may hold the scene as a string attribute (ncgen's
# "string :tqx", the Python module's setncattr_string) as well as
# characters; the first loads from the command line, the others through
# the console, and an attribute that holds no single text is refused by
# what it holds.
test e2e-netcdf-1.2 {a netCDF-4 scene whose tqx is a string loads; other kinds are named} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun netcdf4]
    set result [file join $dir result.txt]
    set scene {<TQ><Collection label=\"Harbour\"><Collection label=\"Pier\"/></Collection></TQ>}
    foreach {name attribute} [list \
        string.tqx "string :tqx = \"$scene\" ;" \
        characters.tqx ":tqx = \"[string map {Harbour Quay} $scene]\" ;" \
        strings.tqx {string :tqx = "<TQ>", "</TQ>" ;} \
        numbers.tqx {:tqx = 1, 2 ;} \
        empty.tqx {string :tqx = "" ;}] {
        set cdl [file join $dir [file rootname $name].cdl]
        writeFile $cdl "netcdf scene {\n// global attributes:\n\t\t$attribute\n}"
        exec ncgen -k nc4 -o [file join $dir work $name] $cdl
    }
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition \
        [e2eReportDefinition $result] {
        after 1500 {e2eWhen {[llength [tq address list Posable.Object.Harbour]] > 0} {
            set answers [list [tq address list Posable.Object.Harbour]]
            foreach name {characters.tqx strings.tqx numbers.tqx empty.tqx} {
                lappend answers [catch {tq loadobject [file join [pwd] $name]} message] \
                    [string range $message [string first : $message] end]
            }
            lappend answers [tq address list Posable.Object.Quay]
            finish $answers
        }}
    }] \n]
} -body {
    runAndRead $dir $result string.tqx
} -result [list 0 .Posable.Object.Harbour.Pier 0 {} \
               1 {: the netCDF file's tqx attribute holds 2 strings, not one} \
               1 {: the netCDF file's tqx attribute is of type int, not text} \
               1 {: no scene (tqx attribute) in the netCDF file} \
               .Posable.Object.Quay.Pier]

# A scene in a netCDF file whose terrain grid is packed as CF writers pack
# heights (GMT's =ns+s0.5+o100: 16-bit integers with scale_factor,
# add_offset and _FillValue), opened through File > Open: every node reads
# as the height it stands for, ncdump's stored value times scale_factor
# plus add_offset, and the fill value as no data; the same heights stored
# as floats read as they are.

test e2e-netcdf-2.1 {a packed grid reads as the heights it stands for} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun packed]
    set result [file join $dir result.txt]
    set scene [file join $dir work packed.tqx]
    set cdl [file join $dir packed.cdl]
    writeFile $cdl {netcdf packed {
dimensions:
	row = 2 ;
	col = 3 ;
variables:
	short packed(row, col) ;
		packed:scale_factor = 0.5 ;
		packed:add_offset = 100. ;
		packed:_FillValue = -32768s ;
	float plain(row, col) ;
// global attributes:
		:tqx = "<TQ><Object type=\"Zelk\" label=\"packed\" ncvar=\"packed\"/><Object type=\"Zelk\" label=\"plain\" ncvar=\"plain\"/></TQ>" ;
		:cellsize = 10. ;
		:localx = 0. ;
		:localy = 0. ;
		:localz = 0. ;
data:
 packed = _, 0, 10, 20, -50, 7 ;
 plain = 0, 100, 105, 110, 75, 103.5 ;
}}
    exec ncgen -o $scene $cdl
    # ncdump's stored values, and its packing attributes.
    set dump [exec ncdump $scene]
    regexp {packed:scale_factor = ([-0-9.e]+)} $dump -> scale
    regexp {packed:add_offset = ([-0-9.e]+)} $dump -> offset
    regexp {\n packed =([^;]*);} $dump -> stored
    set expected [lmap value [split [string map {" " "" "\n" ""} $stored] ,] {
        expr {$value eq "_" ? "none" : $value * $scale + $offset}
    }]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition @SCENE@ [list $scene]] {
        @WHEN@
        @REPORT@
        # The heights of a tile at its nodes, row by row from the south;
        # "none" where it holds no data. A node's height is its own where
        # the nodes north and east of it hold data: the one node without
        # data is the south-west corner.
        proc heights {label} {
            set values {}
            for {set row 0} {$row < 2} {incr row} {
                for {set col 0} {$col < 3} {incr col} {
                    set z [tq tellObject $label getat [expr {$col * 10.0}] [expr {$row * 10.0}]]
                    lappend values [expr {$z < -1e6 ? "none" : double($z)}]
                }
            }
            return $values
        }
        proc stage {} {
            proc ::tk_getOpenFile {args} {return @SCENE@}
            .menubar.file invoke [.menubar.file index "Open..."]
            e2eWhen {[llength [tq address list Posable.Object]] == 2} {
                finish [list [heights packed] [heights plain]]
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runAndRead $dir $result] status packed plain
    list $status [expr {$packed eq $expected ? "as ncdump" : [list $packed not $expected]}] $plain
} -result {0 {as ncdump} {none 100.0 105.0 110.0 75.0 103.5}}

# Grids as xarray and netCDF4-python write them into a classic file: uint8
# and uint16 heights as signed bytes and shorts with _Unsigned = "true"
# (uint16 with its fill value), float heights whose _FillValue is 1e20 or
# whose missing_value is netCDF's default fill, named on the command line
# as tiles, as a tile of a NetCDF collection and as the steps of a series
# whose time axis counts days since 1900. Every node reads as ncdump's
# stored value decoded (unsigned, the fill values no data), and the
# scene's clock starts at the series' first day, 2024-01-01.
test e2e-netcdf-3.1 {unsigned grids, filled float grids and a dated series read as xarray decodes them} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun decoded]
    set result [file join $dir result.txt]
    set scene [file join $dir work decoded.tqx]
    set xml {<TQ><Object type="Zelk" label="u8" ncvar="h8"/><Object type="Zelk" label="u16" ncvar="h16"/>
<Object type="Zelk" label="filled" ncvar="hf"/><Object type="Zelk" label="missing" ncvar="hm"/>
<Object type="NetCDF" label="kept"><Object type="Zelk" label="inner" ncvar="h8"/></Object>
<Object type="TimeVaryingObject" label="series" ncvar="s16"/></TQ>}
    writeFile [file join $dir decoded.cdl] "netcdf decoded {
dimensions:
	time = 2 ;
	row = 2 ;
	col = 3 ;
variables:
	double time(time) ;
		time:units = \"days since 1900-01-01\" ;
		time:calendar = \"standard\" ;
	byte h8(row, col) ;
		h8:_Unsigned = \"true\" ;
	short h16(row, col) ;
		h16:_Unsigned = \"true\" ;
		h16:_FillValue = -1s ;
	float hf(row, col) ;
		hf:_FillValue = 1.e20f ;
	float hm(row, col) ;
		hm:missing_value = 9.96921e+36f ;
	short s16(time, row, col) ;
		s16:_Unsigned = \"true\" ;
// global attributes:
		:tqx = \"[string map {\" \\\" \n { }} $xml]\" ;
		:cellsize = 10. ;
		:localx = 0. ;
		:localy = 0. ;
		:localz = 0. ;
data:
 time = 45290, 45291 ;
 h8 = 10, -1, -56, -128, 127, 3 ;
 h16 = _, 100, -32768, -2, 300, 5 ;
 hf = 1.e20, 1.5, 2.5, 3.5, 4.5, 5.5 ;
 hm = 9.96921e+36, 7, 8, 9, 10, 11 ;
 s16 = 1, -2, 3, -4, 5, -6, -7, 8, -9, 10, -11, 12 ;
}"
    exec ncgen -o $scene [file join $dir decoded.cdl]
    # ncdump's stored values, decoded as xarray decodes them.
    set dump [exec ncdump $scene]
    proc stored {dump name} {
        regexp "\n $name =(\[^;\]*);" $dump -> values
        split [string map {" " "" "\n" ""} $values] ,
    }
    proc decoded {values span fill} {
        lmap value $values {
            expr {$value eq "_" || $value == $fill ? "none"
                  : double($value < 0 && $span ? $value + $span : $value)}
        }
    }
    set expected [list \
        [decoded [stored $dump h8] 256 {}] [decoded [stored $dump h16] 65536 {}] \
        [decoded [stored $dump hf] 0 1e20] [decoded [stored $dump hm] 0 9.96921e+36] \
        [decoded [stored $dump h8] 256 {}] \
        [decoded [lrange [stored $dump s16] 0 5] 65536 {}] [decoded [lrange [stored $dump s16] 6 end] 65536 {}]]
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @REPORT@ [e2eReportDefinition $result] \
        @WHEN@ $e2eWhenDefinition] {
        @WHEN@
        @REPORT@
        proc heights {object} {
            set values {}
            for {set row 0} {$row < 2} {incr row} {
                for {set col 0} {$col < 3} {incr col} {
                    set z [tq tellObject $object getat [expr {$col * 10.0}] [expr {$row * 10.0}]]
                    lappend values [expr {$z < -1e6 ? "none" : double($z)}]
                }
            }
            return $values
        }
        proc stage {} {
            e2eWhen {[llength [tq address list Posable.Object]] == 6} {
                set series [idOf s16]
                set steps [regexp -all -inline {/object/(\d+)">\d+: series<} [tq htmlInfo object $series]]
                set answers [lmap tile {u8 u16 filled missing kept.inner} {heights $tile}]
                foreach {link id} $steps {
                    lappend answers [heights $id]
                }
                set now [tqtime get]
                lappend answers [expr {$now >= 1704067200 && $now < 1704067200 + 600 ? "2024-01-01" : $now}]
                finish $answers
            }
        }
        after 1500 {e2eWhen {[info exists toglPath(main)]} stage}
    }]
} -body {
    lassign [runAndRead $dir $result decoded.tqx] status u8 u16 filled missing inner step0 step1 day
    set found [list $u8 $u16 $filled $missing $inner $step0 $step1]
    list $status [expr {$found eq $expected ? "as xarray decodes" : [list $found not $expected]}] $day
} -result {0 {as xarray decodes} 2024-01-01}

# A series whose time axis is in a calendar other than the standard ones
# is refused, naming the variable and its units; the other elements of
# the scene load.
test e2e-netcdf-3.2 {a time axis in another calendar is refused, naming its units} -constraints {
    program display ncgen
} -setup {
    set dir [freshRun noleap]
    set result [file join $dir result.txt]
    writeFile [file join $dir noleap.cdl] {netcdf noleap {
dimensions:
	time = 1 ;
	row = 2 ;
	col = 2 ;
variables:
	double time(time) ;
		time:units = "days since 2000-01-01" ;
		time:calendar = "noleap" ;
	float grid(time, row, col) ;
// global attributes:
		:tqx = "<TQ><Object type=\"TimeVaryingObject\" label=\"series\" ncvar=\"grid\"/><Collection label=\"Kept\"/></TQ>" ;
		:cellsize = 10. ;
data:
 time = 1 ;
 grid = 1, 2, 3, 4 ;
}}
    exec ncgen -o [file join $dir work noleap.tqx] [file join $dir noleap.cdl]
    writeFile [file join $dir tethyra Tethyra.conf] [join [list $e2eWhenDefinition [e2eReportDefinition $result] {
        after 1500 {e2eWhen {[llength [tq address list Posable.Object]] > 0} {
            finish [list [tq address list Posable.Object]]
        }}
    }] \n]
} -body {
    lassign [runTethyra $dir noleap.tqx] status pid errors
    list $status [readFile $result] \
        [regexp {variable "time": its calendar "noleap" \(of units "days since 2000-01-01"\)} $errors]
} -result [list 0 [list .Posable.Object.Kept]\n 1]

# Every reader's file as netCDF4-python writes it (classic, 64-bit offset
# and netCDF-4; fixed and unlimited layouts; the fish school's base values
# stored after its targets), cut short at three places as an interrupted
# copy or a full disk leaves it, and loaded as the user loads it: a
# netCDF scene through `tq loadobject`, and plain scenes whose terrain
# tile, series, NetCDF collection, current model, drogue flow, fish
# school, distortion grids and image series name the file. Each cut file
# is refused, the log naming it, its size and the size its header needs;
# the whole files load, and the series' time axis in milliseconds since
# 2024-03-01 12:00 starts the scene's clock there.
testConstraint netcdf4python [expr {![catch {exec /usr/bin/python3 -c "import netCDF4"}]}]
test e2e-netcdf-4.1 {a netCDF file cut short is refused by every reader, naming its size} -constraints {
    program display netcdf4python
} -setup {
    set dir [freshRun cut]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    exec /usr/bin/python3 - $work << {
import sys, os
import numpy as np
import netCDF4
out = sys.argv[1]
rng = np.random.default_rng(105)

def fish(name, form, unlimited):
    data = netCDF4.Dataset(os.path.join(out, name), 'w', format=form)
    data.createDimension('count', None if unlimited else 1000)
    for dimension, size in (('target', 20), ('time', 1), ('position', 3)):
        data.createDimension(dimension, size)
    targets = data.createVariable('targets', 'i1', ('count', 'target'))
    targets[0:1000] = rng.integers(-128, 128, (1000, 20), dtype='i1')
    for variable, kind, value in (('baseTime', 'f8', 5000.0), ('baseUtmZone', 'i4', 27),
                                  ('baseUtmEasting', 'f8', 500000.0), ('baseUtmNorthing', 'f8', 7100000.0)):
        data.createVariable(variable, kind).assignValue(value)
    data.close()

def grids(name, form):
    data = netCDF4.Dataset(os.path.join(out, name), 'w', format=form)
    data.createDimension('time', None)
    data.createDimension('row', 40)
    data.createDimension('col', 50)
    time = data.createVariable('time', 'i8' if form == 'NETCDF4' else 'f8', ('time',))
    time.units = 'milliseconds since 2024-03-01 12:00:00'
    time[0:4] = [0, 100, 200, 300]
    depth = data.createVariable('depth', 'f4', ('time', 'row', 'col'))
    depth[0:4] = rng.uniform(1, 100, (4, 40, 50))
    flat = data.createVariable('flat', 'f4', ('row', 'col'))
    flat[:] = rng.uniform(1, 100, (40, 50))
    data.cellsize = 10.0
    data.tqx = ('<TQ><Object type="TimeVaryingObject" label="series" ncvar="depth"/>'
                '<Object type="Zelk" label="flat" ncvar="flat"/></TQ>')
    data.close()

def currents(name, form):
    data = netCDF4.Dataset(os.path.join(out, name), 'w', format=form)
    for dimension, size in (('time', 3), ('row', 4), ('col', 5), ('Time', 5), ('Count', 10), ('Coordinate', 3)):
        data.createDimension(dimension, size)
    data.createVariable('time', 'f8', ('time',))[:] = [0.0, 100.0, 200.0]
    for variable in ('u', 'v'):
        data.createVariable(variable, 'f4', ('time', 'row', 'col'))[:] = rng.uniform(-1, 1, (3, 4, 5))
    drogues = data.createVariable('Drogues', 'f8', ('Time', 'Count', 'Coordinate'))
    drogues.Timestep = 10
    drogues[:] = rng.uniform(0, 1000, (5, 10, 3))
    data.cellsize = 10.0
    data.localx = 0.0
    data.localy = 0.0
    data.localz = 0.0
    data.close()

def screen(name, form):
    data = netCDF4.Dataset(os.path.join(out, name), 'w', format=form)
    for dimension, size in (('time', 3), ('row', 10), ('column', 10), ('xy', 2)):
        data.createDimension(dimension, size)
    data.createVariable('time', 'f8', ('time',))[:] = [10.0, 20.0, 30.0]
    data.createVariable('grids', 'f4', ('time', 'row', 'column', 'xy'))[:] = rng.uniform(0, 1, (3, 10, 10, 2))
    data.close()

def images(name, form):
    data = netCDF4.Dataset(os.path.join(out, name), 'w', format=form)
    for dimension, size in (('time', 3), ('row', 16), ('column', 16), ('comp', 4)):
        data.createDimension(dimension, size)
    data.createVariable('time', 'f8', ('time',))[:] = [10.0, 20.0, 30.0]
    data.createVariable('images', 'i1', ('time', 'row', 'column', 'comp'))[:] = \
        rng.integers(-128, 128, (3, 16, 16, 4), dtype='i1')
    data.close()

fish('fish_fixed.nc', 'NETCDF3_CLASSIC', False)
fish('fish_unlimited.nc', 'NETCDF3_64BIT_OFFSET', True)
fish('fish_hdf5.nc', 'NETCDF4', False)
grids('grids_classic.tqn', 'NETCDF3_CLASSIC')
grids('grids_offset.tqn', 'NETCDF3_64BIT_OFFSET')
grids('grids_hdf5.tqn', 'NETCDF4')
currents('currents_classic.nc', 'NETCDF3_CLASSIC')
currents('currents_hdf5.nc', 'NETCDF4')
screen('screen_offset.nc', 'NETCDF3_64BIT_OFFSET')
images('images_classic.nc', 'NETCDF3_CLASSIC')
}
    # The scenes that name a file as each reader reads it.
    proc namingScene {file} {
        set f [list $file]
        switch -glob -- $file {
            *fish_* {return "<TQ><Object type=\"FishSchool\" label=\"school\" targetfile=\"$file\"/></TQ>"}
            *grids_* {return "<TQ><Object type=\"Zelk\" label=\"tile\" ncvar=\"flat\" ncfile=\"$file\"/>\
                <Object type=\"TimeVaryingObject\" label=\"steps\" ncvar=\"depth\" ncfile=\"$file\"/>\
                <Object type=\"NetCDF\" label=\"kept\" ncfile=\"$file\"><Object type=\"Zelk\" label=\"inner\"\
                ncvar=\"flat\"/></Object></TQ>"}
            *currents_* {return "<TQ><Object type=\"Current\" ncfile=\"$file\"><Layer/></Object>\
                <Object type=\"Flow\" label=\"drogues\" ncfile=\"$file\" length=\"2\"/></TQ>"}
            *screen_* {return "<TQ><Object type=\"TextureScreen\" label=\"screen\" texturefile=\"photo.tif\"\
                distortion_grid_file=\"$file\"/></TQ>"}
            *images_* {return "<TQ><Texture filename=\"$file\" label=\"images\"/></TQ>"}
        }
    }
    # What each reader reads of a file: messages naming it, one each.
    proc readersOf {file} {
        switch -glob -- $file {
            grids* {return 4}
            currents* {return 2}
            default {return 1}
        }
    }
    writeTiff [file join $work photo.tif] 4 4 {200 0 0}
    set loads {}
    set cuts {}
    foreach file [lsort [glob -tails -directory $work *.nc *.tqn]] {
        set whole [file size [file join $work $file]]
        set in [open [file join $work $file] rb]
        set bytes [read $in]
        close $in
        foreach cut [list 8 100 [expr {$whole / 3}]] {
            set name "cut$cut-$file"
            set out [open [file join $work $name] wb]
            puts -nonewline $out [string range $bytes 0 end-$cut]
            close $out
            writeFile [file join $work $name.tqx] [namingScene $name]
            lappend loads [file join $work $name.tqx]
            if {[string match grids* $file]} {
                lappend loads [file join $work $name]
            }
            lappend cuts [file join $work $name] [expr {$whole - $cut}] $whole [readersOf $file]
        }
        writeFile [file join $work whole-$file.tqx] [namingScene $file]
    }
    writeFile [file join $dir tethyra Tethyra.conf] [string map [list @LOADS@ [list $loads] @WORK@ [list $work]] \
        [e2eStagedRun $result {} {
            # The scene on the command line set the clock to its series'
            # start.
            set answers {}
            e2eWhen {[llength [tq address list Posable.Object]] > 0} {
                set now [tqtime get]
                lappend answers [expr {$now >= 1709294400 && $now < 1709294400 + 600 ? "2024-03-01 12:00" : $now}]
                foreach load @LOADS@ {
                    catch {tq loadobject $load}
                }
                foreach whole [lsort [glob -directory @WORK@ whole-*.tqx]] {
                    lappend answers [catch {tq loadobject $whole} message]
                }
                finish $answers
            }
        }]]
} -body {
    lassign [runTethyra $dir grids_hdf5.tqn] status pid errors
    set missing {}
    foreach {path size whole readers} $cuts {
        set said [regexp -all -inline [string cat {the netCDF file } [string map {. \\.} $path] \
            { is (\d+) bytes long, but its header places data up to (\d+) bytes: it was cut short}] $errors]
        set named 0
        foreach {all long needs} $said {
            incr named [expr {$long == $size && $needs > $size && $needs <= $whole}]
        }
        if {$named < $readers} {
            lappend missing [list [file tail $path] $named of $readers]
        }
    }
    list $status $missing [readFile $result] \
        [regexp -all {the netCDF file [^ ]*/(whole-)?[a-z]+_[a-z0-9]+\.(nc|tqn) is} $errors]
} -result [list 0 {} [list {2024-03-01 12:00} 0 0 0 0 0 0 0 0 0 0]\n 0]

# A hill's precomputed normals (components times 32767, as the tile
# computes them) stored raw, labelled the CF way with scale_factor 1/32767
# (what xarray writes for unit normals packed into 16 bits), and left out
# (the tile computes them): each scene opened alone on the command line
# draws the same picture, once it has settled. Labelled normals read as
# their decoded -1 to 1, rounded to -1, 0 or 1, lit the hill as facets.
test e2e-netcdf-5.1 {normals raw, labelled with their scale and absent draw the same picture} -constraints {
    program display netcdf4python
} -setup {
    set dir [freshRun normals]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    exec /usr/bin/python3 - $work << {
import sys, os
import numpy as np
import netCDF4
n, size = 60, 10.0
y, x = np.mgrid[0:n, 0:n]
heights = (100 + 80 * np.exp(-((x - 30) ** 2 + (y - 25) ** 2) / 150.0)).astype('f4')
h = np.abs(heights.astype('f8'))
# As the tile computes them: from each node to its east and north nodes,
# the last column and the top row copying their neighbours.
dx = (h[:-1, :-1] - h[:-1, 1:])
dy = (h[:-1, :-1] - h[1:, :-1])
length = np.sqrt(size * size + dx * dx + dy * dy)
normals = np.zeros((n, n, 3), dtype='i2')
normals[:-1, :-1, 0] = np.trunc(32767.0 * dx / length)
normals[:-1, :-1, 1] = np.trunc(32767.0 * dy / length)
normals[:-1, :-1, 2] = np.trunc(32767.0 * size / length)
normals[:-1, -1] = normals[:-1, -2]
normals[-1, :] = normals[-2, :]
for name in ('raw', 'labelled', 'absent'):
    data = netCDF4.Dataset(os.path.join(sys.argv[1], name + '.tqn'), 'w')
    for dimension, length in (('row', n), ('col', n), ('three', 3)):
        data.createDimension(dimension, length)
    data.createVariable('depth', 'f4', ('row', 'col'))[:] = heights
    element = '<Object type="Zelk" label="hill" ncvar="depth"/>'
    if name != 'absent':
        norms = data.createVariable('norms', 'i2', ('row', 'col', 'three'))
        if name == 'labelled':
            norms.scale_factor = 1 / 32767
            norms[:] = normals / 32767.0
        else:
            norms[:] = normals
        element = '<Object type="Zelk" label="hill" ncvar="depth" ncnorms="norms"/>'
    data.cellsize = size
    data.localx = 0.0
    data.localy = 0.0
    data.localz = 0.0
    data.tqx = '<TQ>' + element + '</TQ>'
    data.close()
}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result $e2ePictureDefinition {
        # Settled: the same lit picture read five times running, a second
        # apart in all (two alike may both come before a busy machine's
        # refining pass).
        set ::last {}
        set ::alike 0
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            if {$::last ne $previous || ![llength [lsearch -all -not -regexp $::last {^(#000000 ?)*$}]]} {
                set ::alike 0
            }
            expr {[incr ::alike] >= 5}
        }
        e2eWhen {[llength [tq address list Posable.Object]] > 0} {
            tqtime stop
            tq widgets off
            whenSeen {[steady]} {finish [list $::last]}
        }
    }]
} -body {
    set pictures {}
    foreach name {raw labelled absent} {
        lassign [runAndRead $dir $result $name.tqn] status picture
        lappend pictures $picture
    }
    # Pixels of the hill, and those of each picture unlike the raw one's.
    proc unlike {a b} {
        set differ 0
        set lit 0
        foreach rowA $a rowB $b {
            foreach wordA $rowA wordB $rowB {
                incr lit [expr {$wordA ne "#000000"}]
                incr differ [expr {$wordA ne $wordB}]
            }
        }
        list $lit $differ
    }
    lassign $pictures raw labelled absent
    lassign [unlike $raw $labelled] lit labelledDiffer
    lassign [unlike $raw $absent] lit absentDiffer
    list [expr {$lit > 1000}] [expr {$labelledDiffer <= $lit / 200 ? "same" : "$labelledDiffer of $lit differ"}] \
        [expr {$absentDiffer <= $lit / 200 ? "same" : "$absentDiffer of $lit differ"}]
} -result {1 same same}

# Configuration-file text that defines, in the program, openThrough: File
# > Open... with the file dialog answering the file given; the text of the
# message dialog it showed (read, then closed), or {}.
set openDefinition {
    proc ::watchDialog {} {
        set w .__tk__messagebox
        if {[winfo exists $w] && [winfo ismapped $w]} {
            set ::shown [$w.msg cget -text]
            $w.ok invoke
            return
        }
        set ::watching [after 50 ::watchDialog]
    }
    proc ::openThrough {file} {
        set ::target $file
        proc ::tk_getOpenFile {args} {return $::target}
        set ::shown {}
        ::watchDialog
        .menubar.file invoke [.menubar.file index "Open..."]
        after cancel $::watching
        return $::shown
    }
}

# A 30 by 40 grid with a global history of 20 MB (tools append to it), as
# netCDF4-python writes it in every format, and a classic scene whose tqx
# holds 19 MB of scene XML (a tile and three whale tracks of 100,000
# positions): the scene opened on the command line, the files named by a
# plain scene opened through File > Open (classic, 64-bit offset) and by
# one loaded through `tq loadobject` (64-bit data as a tile, netCDF-4 as
# a collection's tile). Every tile loads, each node the height
# xarray decodes.
test e2e-netcdf-6.1 {classic files whose header is longer than 16 MiB load in every way} -constraints {
    program display netcdf4python
} -setup {
    set dir [freshRun longheader]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    exec /usr/bin/python3 - $work << {
import sys, os
import numpy as np
import netCDF4
out = sys.argv[1]
heights = (np.arange(1200).reshape(30, 40) * 0.25 + 50).astype('f4')
line = 'Tue Mar  5 12:00:00 2024: ncap2 -O -s "flat=flat*1" long_header.nc long_header.nc\n'
history = (line * (20000000 // len(line) + 1))[:20000000]
def grid(path, form):
    data = netCDF4.Dataset(os.path.join(out, path), 'w', format=form)
    data.createDimension('row', 30)
    data.createDimension('col', 40)
    data.createVariable('flat', 'f4', ('row', 'col'))[:] = heights
    data.cellsize = 10.0
    data.localx = 0.0
    data.localy = 0.0
    data.localz = 0.0
    return data
for form in ('NETCDF3_CLASSIC', 'NETCDF3_64BIT_OFFSET', 'NETCDF3_64BIT_DATA', 'NETCDF4'):
    data = grid('long_' + form + '.nc', form)
    data.history = history
    data.close()
positions = ''.join('<Position position="%.1f %.1f -20.0" orientation="0 0 0"/>' % (i % 400, i // 400 % 300)
                    for i in range(100000))
data = grid('long_scene.tqn', 'NETCDF3_CLASSIC')
data.tqx = ('<TQ><Object type="Zelk" label="inscene" ncvar="flat"/>' +
            ''.join('<Object type="WhalePath" label="whale%d">%s</Object>' % (k, positions) for k in range(3)) +
            '</TQ>')
data.close()
import xarray
data = xarray.open_dataset(os.path.join(out, 'long_NETCDF3_CLASSIC.nc'), engine='netcdf4')
with open(os.path.join(out, 'expected.txt'), 'w') as expected:
    expected.write(' '.join(repr(float(v)) for v in data['flat'].values.ravel()))
data.close()
}
    set expected [readFile [file join $work expected.txt]]
    writeFile [file join $work opened.tqx] {<TQ><Object type="Zelk" label="classic" ncvar="flat" ncfile="long_NETCDF3_CLASSIC.nc"/><Object type="Zelk" label="offset" ncvar="flat" ncfile="long_NETCDF3_64BIT_OFFSET.nc"/></TQ>}
    writeFile [file join $work loaded.tqx] {<TQ><Object type="Zelk" label="cdf5" ncvar="flat" ncfile="long_NETCDF3_64BIT_DATA.nc"/><Object type="NetCDF" label="kept" ncfile="long_NETCDF4.nc"><Object type="Zelk" label="hdf5" ncvar="flat"/></Object></TQ>}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result [string cat $openDefinition {
        # A tile's heights at its nodes, row by row from the south.
        proc ::heights {label} {
            set values {}
            for {set row 0} {$row < 30} {incr row} {
                for {set col 0} {$col < 40} {incr col} {
                    set z [tq tellObject $label getat [expr {$col * 10.0}] [expr {$row * 10.0}]]
                    lappend values [expr {$z < -1e6 ? "nan" : double($z)}]
                }
            }
            return $values
        }
        proc ::objectCount {} {
            llength [tq address list Posable.Object]
        }
    }] {
        e2eWhen {[objectCount] == 4} {
            set ::answers [list [objectCount] [openThrough [file join [pwd] opened.tqx]]]
            lappend ::answers [catch {tq loadobject loaded.tqx} message] $message [objectCount]
            foreach tile {inscene classic offset cdf5 kept.hdf5} {
                lappend ::answers [expr {[catch {heights $tile} values] ? "no $tile" : $values}]
            }
            finish $::answers
        }
    }]
} -body {
    set answers [runAndRead $dir $result long_scene.tqn]
    lassign $answers status before shown code message after
    set tiles [lmap heights [lrange $answers 6 end] {
        expr {$heights eq $expected ? "as xarray decodes" : [lrange $heights 0 5]}
    }]
    list $status $before $shown $code $message $after $tiles
} -result [list 0 4 {} 0 {} 8 [lrepeat 5 {as xarray decodes}]]

# The hill's normals as the tile computes them, stored as netCDF4-python
# writes a user's tools' output: raw; labelled with a packing that
# changes nothing (scale_factor 1, add_offset 0, or both); and, with a
# 6 by 6 hole where the heights hold their _FillValue, with the normals'
# own _FillValue -32768 over the hole, raw and packed as unit normals
# (1/32767). Opened one after another in one viewer (the first on the
# command line, one through File > Open, the rest through `tq
# loadobject`, the scene cleared between them): once settled, the
# labelled ones draw the raw one's picture, and the holed ones the
# picture of the holed grid whose normals the tile computes. A series
# whose middle step has the hole loads all three steps, answering
# success.
test e2e-netcdf-6.2 {normals labelled with a packing that changes nothing or holding no data at the grid's holes draw as the tile's own} -constraints {
    program display netcdf4python
} -setup {
    set dir [freshRun normalforms]
    set work [file join $dir work]
    set result [file join $dir result.txt]
    exec /usr/bin/python3 - $work << {
import sys, os
import numpy as np
import netCDF4
out = sys.argv[1]
n, size = 60, 10.0
y, x = np.mgrid[0:n, 0:n]
full = (100 + 80 * np.exp(-((x - 30) ** 2 + (y - 25) ** 2) / 150.0)).astype('f4')
holed = full.copy()
holed[40:46, 10:16] = np.nan
hole = np.zeros((n, n, 3), dtype=bool)
hole[40:46, 10:16] = True
# As the tile computes them (no data a height of 0): from each node to its
# east and north nodes, the last column and the top row copying their
# neighbours.
def normalsOf(heights):
    h = np.abs(np.nan_to_num(heights.astype('f8')))
    dx = h[:-1, :-1] - h[:-1, 1:]
    dy = h[:-1, :-1] - h[1:, :-1]
    length = np.sqrt(size * size + dx * dx + dy * dy)
    normals = np.zeros((n, n, 3), dtype='i2')
    normals[:-1, :-1, 0] = np.trunc(32767.0 * dx / length)
    normals[:-1, :-1, 1] = np.trunc(32767.0 * dy / length)
    normals[:-1, :-1, 2] = np.trunc(32767.0 * size / length)
    normals[:-1, -1] = normals[:-1, -2]
    normals[-1, :] = normals[-2, :]
    return normals
def scene(name, heights, label=None, dims=('row', 'col', 'three')):
    data = netCDF4.Dataset(os.path.join(out, name + '.tqn'), 'w')
    for dimension, length in (('time', 3), ('row', n), ('col', n), ('three', 3)):
        data.createDimension(dimension, length)
    data.createVariable('depth', 'f4', dims[:-1], fill_value=-9999.0)[:] = np.ma.masked_invalid(heights)
    data.cellsize = size
    data.localx = 0.0
    data.localy = 0.0
    data.localz = 0.0
    norms = None
    if label is not None:
        norms = data.createVariable('norms', 'i2', dims, fill_value=-32768)
        for attribute, value in label.items():
            norms.setncattr(attribute, value)
        data.tqx = '<TQ><Object type="Zelk" label="hill" ncvar="depth" ncnorms="norms"/></TQ>'
    else:
        data.tqx = '<TQ><Object type="Zelk" label="hill" ncvar="depth"/></TQ>'
    return data, norms
raw = normalsOf(full)
for name, label in (('raw', {}), ('scale1', {'scale_factor': 1.0}), ('offset0', {'add_offset': 0.0}),
                    ('both', {'scale_factor': 1.0, 'add_offset': 0.0})):
    data, norms = scene(name, full, label)
    norms[:] = raw
    data.close()
data, norms = scene('holedAbsent', holed)
data.close()
normals = normalsOf(holed)
data, norms = scene('holedRaw', holed, {})
norms[:] = np.ma.masked_array(normals, hole)
data.close()
data, norms = scene('holedUnit', holed, {'scale_factor': 1 / 32767})
norms[:] = np.ma.masked_array(normals / 32767.0, hole)
data.close()
data, norms = scene('series', np.stack([full, holed, full]), {}, ('time', 'row', 'col', 'three'))
time = data.createVariable('time', 'f8', ('time',))
time.units = 'hours since 2024-01-01 00:00:00'
time[:] = [0, 1, 2]
norms[:] = np.ma.masked_array(np.stack([raw, normals, raw]), np.stack([hole & False, hole, hole & False]))
data.tqx = '<TQ><Object type="TimeVaryingObject" label="steps" ncvar="depth" ncnorms="norms"/></TQ>'
data.close()
}
    writeFile [file join $dir tethyra Tethyra.conf] [e2eStagedRun $result [string cat $e2ePictureDefinition \
                                                                          $openDefinition {
        # Settled: the same lit picture read five times running, a second
        # apart in all.
        proc ::steady {} {
            set previous $::last
            set ::last [mainPicture]
            if {$::last ne $previous || ![llength [lsearch -all -not -regexp $::last {^(#000000 ?)*$}]]} {
                set ::alike 0
            }
            expr {[incr ::alike] >= 5}
        }
        proc ::objectCount {} {
            llength [tq address list Posable.Object]
        }
        # Its picture once settled; a scene that brought nothing, none.
        proc ::settled {} {
            set ::last {}
            set ::alike 0
            if {[objectCount] == 0} {
                lappend ::pictures {}
                nextScene
                return
            }
            whenSeen {[steady]} {
                lappend ::pictures $::last
                nextScene
            }
        }
        proc ::nextScene {} {
            if {![llength $::scenes]} {
                set answer [list [catch {tq loadobject series.tqn} message] $message]
                set steps [regexp -all -inline {/object/(\d+)">\d+: steps<} [tq htmlInfo object [idOf depth]]]
                finish [list $::pictures $::shown $answer [expr {[llength $steps] / 2}]]
                return
            }
            set ::scenes [lassign $::scenes scene]
            tq clearScene
            e2eWhen {[objectCount] == 0} [list ::openScene $scene]
        }
        proc ::openScene {scene} {
            if {$scene eq "holedRaw.tqn"} {
                lappend ::shown [openThrough [file join [pwd] $scene]]
            } else {
                catch {tq loadobject $scene}
            }
            settled
        }
    }] {
        tqtime stop
        tq widgets off
        set ::pictures {}
        set ::shown {}
        set ::scenes {scale1.tqn offset0.tqn both.tqn holedAbsent.tqn holedRaw.tqn holedUnit.tqn}
        e2eWhen {[objectCount] > 0} settled
    }]
} -body {
    lassign [runAndRead $dir $result raw.tqn] status pictures shown answer steps
    # The pixels of the hill, and how many of them differ.
    proc differing {a b} {
        set differ 0
        set lit 0
        foreach rowA $a rowB $b {
            foreach wordA $rowA wordB $rowB {
                incr lit [expr {$wordA ne "#000000"}]
                incr differ [expr {$wordA ne $wordB}]
            }
        }
        expr {$lit > 1000 && $differ <= $lit / 200 ? "same" : "$differ of $lit differ"}
    }
    lassign $pictures raw scale1 offset0 both holedAbsent holedRaw holedUnit
    list $status [llength $pictures] [differing $raw $scale1] [differing $raw $offset0] [differing $raw $both] \
        [expr {[differing $raw $holedAbsent] ne "same"}] [differing $holedAbsent $holedRaw] \
        [differing $holedAbsent $holedUnit] $shown $answer $steps
} -result {0 7 same same same 1 same same {{}} {0 {}} 3}

file delete -force $base
cleanupTests
