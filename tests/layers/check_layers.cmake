# The layering of src/: the top-level CMakeLists.txt lists the components
# (the folders of src/, each one static library zentor_<folder>) in
# dependency order. A file under src/<folder> may include headers of its own
# folder and of folders listed before it, never of one listed after it.
# Every folder of src/ but bin/ (the programs, which may include anything)
# must be listed and make its own library.
#
# Run by CTest (test "layers"), or by hand: cmake -P tests/layers/check_layers.cmake
cmake_minimum_required(VERSION 3.25)

get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)

file(READ "${source_dir}/CMakeLists.txt" top_level)
if(NOT top_level MATCHES "set\\(ZENTOR_COMPONENTS([^)]*)\\)")
  message(FATAL_ERROR "CMakeLists.txt sets no ZENTOR_COMPONENTS")
endif()
string(REGEX REPLACE "[ \t\r\n]+" ";" components "${CMAKE_MATCH_1}")
list(FILTER components EXCLUDE REGEX "^$")

set(faults "")

file(GLOB folders LIST_DIRECTORIES true RELATIVE "${source_dir}/src" "${source_dir}/src/*")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${source_dir}/src/${folder}" OR folder STREQUAL "bin")
    continue()
  endif()
  if(NOT folder IN_LIST components)
    list(APPEND faults "src/${folder} is not among the components of CMakeLists.txt")
  endif()
  set(library_list "${source_dir}/src/${folder}/CMakeLists.txt")
  if(EXISTS "${library_list}")
    file(READ "${library_list}" library_text)
  else()
    set(library_text "")
  endif()
  if(NOT library_text MATCHES "zentor_add_component\\(${folder}[ \t\r\n]" OR library_text MATCHES "add_library")
    list(APPEND faults "src/${folder} does not make exactly one library, zentor_${folder}")
  endif()
endforeach()

foreach(component IN LISTS components)
  list(FIND components "${component}" own_place)
  file(GLOB_RECURSE sources RELATIVE "${source_dir}"
       "${source_dir}/src/${component}/*.h" "${source_dir}/src/${component}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source_dir}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${include}")
      list(FIND components "${included}" included_place)
      if(included_place GREATER own_place)
        string(STRIP "${include}" include)
        list(APPEND faults "${source}: ${include} (${included} comes after ${component})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " listed)
  message(FATAL_ERROR "The layers of src/ do not hold:\n  ${listed}")
endif()
list(LENGTH components count)
message(STATUS "The layers of src/ hold: ${count} components, no include runs up the order.")
