# Reads cmake/layers.txt and makes one library per layer, nv_<layer>, from the
# sources of its folders; each layer links the layers it may use. The same
# table drives the layer test (tools/layercheck), so the map of allowed
# includes exists once.

set(NV_LAYER_TABLE "${CMAKE_SOURCE_DIR}/cmake/layers.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${NV_LAYER_TABLE}")

# nv_read_layers(): sets NV_LAYERS, and NV_LAYER_<name>_FOLDERS / _USES.
macro(nv_read_layers)
  file(STRINGS "${NV_LAYER_TABLE}" _lines)
  set(NV_LAYERS)
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(_line STREQUAL "" OR _line MATCHES "^#")
      continue()
    endif()
    string(REPLACE "|" ";" _fields "${_line}")
    list(GET _fields 0 _name)
    list(GET _fields 1 _folders)
    list(GET _fields 2 _uses)
    string(STRIP "${_name}" _name)
    string(STRIP "${_folders}" _folders)
    string(STRIP "${_uses}" _uses)
    separate_arguments(_folders UNIX_COMMAND "${_folders}")
    separate_arguments(_uses UNIX_COMMAND "${_uses}")
    list(APPEND NV_LAYERS ${_name})
    set(NV_LAYER_${_name}_FOLDERS ${_folders})
    set(NV_LAYER_${_name}_USES ${_uses})
  endforeach()
endmacro()

# The sources of a layer: <folder>/*.cpp of each folder ("*/ui" takes every
# ui subfolder); a main.cpp is a program's entry and stays out.
function(nv_layer_sources layer out)
  set(sources)
  foreach(folder IN LISTS NV_LAYER_${layer}_FOLDERS)
    if(folder STREQUAL "*/ui")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp)
      list(FILTER found INCLUDE REGEX "/ui/[^/]*\\.cpp$")
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
    endif()
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The layer of a source folder ("model", "midi/model", "app/ui" ...).
function(nv_layer_of_folder folder out)
  if(folder MATCHES "(^|/)ui$")
    set(${out} ui PARENT_SCOPE)
    return()
  endif()
  foreach(layer IN LISTS NV_LAYERS)
    if(folder IN_LIST NV_LAYER_${layer}_FOLDERS)
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "folder ${folder} is in no layer of ${NV_LAYER_TABLE}")
endfunction()
