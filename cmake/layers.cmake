# Every layer includes headers as "folder/file.h" from the source root, but
# no target sees the root itself. Each target gets include roots that hold
# links to just the folders (or single headers) it may use; an include
# across a wall then finds nothing and fails to compile. The layers, lowest
# first (docs/architecture.md draws them):
#   effects <- engine <- shell <- the plug-in module (with platform/vst, os)
#   engine's parameter names <- editor <- editor object, window backends
#   the plug-in module creates the editor object and hands it a link
# tests/layers checks that the walls hold.

set(ZEL_VIEW_ROOT ${CMAKE_BINARY_DIR}/layer_views)

# zel_view(target PUBLIC|PRIVATE|INTERFACE path...): target (and, unless
# PRIVATE, whoever links it) may include from each source path, a folder
# or a single header.
function(zel_view target scope)
  set(root ${ZEL_VIEW_ROOT}/${target}_${scope})
  # Laid anew at each configure, so a path taken out of a view is gone.
  get_property(laid GLOBAL PROPERTY zel_views_laid)
  if(NOT root IN_LIST laid)
    file(REMOVE_RECURSE ${root})
    set_property(GLOBAL APPEND PROPERTY zel_views_laid ${root})
  endif()
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "zel_view: ${path} is not in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
