# Scene folders for the tests that save scenes and load them back
# (roundtrip.test, elements.test): writing and reading their files, idle
# passes, emptying the scene, netCDF files made by ncgen, a small TIFF, and
# the terrain tile, vehicle log and netCDF models their scenes name.

proc writeFile {path text} {
    file mkdir [file dirname $path]
    set out [open $path w]
    fconfigure $out -translation lf
    puts -nonewline $out $text
    close $out
    return $path
}

proc readFile {path} {
    if {![file exists $path]} {
        return {}
    }
    set in [open $path]
    set text [read $in]
    close $in
    return $text
}

proc settle {passes} {
    for {set i 0} {$i < $passes} {incr i} {
        .main idleCallBack
    }
}

# Empties the scene as a script does: clearScene, then idle passes until
# nothing is left to address (a generous cap for a busy machine).
proc clearAll {} {
    tq clearScene
    for {set i 0} {$i < 200} {incr i} {
        .main idleCallBack
        if {![llength [tq address list Posable.Object]]} {
            break
        }
        after 10
    }
}

# The netCDF file ncgen makes of the CDL text, beside it.
proc ncgen {folder name cdl} {
    set source [writeFile [file join $folder $name.cdl] $cdl]
    exec ncgen -o [file join $folder $name.nc] $source
}

# A plain blue 16 x 16 TIFF (uncompressed RGB).
proc writeTiff {path} {
    set entries {{256 3 1 16} {257 3 1 16} {258 3 3 122} {259 3 1 1} {262 3 1 2}
        {273 4 1 128} {277 3 1 3} {278 3 1 16} {279 4 1 768}}
    set tiff [binary format a2si II 42 8][binary format s [llength $entries]]
    foreach entry $entries {
        append tiff [binary format ssii {*}$entry]
    }
    append tiff [binary format is3 0 {8 8 8}] [string repeat [binary format c3 {0 0 -56}] 256]
    file mkdir [file dirname $path]
    set out [open $path wb]
    puts -nonewline $out $tiff
    close $out
}

# A terrain tile and the same tile later.
set tile "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 100 200 -50\n1 2 3\n4 -5 0\n"
set later "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 100 200 -50\n7 8 9\n4 -5 0\n"

# A REMUS vehicle log, a line that is no record among its records.
set remusLog "12.5, 0, 10:20:30.5, 3, 43.5, -70.25,\nnot a record\n13.5, 0, 10:20:31.5, 3, 43.5001, -70.25,\n"

# A current model with two sigma levels, tides and a bottom; drogue
# tracks; a netCDF collection of tiles with normals and a series.
set currentCdl {netcdf model {
dimensions:
 time = 2 ;
 sigma = 2 ;
 row = 3 ;
 col = 3 ;
variables:
 double time(time) ;
 float u(time, sigma, row, col) ;
  u:units = "m/s" ;
 float v(time, sigma, row, col) ;
 float sigma(sigma) ;
 float tides(time, row, col) ;
 float bottom(row, col) ;
 :localx = 100. ;
 :localy = 200. ;
 :localz = 5. ;
 :cellsize = 10.f ;
 :tqx = "<TQ/>" ;
data:
 time = 0, 100 ;
 u = 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2,
     1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2 ;
 v = 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
     0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 ;
 sigma = 0, 1 ;
 tides = 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1 ;
 bottom = -20, -20, -20, -21, -21, -21, -22, -22, -22 ;
}
}
set drogueCdl {netcdf drogues {
dimensions:
 Time = 2 ;
 Count = 2 ;
 Coordinate = 3 ;
variables:
 double Drogues(Time, Count, Coordinate) ;
  Drogues:Timestep = 10 ;
 :tqx = "<TQ/>" ;
data:
 Drogues = 1000, 2000, 0, 1010, 2001, -1, 1001, 2000, 0, 1011, 2001, -1 ;
}
}
set tilesCdl {netcdf tiles {
dimensions:
 row = 2 ;
 col = 3 ;
 time = 2 ;
 three = 3 ;
variables:
 float depth(row, col) ;
 float series(time, row, col) ;
 short norms(row, col, three) ;
 double time(time) ;
 :localx = 100.0 ;
 :localy = 200.0 ;
 :cellsize = 10.0 ;
 :tqx = "<TQ/>" ;
data:
 depth = 1, 2, 3, 4, 5, 6.5 ;
 series = 1, 1, 1, 1, 1, 1, 7, 8, 9, 10, 11, 12 ;
 norms = 0,0,32767, 1,2,3, 4,5,6, 7,8,9, 10,11,12, 13,14,15 ;
 time = 10, 20 ;
}
}
