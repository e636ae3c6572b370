# Each top-level source folder is one static library, named tethyra_<folder>,
# made of every source file in it (and, for engine/, in its concern
# folders), so that a new class pair is picked up without editing the
# build. What a folder may use is declared where the library is made (the
# top-level CMakeLists.txt) and checked for its includes by the ctest entry
# layout.includes (cmake/LayoutRules.py). The program entry (main/main.cpp)
# stays out of the libraries.
function(tethyra_folder_library folder)
  string(REPLACE "/" "_" name ${folder})
  file(GLOB found CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c
    ${CMAKE_SOURCE_DIR}/${folder}/*/*.cpp)
  list(REMOVE_ITEM found ${CMAKE_SOURCE_DIR}/main/main.cpp)
  if(NOT found)
    message(FATAL_ERROR "folder ${folder} has no sources")
  endif()
  add_library(tethyra_${name} STATIC ${found})
  target_include_directories(tethyra_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY TETHYRA_FOLDER_LIBRARIES tethyra_${name})
endfunction()

# Links every folder library into a program as a whole archive: the
# program exports them all to the chart module it loads later, and their
# static records (event types, glyphs, address nodes) must all be there.
# One archive holds the objects of them all (a library in a cycle appears
# twice on a link line, and twice whole would define everything twice);
# the folder libraries follow it for their own dependencies.
function(tethyra_link_whole_program target)
  if(NOT TARGET tethyra_program)
    get_property(libraries GLOBAL PROPERTY TETHYRA_FOLDER_LIBRARIES)
    set(objects)
    foreach(library IN LISTS libraries)
      list(APPEND objects $<TARGET_OBJECTS:${library}>)
    endforeach()
    add_library(tethyra_program STATIC ${objects})
    set_target_properties(tethyra_program PROPERTIES LINKER_LANGUAGE CXX)
  endif()
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tethyra_program>"
    tethyra_all)
endfunction()
