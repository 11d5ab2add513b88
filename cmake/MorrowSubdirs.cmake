# Adds every direct sub-folder of the current folder that carries a CMakeLists.txt,
# in name order, so a new test, benchmark, fuzz target or tool joins by existing.
function(morrow_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(MORROW_ONLY AND NOT child IN_LIST MORROW_ONLY AND NOT child STREQUAL "support" AND NOT child STREQUAL "runner")
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
