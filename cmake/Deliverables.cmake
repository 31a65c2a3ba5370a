# A deliverable library as the device loads it: bin/NAME.so, exporting only its
# entry points, bound to the device's system library.
function(corvane_library name)
  add_library(${name} SHARED ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name})
  target_link_libraries(${name} PRIVATE corv_common corvsystem)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
endfunction()

# A deliverable program: bin/NAME, bound to the device's system library.
function(corvane_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corv_common corvsystem)
endfunction()
