# The browser version end to end (tests/web/webpage_test.py): built into build-web of the source
# tree (kept between runs, as `make web` leaves it), served on 127.0.0.1 and driven in headless
# Chromium; skipped only where Chromium cannot start. The sanitizer build leaves it to the plain
# one: the browser runs none of its instrumented code.
if(NOT BRELUX_SANITIZE)
  add_test(NAME Web.pageMatchesHeadless
    COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/webpage_test.py
            --source ${CMAKE_CURRENT_SOURCE_DIR} --brelux $<TARGET_FILE:brelux>
            --work ${CMAKE_CURRENT_BINARY_DIR}/web-test)
  set_tests_properties(Web.pageMatchesHeadless PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
    RESOURCE_LOCK brelux_web_build)
endif()
