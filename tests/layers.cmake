# The layers as the build enforces them: a source of the ui layer that includes a graphics header
# does not compile, the same source with headers from below does, and the include check refuses
# the relative includes that would go around the include roots.
foreach(direction upward downward)
  add_library(brelux_layer_${direction} OBJECT EXCLUDE_FROM_ALL tests/layers/${direction}.cpp)
  target_link_libraries(brelux_layer_${direction} PRIVATE brelux_ui)
  add_test(NAME Layers.${direction}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_CURRENT_BINARY_DIR} --target brelux_layer_${direction})
  set_tests_properties(Layers.${direction} PROPERTIES RESOURCE_LOCK brelux_build)
endforeach()
# The upward build fails; it passes as a test only when it failed for the include.
set_tests_properties(Layers.upward PROPERTIES
  PASS_REGULAR_EXPRESSION "graphics/drawing.h: No such file or directory")
add_test(NAME Layers.relativeIncludesAreRefused
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/tests/layers/bypass
          -DSTAMP=${CMAKE_CURRENT_BINARY_DIR}/layercheck-bypass.stamp
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/layercheck.cmake)
set_tests_properties(Layers.relativeIncludesAreRefused PROPERTIES
  PASS_REGULAR_EXPRESSION "sneaky.h: #include \"../app/placing.h\".*sneaky.h: #include \"drawing.h\"")
