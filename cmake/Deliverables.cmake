# The include root of the deliverables' core libraries: common/ comes with corv_common,
# and this root holds links to the deliverables' own folders only, so that a core
# library cannot include anything of the device. Only a deliverable's entry points
# (main.cpp, Exports.cpp) are built with the device's include path, and they include
# nothing of it but device/system/Binding.h (.ci/check-boundaries holds them to that).
function(corvane_deliverable_include_root)
  set(root ${CMAKE_BINARY_DIR}/deliverable-include)
  file(MAKE_DIRECTORY ${root})
  foreach(folder service smstrigger starter config viewer setup)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  set(CORVANE_DELIVERABLE_INCLUDE ${root} PARENT_SCOPE)
endfunction()

# A deliverable library as the device loads it: bin/NAME.so, exporting only its
# entry points, bound to the device's system library.
function(corvane_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE corv_common corvsystem)
  target_link_options(${name} PRIVATE ${CORVANE_NO_UNDEFINED})
endfunction()

# A deliverable program: bin/NAME, bound to the device's system library.
function(corvane_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corv_common corvsystem)
endfunction()
