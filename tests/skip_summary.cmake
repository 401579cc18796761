# After a CTest run: every skipped test with the reason it gave, from the notes
# the test programs left in NOTES (see tests/support/skip_notes.cpp).
file(GLOB notes "${NOTES}/*")
if(notes)
  list(SORT notes)
  list(LENGTH notes count)
  set(summary "Skipped tests (${count}) and why:\n")
  foreach(note IN LISTS notes)
    file(READ "${note}" text)
    string(APPEND summary "  ${text}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${summary}")
endif()
