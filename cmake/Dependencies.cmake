# Debian 12 packages, wrapped as imported targets.
find_package(PkgConfig REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLUT REQUIRED)
find_package(GLEW REQUIRED)
find_package(TIFF REQUIRED)
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(Threads REQUIRED)
find_package(X11 REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)

find_path(TCL_INCLUDE_DIR tcl.h PATHS /usr/include/tcl8.6 REQUIRED)
find_library(TCL_LIB NAMES tcl8.6 REQUIRED)
find_library(TK_LIB NAMES tk8.6 REQUIRED)
find_path(TOGL_INCLUDE_DIR togl.h REQUIRED)
find_library(TOGL_LIB NAMES Togl REQUIRED)

add_library(Tethyra::Tcl INTERFACE IMPORTED)
target_include_directories(Tethyra::Tcl INTERFACE ${TCL_INCLUDE_DIR})
target_link_libraries(Tethyra::Tcl INTERFACE ${TCL_LIB})

add_library(Tethyra::Tk INTERFACE IMPORTED)
target_link_libraries(Tethyra::Tk INTERFACE ${TK_LIB} Tethyra::Tcl X11::X11)

add_library(Tethyra::Togl INTERFACE IMPORTED)
target_include_directories(Tethyra::Togl INTERFACE ${TOGL_INCLUDE_DIR})
target_link_libraries(Tethyra::Togl INTERFACE ${TOGL_LIB} Tethyra::Tk)

add_library(Tethyra::GL INTERFACE IMPORTED)
target_link_libraries(Tethyra::GL INTERFACE OpenGL::GL OpenGL::GLU OpenGL::GLX
  GLUT::GLUT GLEW::GLEW)

# SDL's headers only: the program opens the library when first used
# (engine/base/SdlLibrary), so start-up does not load it and its sound libraries.
add_library(Tethyra::SDL INTERFACE IMPORTED)
target_include_directories(Tethyra::SDL INTERFACE ${SDL_INCLUDE_DIRS})
target_compile_options(Tethyra::SDL INTERFACE ${SDL_CFLAGS_OTHER})
target_link_libraries(Tethyra::SDL INTERFACE ${CMAKE_DL_LIBS})

add_library(Tethyra::TIFF INTERFACE IMPORTED)
target_link_libraries(Tethyra::TIFF INTERFACE TIFF::TIFF)
add_library(Tethyra::JPEG INTERFACE IMPORTED)
target_link_libraries(Tethyra::JPEG INTERFACE JPEG::JPEG)

# GCTP does the projections. Its header is included as <gctp/proj.h>
# without gctp's own include folder, whose proj.h would hide PROJ's.
find_library(GCTP_LIB NAMES gctp REQUIRED)
add_library(Tethyra::GCTP INTERFACE IMPORTED)
target_link_libraries(Tethyra::GCTP INTERFACE ${GCTP_LIB} m)

# PROJ is the reference that tests and benchmarks compare projections with.
pkg_check_modules(PROJ REQUIRED IMPORTED_TARGET proj)
add_library(Tethyra::PROJ INTERFACE IMPORTED)
target_link_libraries(Tethyra::PROJ INTERFACE PkgConfig::PROJ)

# netCDF's C headers only: the program opens the library when first used
# (engine/base/NetcdfLibrary), so start-up does not map it and the HDF5, curl
# and TLS libraries it brings.
find_path(NETCDF_INCLUDE_DIR netcdf.h REQUIRED)
add_library(Tethyra::NetCDFHeaders INTERFACE IMPORTED)
target_include_directories(Tethyra::NetCDFHeaders INTERFACE ${NETCDF_INCLUDE_DIR})
target_link_libraries(Tethyra::NetCDFHeaders INTERFACE ${CMAKE_DL_LIBS})

# netCDF linked, with its legacy C++ interface (no pkg-config file): for the
# tests, benchmarks and fuzz harnesses that write netCDF fixtures.
find_path(NETCDFCPP_INCLUDE_DIR netcdfcpp.h REQUIRED)
find_library(NETCDFCPP_LIB NAMES netcdf_c++ REQUIRED)
find_library(NETCDF_LIB NAMES netcdf REQUIRED)
add_library(Tethyra::NetCDF INTERFACE IMPORTED)
target_include_directories(Tethyra::NetCDF INTERFACE ${NETCDFCPP_INCLUDE_DIR})
target_link_libraries(Tethyra::NetCDF INTERFACE ${NETCDFCPP_LIB} ${NETCDF_LIB})

# FFmpeg's headers only for the core library: its movie reader and writer
# open the libraries at the first movie (kelp/FFmpegLibrary.h), so start-up
# does not map the codecs and what they bring. Tests that write or read
# movies of their own link it.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswscale
  libswresample)
add_library(Tethyra::FFmpegHeaders INTERFACE IMPORTED)
target_include_directories(Tethyra::FFmpegHeaders SYSTEM INTERFACE ${FFMPEG_INCLUDE_DIRS})
target_link_libraries(Tethyra::FFmpegHeaders INTERFACE ${CMAKE_DL_LIBS})
add_library(Tethyra::FFmpeg INTERFACE IMPORTED)
target_link_libraries(Tethyra::FFmpeg INTERFACE PkgConfig::FFMPEG)

# SDL_mixer's headers only: the movie textures open it with their first
# movie (engine/base/SdlMixerLibrary.h).
find_path(SDL_MIXER_INCLUDE_DIR SDL_mixer.h PATH_SUFFIXES SDL REQUIRED)
add_library(Tethyra::SDLMixerHeaders INTERFACE IMPORTED)
target_include_directories(Tethyra::SDLMixerHeaders INTERFACE ${SDL_MIXER_INCLUDE_DIR})
